/*
 * Keeps the list of registered particle effects and turns their live particles into one draw list.
 * Effects are held by plain pointers that the registry does not own, while their particles live in
 * the shared pool. Materials are named by their index in a table that only grows here, so an id
 * once given stays valid.
 */
#include "engine/fx/Effects.h"

#include "eng/core/Engine.h"
#include "eng/fx/ParticleEffect.h"

#include <algorithm>

namespace eng {

// Id 0 is the plain circle, so an effect that never named a picture still draws one.
Effects::Effects() { list_.materials.emplace_back("circle"); }

// Effects still enabled when the engine's services go lose their particles with the pool.
Effects::~Effects() {
    for (ParticleEffect* e : effects_) {
        // The particles must be cleared while the effect still has its pool; the pointer is
        // dropped only afterwards.
        e->clearParticles();
        e->pool_ = nullptr;
        e->registered_ = false;
    }
}

Effects& Effects::get() { return Engine::get().ensureService<Effects>(); }

Effects* Effects::tryGet() {
    Engine* e = Engine::tryGet();
    return e ? e->service<Effects>() : nullptr;
}

int32_t Effects::liveParticleCount() const {
    int32_t n = 0;
    for (const ParticleEffect* e : effects_) n += e->particleCount();
    return n;
}

const ParticleDrawList& Effects::drawList() {
    list_.billboards.clear();
    list_.batches.clear();
    size_t total = 0;
    for (ParticleEffect* e : effects_) {
        // Settings are synced for every effect before any billboards are appended in the second
        // loop.
        e->syncSettings();
        total += static_cast<size_t>(e->particleCount());
    }
    if (list_.billboards.capacity() < total) list_.billboards.reserve(total);
    if (list_.batches.capacity() < effects_.size()) list_.batches.reserve(effects_.size());
    for (const ParticleEffect* e : effects_) {
        if (e->particleCount() == 0) continue;
        int32_t first = static_cast<int32_t>(list_.billboards.size());
        e->appendBillboards(list_.billboards);
        // Each batch is a range in the shared billboard list: effects with 3, 0 and 5 billboards
        // give (first 0, count 3) and (first 3, count 5).
        list_.batches.push_back({e->materialId(), first, static_cast<int32_t>(list_.billboards.size()) - first});
    }
    return list_;
}

int32_t Effects::materialId(std::string_view name) {
    for (size_t i = 0; i < list_.materials.size(); ++i)
        if (list_.materials[i] == name) return static_cast<int32_t>(i);
    list_.materials.emplace_back(name);
    return static_cast<int32_t>(list_.materials.size() - 1);
}

void Effects::stopAll() {
    for (ParticleEffect* e : effects_) e->emitting_ = false;
}

void Effects::clearAll() {
    for (ParticleEffect* e : effects_) e->clearParticles();
}

void Effects::add(ParticleEffect* e) {
    // Adding an effect twice has no effect, so it is never drawn or counted double.
    if (std::find(effects_.begin(), effects_.end(), e) == effects_.end()) effects_.push_back(e);
}

void Effects::remove(ParticleEffect* e) {
    auto it = std::find(effects_.begin(), effects_.end(), e);
    if (it != effects_.end()) effects_.erase(it);
}

} // namespace eng
