/*
 * Hands out particle storage by chunk index, preferring the chunk given back last and otherwise
 * opening the next untouched one. give() only records the index, so a caller must return each
 * chunk once and stop using it.
 */
#include "engine/fx/ParticlePool.h"

#include "eng/core/Log.h"

#include <cstdlib>
#include <new>
#include <string>
#include <type_traits>

namespace eng {

// Chunks are raw storage that particles are copied into: no constructor runs on the block, so
// the pages nobody uses are never written.
static_assert(std::is_trivially_copyable_v<ParticlePool::Particle>);
static_assert(std::is_trivially_destructible_v<ParticlePool::Particle>);

ParticlePool::ParticlePool(int32_t particles) {
    if (!resize(particles)) throw std::bad_alloc();
}

ParticlePool::~ParticlePool() { std::free(base_); }

bool ParticlePool::resize(int32_t particles) {
    if (chunksInUse() > 0) {
        Log::error("particle pool: cannot resize while " + std::to_string(chunksInUse() * kChunk) +
                   " particles' storage is in use");
        return false;
    }
    // Rounds up to whole chunks: 20 particles get 3 chunks, 24 slots. Zero or less still gets one.
    int32_t chunks = particles > 0 ? (particles + kChunk - 1) / kChunk : 1;
    auto* block = static_cast<Particle*>(std::malloc(static_cast<size_t>(chunks) * kChunk * sizeof(Particle)));
    if (!block) {
        Log::error("particle pool: no memory for " + std::to_string(chunks * kChunk) + " particles");
        return false;
    }
    // Freed only once the new block exists, so a failed resize leaves the pool as it was.
    std::free(base_);
    base_ = block;
    chunks_ = chunks;
    touched_ = 0;
    free_.clear();
    free_.shrink_to_fit();
    // Room for every chunk, so give() does not allocate.
    free_.reserve(static_cast<size_t>(chunks));
    return true;
}

int32_t ParticlePool::take() {
    if (!free_.empty()) {
        int32_t c = free_.back();
        free_.pop_back();
        return c;
    }
    if (touched_ < chunks_) return touched_++;
    return -1;
}

void ParticlePool::give(int32_t chunk) { free_.push_back(chunk); }

} // namespace eng
