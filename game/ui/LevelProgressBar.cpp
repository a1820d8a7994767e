/*
 * Copies the path controller's progress into the bar image's fill amount each frame, after the
 * first frame has looked up a controller if none was set.
 */
#include "game/ui/LevelProgressBar.h"

#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/ui/Image.h"
#include "game/track/PathController.h"

namespace game {

void LevelProgressBar::onFirstFrame() {
    if (!_path) _path = eng::Ref<PathController>(eng::Engine::get().findFirst<PathController>());
    if (!_fill || !_path) {
        eng::Log::error("LevelProgressBar on \"" + gameObject().path() +
                        "\": " + (!_fill ? "_fill (the bar's image) is not set" : "no PathController in the scene") +
                        "; the level progress is not shown");
        setEnabled(false);
        return;
    }
    _fill->setFillAmount(0);
}

void LevelProgressBar::onFrame() {
    eng::Image* fill = _fill.get();
    PathController* path = _path.get();
    // Both references are checked again here, so if either is gone the frame is skipped and the
    // fill keeps its last amount.
    if (fill && path) fill->setFillAmount(path->Progress());
}

RS_COMPONENT(LevelProgressBar) {
    t.field("_fill", &LevelProgressBar::_fill);
    t.field("_path", &LevelProgressBar::_path);
}

} // namespace game
