#pragma once
// Storage for the particles of every effect: one block taken once, handed out in chunks of
// kChunk particles. An effect holds only the chunks its live particles fill, so thousands of
// idle effects (a crowd's recruit bursts, blood and dust) cost no particle storage, and a burst
// takes chunks from the pool instead of the heap. When every chunk is in use the pool refuses:
// the effect keeps the particles it has and the new ones are dropped (and counted).
//
// The block is not written until a chunk is first handed out, and freed chunks are handed out
// again before untouched ones, so the pages that become resident follow the most particles
// alive at once, not the pool's size.
#include "eng/fx/ParticleEffect.h"

#include <cstdint>
#include <vector>

namespace eng {

class ParticlePool {
public:
    using Particle = ParticleEffect::Particle;
    static constexpr int32_t kChunk = 8;
    // Particles alive at once over every effect by default: the crowd stages (424 friends, three
    // effects each) peak at 234 chunks in use, 1,872 slots, about a ninth of it.
    static constexpr int32_t kDefaultCapacity = 16384;

    explicit ParticlePool(int32_t particles = kDefaultCapacity);
    ~ParticlePool();
    ParticlePool(const ParticlePool&) = delete;
    ParticlePool& operator=(const ParticlePool&) = delete;

    // A free chunk's index, or -1 when every chunk is in use.
    int32_t take();
    void give(int32_t chunk);
    Particle* chunk(int32_t index) { return base_ + static_cast<size_t>(index) * kChunk; }
    const Particle* chunk(int32_t index) const { return base_ + static_cast<size_t>(index) * kChunk; }

    // Chunks are taken back first: only an empty pool can be resized.
    bool resize(int32_t particles);
    int32_t capacity() const { return chunks_ * kChunk; }
    bool full() const { return free_.empty() && touched_ >= chunks_; }
    int32_t chunksInUse() const { return touched_ - static_cast<int32_t>(free_.size()); }
    // The most chunks ever in use at once.
    int32_t chunksTouched() const { return touched_; }
    // Particles refused since the start because the pool was full.
    int64_t dropped() const { return dropped_; }
    void countDropped(int32_t n) { dropped_ += n; }

private:
    Particle* base_ = nullptr;
    int32_t chunks_ = 0;
    int32_t touched_ = 0; // chunks [0, touched_) have been handed out at least once
    std::vector<int32_t> free_; // chunks given back, handed out again last in, first out
    int64_t dropped_ = 0;
};

} // namespace eng
