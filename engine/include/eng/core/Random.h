#pragma once
// The process's one seeded random generator. Headless runs pass --seed for repeatable play.
#include <cstdint>
#include <string>

namespace eng {

class Random {
public:
    static void seed(uint64_t s);
    static uint64_t currentSeed();
    // Uniform float in [a, b], both ends included.
    static float range(float a, float b);
    // Uniform integer in [a, b), upper end excluded; an empty range returns a.
    static int32_t range(int32_t a, int32_t b);
    // Uniform float in [0, 1].
    static float value();
    // A version 4 GUID, 36 lower-case characters (8-4-4-4-12).
    static std::string guid();
    static uint64_t nextU64();
};

} // namespace eng
