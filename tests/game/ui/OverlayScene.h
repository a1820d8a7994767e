/*
 * Builds a gameplay scene as text, loads it through the engine's build list and gives UI tests
 * short ways to inspect it and press its buttons. The fixture's constructor resets the shared
 * store and screen size and makes a scratch folder; start writes the scene there and loads it; the
 * lookups then search whatever scene is loaded. Call start before any lookup, and fetch pointers
 * again after another start, since the old ones belong to the replaced scene.
 */
#pragma once
// A gameplay scene around the screen overlay (content/templates/ui/overlay.json): the registry,
// saved progress, round events, the level manager, the finale, the crowd registry, the player
// with its gun, and the overlay with the scene bindings its panels need. The scene is the build
// list's scene 1, so a level restart loads it again.
#include "support/TestEngine.h"

#include "eng/core/Log.h"
#include "eng/input/Input.h"
#include "eng/prefs/PrefStore.h"
#include "eng/ui/Button.h"
#include "eng/ui/Image.h"
#include "eng/ui/Text.h"
#include "game/core/GameFlowService.h"
#include "game/core/LevelManager.h"
#include "game/core/SaveData.h"
#include "game/finale/PostLevel.h"
#include "game/gun/Gun.h"
#include "game/player/PlayerStateMachine.h"
#include "game/store/Store.h"
#include "game/ui/SettingSwitch.h"
#include "game/ui/UiManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace uitest {

// `friends`: the crowd registry's list ("@f0, @f1"); `storeFields`: fields set on the store panel's
// Store ("\"_count\": 3, ..."); `extra`: more objects.
inline std::string overlayScene(const std::string& friends = "", const std::string& storeFields = "",
                                const std::string& extra = "") {
    // The @ references have to match ids in this same text, and ones like @ui.hud.rageBar reach
    // into the overlay template by path. storeFields and extra get their leading comma only when
    // they are not empty, because a trailing comma is not valid JSON. friends goes between the
    // brackets as it is.
    return R"({"objects": [
        {"id": "services", "components": [
            {"type": "GameFlowService", "UiManager": "@ui:UiManager", "Store": "@ui.store:Store", "gameEvents": "@events",
             "LevelManager": "@levels", "PostLevel": "@finale", "FriendAi": "@crowd", "PlayerStateMachine": "@player",
             "InputController": "@input"}]},
        {"id": "progress", "components": [{"type": "SaveData", "_levelsCount": 5}]},
        {"id": "events", "components": [{"type": "GameEvents"}]},
        {"id": "stage", "active": false}, {"id": "bg0", "active": false}, {"id": "bg1", "active": false},
        {"id": "levels", "components": [{"type": "LevelManager", "_stage": ["@stage", "@stage", "@stage"], "_followSpeed": [5, 5, 5],
                                         "_background": ["@bg0", "@bg1"]}]},
        {"id": "finale", "components": [{"type": "PostLevel"}]},
        {"id": "crowd", "components": [{"type": "FriendAi", "_allOfFriends": [)" +
           friends + R"(]}]},
        {"id": "f0", "position": [1, 0, 5], "components": [{"type": "RigidBody", "isKinematic": true}]},
        {"id": "f1", "position": [2, 0, 6], "components": [{"type": "RigidBody", "isKinematic": true}]},
        {"id": "f2", "position": [3, 0, 7], "components": [{"type": "RigidBody", "isKinematic": true}]},
        {"id": "input", "active": false, "components": [{"type": "InputController"}]},
        {"id": "playerRoot", "children": [
            {"id": "player", "components": [{"type": "PlayerStateMachine", "StaticShootTime": 0.6, "ShootTime": 0.6,
                                             "Gun": "@gun"}],
             "children": [{"id": "gun", "components": [{"type": "Gun", "_crosshair": "@crosshair", "_normalModeScale": [2, 0.1, 2],
                                                        "_pathFollower": "@gun:PathFollower"}, {"type": "PathFollower"}]},
                          {"id": "crosshair"}]}]},
        {"id": "centre", "position": [0, 5, 10]},
        {"id": "sfx", "components": [{"type": "SfxManager"}]},
        {"id": "textBurst", "components": [{"type": "ParticleEffect"}], "children": [
            {"id": "textWord", "components": [{"type": "ParticleEffect", "material": "text:Hey"}]}]},
        {"template": "templates/ui/overlay.json", "id": "ui",
         "components": [{"type": "UiManager", "_centreOfScreen": "@centre", "_particle": "@textBurst:ParticleEffect",
                         "_particleText": "@textWord:ParticleEffect"}],
         "overrides": {"lose.retryButton": {"components": [{"type": "Button",
                            "onClick": [{"target": "@levels", "call": "LevelManager.Restart"}]}]},

                       "hud.rageBar": {"components": [{"type": "GunBooster", "_barImage": "@ui.hud.rageBar:Image"}]},
                       "store": {"components": [{"type": "Store")" +
           (storeFields.empty() ? "" : ", " + storeFields) + R"(}]}}})" + (extra.empty() ? "" : ", " + extra) + R"(
    ]})";
}

struct OverlayScene : test::EngineFixture, ::testing::Test {
    eng::LogCapture logs;
    // The store and the input are shared by the whole process, so the constructor puts both in a
    // known state before each test.
    eng::PrefStore& store = eng::PrefStore::get();
    eng::Input& input = eng::Input::get();
    std::string dir;

    OverlayScene() {
        store.openInMemory();
        input.setScreenSize(1080, 1920);
        // mkdtemp replaces the six X characters in place, so it needs a writable string. The name
        // it picks is unique, which keeps tests running side by side out of each other's files.
        std::string pattern = (std::filesystem::temp_directory_path() / "rs-ui-XXXXXX").string();
        dir = mkdtemp(pattern.data());
    }
    ~OverlayScene() override {
        // This form of remove_all reports a file system error through ec. A throw out of a
        // destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Writes the scene as scene 1 and loads it; the first frame opens the store.
    // As the game does before it asks for a load.
    void start(const std::string& scene = overlayScene()) {
        game::ClearGameChannels();
        // Scene 0 is an empty placeholder that puts the gameplay scene at index 1. Each stream is
        // a temporary, closed at the end of its statement, so the text is on file before the
        // engine reads it.
        std::ofstream(dir + "/loader.json") << R"({"objects": []})";
        std::ofstream(dir + "/gameplay.json") << scene;
        engine.setBuildList({dir + "/loader.json", dir + "/gameplay.json"});
        engine.loadSceneNow(1);
        frames(1);
    }

    eng::GameObject* obj(const std::string& name) const { return engine.find(name); }
    // Checks each root and then what lies below it, and returns the first match or null. If two
    // objects share a name, the one under the earlier root wins.
    eng::GameObject* anyObj(const std::string& name) const {
        for (eng::GameObject* root : engine.roots())
            if (eng::Transform* t = root->name == name ? &root->transform() : root->transform().findChild(name))
                return &t->gameObject();
        return nullptr;
    }
    template <class T>
    T* part(const std::string& name) const {
        eng::GameObject* o = anyObj(name);
        return o ? o->getComponent<T>() : nullptr;
    }
    std::string label(const std::string& name) const {
        // A missing label gives a text that names it, so a failed comparison tells which one was
        // not found.
        auto* t = part<eng::Text>(name);
        return t ? t->text : "<no label " + name + ">";
    }
    // True only if the object and all its parents are active. An unknown name also gives false, so
    // a check that something is hidden says more next to one that saw it shown.
    bool shown(const std::string& name) const {
        eng::GameObject* o = anyObj(name);
        return o && o->activeInHierarchy();
    }
    game::UiManager* ui() const { return engine.findFirst<game::UiManager>(); }
    game::Store* storeComponent() const { return engine.findFirst<game::Store>(true); }
    game::PostLevel* finale() const { return engine.findFirst<game::PostLevel>(); }
    game::Gun* gun() const { return engine.findFirst<game::Gun>(); }
    game::PlayerStateMachine* player() const { return engine.findFirst<game::PlayerStateMachine>(); }
    // Counts 60 frames a second. Rounding keeps a product that lands just under a whole number
    // from losing a frame: 1.2 gives 72.
    void seconds(float s) { frames(static_cast<int>(std::lround(s * 60.0f))); }
    // The state label of a sound or vibration switch ("ON", "OFF").
    std::string stateOf(const std::string& switchName) const {
        auto* w = part<game::SettingSwitch>(switchName);
        return w && w->_stateLabel ? w->_stateLabel->text : "<no switch " + switchName + ">";
    }
    void click(const std::string& name) {
        auto* b = part<eng::Button>(name);
        // A failed assertion leaves this helper but not the test that called it. The button is
        // clicked directly, with no pointer event and no frame, so a caller that needs the next
        // frame's work has to run it.
        ASSERT_NE(b, nullptr) << name;
        b->click();
    }
};

} // namespace uitest
