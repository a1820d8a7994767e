#include "support/GameRun.h"

#include "eng/core/Content.h"
#include "eng/core/Log.h"
#include "eng/core/SceneLoader.h"
#include "eng/input/Input.h"
#include "eng/nav/Navigation.h"
#include "eng/physics/PhysicsSystem.h"
#include "eng/platform/Paths.h"
#include "eng/prefs/PrefStore.h"
#include "eng/render/Graphics.h"
#include "game/crowd/FriendAi.h"
#include "game/crowd/PlayerFollower.h"
#include "game/crowd/TrigerFriend.h"
#include "game/devtools/AutoPlayer.h"
#include "game/player/PlayerStateMachine.h"
#include "game/player/triggerPlayer.h"
#include "game/ui/UiManager.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace benchstage {

namespace {

constexpr float kRageShootTime = 0.3f;
constexpr int kMaxWaitFrames = 60 * 30;

const std::string& scratchDir() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/rallyshot-bench-game-XXXXXX";
        const char* d = mkdtemp(pattern);
        std::string s = d ? d : "/tmp";
        std::atexit([] { std::filesystem::remove_all(scratchDir()); });
        return s;
    }();
    return dir;
}

eng::GameObject* findPlayer(eng::Engine& e) {
    auto* p = e.findFirst<game::PlayerStateMachine>();
    return p ? &p->gameObject() : nullptr;
}

} // namespace

GameRun::GameRun(int followers, Settings settings, bool headless)
    : followers_(followers), settings_(settings), headless_(headless), contacts_(std::make_shared<uint64_t>(0)) {
    quiet_ = std::fopen("/dev/null", "w");
    eng::Content::setRoot(RS_SOURCE_CONTENT_DIR);
    // Analytics and crash files go to a scratch folder; progress stays in memory.
    eng::Paths::setOverride(scratchDir());
    eng::PrefStore::get().openInMemory();
    eng::PrefStore::get().set("Level", kLevel);
    eng::EngineOptions o;
    o.headless = headless;
    o.fixedFrameTime = 1.0f / 60.0f;
    o.seed = 1;
    engine_ = std::make_unique<eng::Engine>(o);
    eng::Input::get().setScreenSize(540, 960);
    if (!headless) {
        eng::GraphicsOptions g;
        g.window.width = 540;
        g.window.height = 960;
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        if (driver && std::string(driver) == "offscreen") g.window.mode = eng::WindowMode::Offscreen;
        if (eng::Graphics& gr = eng::Graphics::start(*engine_, g); !gr.ok()) {
            error_ = "no window: " + gr.error();
            return;
        }
    }
    eng::GameObject* botObject = engine_->createObject("AutoPlayer");
    auto* bot = botObject->addComponent<game::AutoPlayer>();
    bot->out = quiet_ ? quiet_ : stdout;
    botObject->keepAcrossLoads();
    countContactsInto(*engine_, contacts_);
    applySettings(*engine_, settings);
    try {
        engine_->setBuildList(eng::Content::loadBuildList());
        engine_->loadSceneNow(0);
    } catch (const std::exception& e) {
        error_ = e.what();
        return;
    }
    // The loader scene hands over to the gameplay scene.
    for (int i = 0; i < kMaxWaitFrames && engine_->activeSceneIndex() != 1; ++i) engine_->runFrame();
    if (engine_->activeSceneIndex() != 1) {
        error_ = "the loader scene never loaded the gameplay scene";
        return;
    }
    begin(90);
}

GameRun::~GameRun() {
    engine_.reset();
    if (quiet_) std::fclose(quiet_);
}

void GameRun::restart(int settle) {
    if (!error_.empty()) return;
    try {
        engine_->loadSceneNow(1);
    } catch (const std::exception& e) {
        error_ = e.what();
        return;
    }
    begin(settle);
}

void GameRun::begin(int settle) {
    if (auto* bot = engine_->findFirst<game::AutoPlayer>()) bot->setEnabled(true);
    // The bot taps to play; the run has begun when the player moves along the track.
    eng::GameObject* player = findPlayer(*engine_);
    if (!player) {
        error_ = "no player in the gameplay scene";
        return;
    }
    const float z0 = player->transform().position().z;
    int waited = 0;
    while (waited < kMaxWaitFrames && player->transform().position().z < z0 + 1.0f) {
        engine_->runFrame();
        ++waited;
        player = findPlayer(*engine_);
        if (!player) break;
    }
    if (!player || player->transform().position().z < z0 + 1.0f) {
        error_ = "the run never began (the bot did not start it)";
        return;
    }
    if (eng::GameObject* node = engine_->find("FinishNode")) finishZ_ = node->transform().position().z;
    // The bot only starts the run: its own looking about the screen is no part of the game's
    // frame (and a player's run has no bot). The player runs on straight, the gun firing.
    if (auto* bot = engine_->findFirst<game::AutoPlayer>()) bot->setEnabled(false);
    if (auto* psm = player->getComponent<game::PlayerStateMachine>()) {
        psm->StaticShootTime = kRageShootTime;
        psm->ShootTime = kRageShootTime;
    }
    // The round must last to the finish: the player's obstacle contact (which ends the round)
    // is switched off. Friends still fall to the obstacles.
    if (auto* contact = player->getComponent<game::triggerPlayer>()) contact->setEnabled(false);
    recruit();
    if (std::getenv("RS_TRACE")) std::printf("recruited at z %.1f (finish %.1f)\n", playerZ(), finishZ_);
    // The recruits run round the player to the back of the crowd; the crowd is settled once
    // every one of them follows from behind (or after ten seconds).
    for (int i = 0; i < 600; ++i) {
        bool catchingUp = false;
        for (const eng::Ref<eng::GameObject>& r : recruits_)
            if (eng::GameObject* o = r.get())
                if (auto* f = o->getComponent<game::PlayerFollower>(); f && f->IsItInStartFollowing())
                    catchingUp = true;
        if (!catchingUp) break;
        if (std::getenv("RS_TRACE") && i % 30 == 0)
            std::printf("  catching up, frame %d: z %.1f crowd %d\n", i, playerZ(), crowdSize());
        engine_->runFrame();
    }
    for (int i = 0; i < settle; ++i) engine_->runFrame();
}

// The extra friends stand in a block ahead of the player, get their first frame, and are
// recruited the way a touch recruits a friend; they run round to the back of the crowd.
void GameRun::recruit() {
    // The stage's own friends are taken away, so the crowd is exactly the recruits.
    std::vector<game::PlayerFollower*> standing;
    engine_->findAll(standing);
    for (game::PlayerFollower* f : standing) f->gameObject().setActive(false);
    if (followers_ <= 0) return;
    eng::GameObject* player = findPlayer(*engine_);
    const eng::Vec3 p = player->transform().position();
    std::vector<eng::GameObject*> copies;
    recruits_.clear();
    constexpr int kPerRow = 6;
    for (int i = 0; i < followers_; ++i) {
        const eng::Vec3 at(-1.5f + 0.6f * static_cast<float>(i % kPerRow), 0.0f,
                           p.z + 3.0f + 0.6f * static_cast<float>(i / kPerRow));
        copies.push_back(
            eng::SceneLoader::instantiate(eng::AssetRef{"templates/friend.json"}, at, eng::eulerToQuat({0, 180, 0})));
    }
    engine_->runFrame();
    // The copies drew on the physics library's spare objects meant for the stage's switched-off
    // colliders (in the game every copy is made at the load): the store is topped up again.
    eng::PhysicsSystem::get().reserveForInactive();
    for (eng::GameObject* c : copies) {
        recruits_.emplace_back(c);
        // The crowd keeps its size through the obstacles: the recruits' obstacle contact is off.
        if (auto* contact = c->getComponent<game::TrigerFriend>()) contact->setEnabled(false);
        if (auto* f = c->getComponent<game::PlayerFollower>()) f->StartFollowingUs();
    }
}

bool GameRun::nearFinish() const { return finishZ_ > 0 && playerZ() > finishZ_ - 6.0f; }

bool GameRun::levelOver() const {
    auto* ui = engine_->findFirst<game::UiManager>();
    if (!ui) return false;
    auto shown = [](const eng::Ref<eng::GameObject>& panel) { return panel && panel->activeInHierarchy(); };
    return shown(ui->winPanel) || shown(ui->losePanel);
}

float GameRun::playerZ() const {
    eng::GameObject* p = findPlayer(*engine_);
    return p ? p->transform().position().z : 0.0f;
}

int GameRun::crowdSize() const {
    int n = 0;
    for (const eng::Ref<eng::GameObject>& r : recruits_)
        if (eng::GameObject* o = r.get(); o && o->activeInHierarchy()) ++n;
    return n;
}

void GameRun::attachPhaseTimers(PhaseTimes& times) { attachPhaseTimersTo(*engine_, times); }

} // namespace benchstage
