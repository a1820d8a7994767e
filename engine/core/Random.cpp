/*
 * Supplies random floats, integers and ids from a single process-wide generator, so the seed and
 * the order of calls fix the whole sequence. An extra or dropped draw anywhere shifts the results
 * that follow. The generator starts from seed 1 until it is given another.
 */
#include "eng/core/Random.h"

#include <cstdio>

namespace eng {
namespace {
// xoshiro256** seeded by splitmix64: small, fast and identical on every platform.
struct Gen {
    uint64_t s[4];
    uint64_t seedValue = 1;
    void seed(uint64_t v) {
        seedValue = v;
        uint64_t x = v;
        // Each word gets a different splitmix64 output, so at most one can be zero; an all-zero
        // state would yield zeros for ever.
        for (auto& w : s) {
            x += 0x9E3779B97F4A7C15ull;
            uint64_t z = x;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            w = z ^ (z >> 31);
        }
    }
    static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t next() {
        uint64_t result = rotl(s[1] * 5, 7) * 9;
        uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = rotl(s[3], 45);
        return result;
    }
    Gen() { seed(1); }
};
Gen& gen() {
    static Gen g;
    return g;
}
} // namespace

void Random::seed(uint64_t s) { gen().seed(s); }
uint64_t Random::currentSeed() { return gen().seedValue; }
uint64_t Random::nextU64() { return gen().next(); }

float Random::value() {
    // 24 random bits over 2^24 - 1 so that both 0 and 1 can come out.
    uint32_t bits = static_cast<uint32_t>(gen().next() >> 40);
    return static_cast<float>(bits) / 16777215.0f;
}

float Random::range(float a, float b) {
    float t = value();
    float v = a + (b - a) * t;
    // Guard the ends against rounding.
    if (a <= b) return v < a ? a : (v > b ? b : v);
    return v > a ? a : (v < b ? b : v);
}

// Draws from a up to but not including b, so (1, 7) gives 1 to 6. An empty or reversed range
// returns a and uses no draw.
int32_t Random::range(int32_t a, int32_t b) {
    if (b <= a) return a;
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(b) - a);
    // Rejection sampling keeps the draw uniform.
    uint64_t limit = UINT64_MAX - (UINT64_MAX % span);
    // limit is a multiple of span. For span 6 it is UINT64_MAX - 3, and the four values from there
    // up are drawn again, since they would favour the remainders 0 to 3.
    uint64_t r;
    do r = gen().next();
    while (r >= limit);
    return static_cast<int32_t>(a + static_cast<int64_t>(r % span));
}

std::string Random::guid() {
    uint64_t hi = gen().next(), lo = gen().next();
    hi = (hi & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull; // version 4
    lo = (lo & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull; // variant 10
    char buf[37];
    std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(hi >> 32),
                  static_cast<unsigned>((hi >> 16) & 0xFFFF), static_cast<unsigned>(hi & 0xFFFF),
                  static_cast<unsigned>(lo >> 48), static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFull));
    return buf;
}

} // namespace eng
