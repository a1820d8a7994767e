// Stage files (the compact form designers write) from arbitrary bytes: each input is written as
// a stage in a copy of the game's content folder, whose templates the stage generator copies,
// and a scene generates the stage from it. A LoadError with file, place and what was expected is
// a normal outcome, and a failed stage leaves nothing behind; anything else is a finding. The
// stage root is built inactive, as the gameplay scene has it until its level starts.
#include "fuzz/FuzzSupport.h"

#include "eng/core/Content.h"
#include "eng/core/Engine.h"
#include "eng/core/GameObject.h"

#include <vector>

namespace {
const char* kStage = "stages/fuzz-input.json";
const char* kScene = R"({"objects": [
  {"id": "audio", "name": "Audio", "active": false, "components": [{"type": "SfxManager"}]},
  {"generate": "stage", "id": "stage", "file": "stages/fuzz-input.json", "sfx": "@audio"}
]})";
const char* kLazyScene = R"({"objects": [
  {"id": "audio", "name": "Audio", "active": false, "components": [{"type": "SfxManager"}]},
  {"generate": "stage", "id": "stage", "file": "stages/fuzz-input.json", "sfx": "@audio", "lazy": true}
]})";
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUp(fuzz::ContentSource::Game);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::writeFile(fuzz::contentDir() + "/" + kStage, fuzz::bytes(data, size));
    fuzz::guarded("stage", [&] {
        fuzz::EngineRun run;
        if (run.loadScene(kScene, "fuzz-stage-scene.json")) run.frames(2);
    });
    fuzz::guarded("lazy stage", [&] {
        fuzz::EngineRun run;
        if (!run.loadScene(kLazyScene, "fuzz-lazy-stage-scene.json")) return;
        for (eng::GameObject* root : std::vector<eng::GameObject*>(run.engine().roots()))
            if (root->childrenDeferred()) root->setActive(true);
        if (!run.engine().failure().empty())
            fuzz::finding("a lazy stage that loaded failed when switched on: " + run.engine().failure());
        run.frames(2);
    });
    return 0;
}
