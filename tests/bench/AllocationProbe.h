#pragma once
// A small shared library that allocates on request: a library outside the executable, for the
// allocation counter's test.
#include <cstddef>

extern "C" {
void* probeMalloc(std::size_t size); // malloc called directly
char* probeStrdup(const char* text); // through the C library
void* probeNew();                    // through the C++ library's operator new
void probeFree(void* p);
void probeDelete(void* p);
}
