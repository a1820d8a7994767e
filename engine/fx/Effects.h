#pragma once
// The particle effects of the running engine: the enabled effects, the material names they
// draw with, the count of live particles and the list of billboards the renderer draws.
#include "eng/fx/ParticleDrawList.h"
#include "engine/fx/ParticlePool.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class ParticleEffect;

class Effects {
public:
    Effects();
    ~Effects();
    Effects(const Effects&) = delete;
    Effects& operator=(const Effects&) = delete;
    // The running engine's (made on first use); tryGet() returns nullptr when there is none yet.
    static Effects& get();
    static Effects* tryGet();

    // Live particles over every enabled effect.
    int32_t liveParticleCount() const;
    // Enabled effects on active objects, in the order they were enabled.
    const std::vector<ParticleEffect*>& effects() const { return effects_; }

    // This moment's billboards of every effect, rebuilt on each call (the renderer calls it
    // once per frame, after the simulation). Storage is reused: once the largest count has been
    // seen, a rebuild does not allocate.
    const ParticleDrawList& drawList();

    // The id of a material name, added to the table on first use.
    int32_t materialId(std::string_view name);
    const std::string& materialName(int32_t id) const { return list_.materialName(id); }

    // The storage every effect's live particles share (sized for the most alive at once; a
    // burst past it is cut short, see ParticlePool).
    ParticlePool& pool() { return pool_; }
    const ParticlePool& pool() const { return pool_; }

    // Ends emission on every effect (particles die out), or removes every live particle.
    void stopAll();
    void clearAll();

private:
    friend class ParticleEffect;
    void add(ParticleEffect* e);
    void remove(ParticleEffect* e);

    std::vector<ParticleEffect*> effects_;
    ParticleDrawList list_;
    ParticlePool pool_;
};

} // namespace eng
