/*
 * Hands out memory from malloc, strdup and new[]; probeFree takes back the first two, probeDelete
 * the third.
 */
#include "AllocationProbe.h"

#include <cstdlib>
#include <cstring>

extern "C" {
void* probeMalloc(std::size_t size) { return std::malloc(size); }
char* probeStrdup(const char* text) { return strdup(text); }
void* probeNew() { return new int[8]; }
void probeFree(void* p) { std::free(p); }
void probeDelete(void* p) { delete[] static_cast<int*>(p); }
}
