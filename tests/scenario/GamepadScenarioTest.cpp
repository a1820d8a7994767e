// A level played with a gamepad alone on the real content: A presses PLAY in the store, the left
// stick aims and steers through the run, and A claims the prize on the win panel. The pad's
// input is recorded as the run goes and the recording is replayed into a fresh game, which must
// do the same: gamepad input takes the same record and replay path as the mouse.
#include "eng/core/Content.h"
#include "eng/core/Engine.h"
#include "eng/input/Input.h"
#include "eng/platform/Paths.h"
#include "eng/prefs/PrefStore.h"
#include "eng/ui/Button.h"
#include "engine/prefs/Scratch.h"
#include "game/core/GameFlowService.h"
#include "game/gun/Gun.h"
#include "game/player/PlayerStateMachine.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using eng::PlatformEvent;

// What the pad did to the game.
struct Outcome {
    bool playPressed = false, claimed = false;
    float minYaw = 0, maxYaw = 0, minPitch = 1e9f, maxPitch = -1e9f, minX = 0, maxX = 0;
    int32_t coinsAfter = 0;
};

struct GamepadLevel : ::testing::Test {
    test::ScratchDir dir;
    std::string recording = dir.path() + "/pad.txt";

    // Plays until the level has been left after a claim. With `drive`, the test holds the pad:
    // A on PLAY, the stick pushed left, right, up and down in turn during the run, A on the claim
    // button; otherwise the input comes from the recording.
    Outcome play(bool drive) {
        eng::Paths::setOverride(dir.path());
        eng::PrefStore::get().openInMemory();
        eng::PrefStore::get().set("Coin", 0);
        eng::EngineOptions o;
        o.headless = true;
        o.seed = 1;
        Outcome out;
        {
            eng::Engine engine(o);
            eng::Input& input = eng::Input::get();
            int loads = 0;
            eng::Connection listening = engine.addSceneListener([&](eng::SceneEvent e) {
                if (e == eng::SceneEvent::AfterLoad && engine.activeSceneIndex() == 1) ++loads;
            });
            if (drive) input.startRecording(recording);
            else input.startReplay(recording);
            engine.setBuildList(eng::Content::loadBuildList());
            engine.loadSceneNow(0);
            auto usable = [&](const char* name) {
                eng::GameObject* b = engine.find(name);
                auto* button = b ? b->getComponent<eng::Button>() : nullptr;
                return button && button->isActiveAndEnabled() && button->interactable;
            };
            auto tapA = [&](int frame) {
                input.script().at(frame, PlatformEvent::padButtonDown(0, "a"));
                input.script().at(frame + 2, PlatformEvent::padButtonUp(0, "a"));
            };
            int runFrame = -1, aPending = 0;
            for (int f = 1; f < 200 * 60 && loads < 2; ++f) {
                uint64_t next = engine.frameCount() + 1;
                auto* flow = game::GameFlowService::Instance.get();
                auto* psm = flow ? flow->PlayerStateMachine.get() : nullptr;
                game::Gun* gun = psm ? psm->Gun.get() : nullptr;
                if (drive && f == 2) input.script().at(next, PlatformEvent::padAdded(0));
                if (drive && f > 30 && f > aPending && (usable("playButton") || usable("claimButton"))) {
                    tapA(static_cast<int>(next));
                    aPending = f + 30;
                }
                bool running = gun && psm->Character() && !usable("playButton") && !usable("claimButton") && loads == 1;
                if (running && runFrame < 0) runFrame = f;
                if (drive && running) {
                    // Two-second turns: left, back, right, back, then the crosshair further and nearer.
                    int t = (f - runFrame) % 720;
                    const char* axis = t < 360 ? "leftx" : "lefty";
                    float v = (t % 360) < 40    ? -0.8f
                              : (t % 360) < 80  ? 0.8f
                              : (t % 360) < 120 ? 0.8f
                              : (t % 360) < 160 ? -0.8f
                                                : 0.0f;
                    if (t % 40 == 0) input.script().at(next, PlatformEvent::padAxis(0, axis, v));
                    if (t == 359 || t == 719) input.script().at(next, PlatformEvent::padAxis(0, axis, 0.0f));
                }
                engine.runFrame();
                // The frame may have loaded the scene again: look the player up afresh.
                flow = game::GameFlowService::Instance.get();
                psm = flow ? flow->PlayerStateMachine.get() : nullptr;
                gun = psm ? psm->Gun.get() : nullptr;
                if (gun && psm->Character() && running && loads == 1) {
                    out.minYaw = std::min(out.minYaw, gun->AngleY());
                    out.maxYaw = std::max(out.maxYaw, gun->AngleY());
                    float pitch = gun->transform().eulerAngles().x;
                    out.minPitch = std::min(out.minPitch, pitch);
                    out.maxPitch = std::max(out.maxPitch, pitch);
                    float x = psm->Character()->transform().position().x;
                    out.minX = std::min(out.minX, x);
                    out.maxX = std::max(out.maxX, x);
                }
            }
            // Only the pad's A can have closed the store and left the level after a win.
            out.playPressed = runFrame >= 0;
            out.claimed = loads >= 2;
            out.coinsAfter = eng::PrefStore::get().get("Coin");
            input.stopRecording();
        }
        eng::Paths::setOverride("");
        return out;
    }
};

TEST_F(GamepadLevel, APadPressesPlayAimsSteersAndClaimsAndTheRecordingDoesTheSame) {
    for (bool drive : {true, false}) {
        SCOPED_TRACE(drive ? "played with the pad" : "replayed from the recording");
        Outcome o = play(drive);
        EXPECT_TRUE(o.playPressed);
        // The stick turned the gun both ways and moved the crosshair (pitch) both ways.
        EXPECT_LT(o.minYaw, -5.0f);
        EXPECT_GT(o.maxYaw, 5.0f);
        EXPECT_GT(o.maxPitch - o.minPitch, 5.0f);
        // The runner was steered to both sides.
        EXPECT_LT(o.minX, -0.2f);
        EXPECT_GT(o.maxX, 0.2f);
        // A claimed the prize: coins were paid and the next level loaded.
        EXPECT_TRUE(o.claimed);
        EXPECT_GT(o.coinsAfter, 0);
    }
    std::string text;
    {
        std::ifstream in(recording);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_NE(text.find("padbuttondown 0 a"), std::string::npos);
    EXPECT_NE(text.find("padaxis 0 leftx"), std::string::npos);
}

} // namespace
