#include "game/track/path.h"

#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/nav/NavSurface.h"

namespace game {

// The stage was switched on while the scene started, so the mesh now covers the active stage.
void path::onFirstFrame() {
    eng::GameObject* track = eng::Engine::get().find("Path");
    eng::NavSurface* surface = track ? track->getComponent<eng::NavSurface>() : nullptr;
    if (!surface) {
        eng::Log::error("path on \"" + gameObject().path() +
                        "\": no active object named \"Path\" with a navigation surface; the crowd has no mesh");
        return;
    }
    trackSurface = surface;
    surface->buildNavMesh(); // reports its own failure
}

RS_COMPONENT(path) { t.field("trackSurface", &path::trackSurface); }

} // namespace game
