#include "game/core/LevelLoader.h"

#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "game/core/LevelManager.h"
#include "game/core/SaveData.h"

namespace game {

eng::Ref<LevelLoader> LevelLoader::Instance;

void LevelLoader::onCreate() {
    if (Instance.get() && Instance.get() != this) {
        eng::Engine::get().destroy(&gameObject());
        return;
    }
    Instance = eng::Ref<LevelLoader>(this);
    gameObject().keepAcrossLoads();
    // The old scene still runs until its load takes effect, and may subscribe in that last frame:
    // the channels are emptied again once it is gone, so they hold only the new scene's callbacks.
    eng::Engine::get()
        .addSceneListener([](eng::SceneEvent e) {
            if (e == eng::SceneEvent::AfterUnload) ClearGameChannels();
        })
        .release();
}

void LevelLoader::onFirstFrame() {
    // The normal way into play: the gameplay scene, whatever the level number.
    ClearGameChannels();
    eng::Engine::get().requestLoadScene(1);
}

void LevelLoader::Load() {
    if (manualLoad) LoadLevelManually(1);
    else LoadLevelAutomatically();
}

static int checkedSceneIndex(int index) {
    int count = eng::Engine::get().sceneCount();
    if (index < 1 || index >= count) {
        eng::Log::error("scene " + std::to_string(index) + " is not in the build list (" + std::to_string(count) +
                        " scenes); loading the gameplay scene instead");
        return 1;
    }
    return index;
}

void LevelLoader::LoadLevelManually(int32_t index) {
    // A level number is never stored below 1.
    if (auto* s = SaveData::Instance.get()) s->SetManualLevel(index < 2 ? 2 : index);
    ClearGameChannels();
    eng::Engine::get().requestLoadScene(checkedSceneIndex(index));
}

void LevelLoader::LoadLevelAutomatically() {
    int level = 1;
    if (auto* s = SaveData::Instance.get()) level = s->GetLevel();
    ClearGameChannels();
    eng::Engine::get().requestLoadScene(checkedSceneIndex(level + 1));
}

RS_COMPONENT(LevelLoader) {
    t.field("debugger", &LevelLoader::debugger);
    t.field("manualLoad", &LevelLoader::manualLoad);
    t.method("Load", &LevelLoader::Load);
    t.method("LoadLevelManually", &LevelLoader::LoadLevelManually);
    t.method("LoadLevelAutomatically", &LevelLoader::LoadLevelAutomatically);
}

} // namespace game
