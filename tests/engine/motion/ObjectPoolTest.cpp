// The object pool: reuse, moments of a reused copy, double returns, prewarming, destroyed copies.
#include "support/TestEngine.h"

#include "eng/core/Content.h"
#include "eng/core/Log.h"
#include "eng/core/Reflection.h"
#include "eng/motion/ObjectPool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// Exercises an object pool that hands out copies of a template and takes them back. A probe
// component on the template counts its life-cycle callbacks, which shows whether a copy was made
// anew or reused. The fixture writes a small content folder to the temporary directory and points
// the engine at it, so it must be in place before a pool is loaded. Copies go round from spawn to
// return and back to spawn, and the tests compare object, copy and free counts along the way.
class ShotProbe : public eng::Component {
public:
    int creates = 0, enables = 0, disables = 0, firsts = 0;
    void onCreate() override { ++creates; }
    void onEnable() override { ++enables; }
    void onDisable() override { ++disables; }
    void onFirstFrame() override { ++firsts; }
};

// Makes the type known by name, so the template's JSON can ask for a ShotProbe.
RS_COMPONENT(ShotProbe) {}

struct Pool : test::EngineFixture, ::testing::Test {
    // Includes the process id, so parallel test processes neither share nor delete each other's
    // folder.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("rs-pool-" + std::to_string(::getpid()));
    eng::AssetRef shotRef{"templates/shot.json"};
    Pool() {
        std::filesystem::create_directories(dir / "templates");
        std::ofstream(dir / "build.json") << R"({"scenes": []})";
        std::ofstream(dir / "templates/shot.json")
            << R"({"root": {"name": "Shot", "position": [0, 1, 0], "components": [{"type": "ShotProbe"}],
                  "children": [{"name": "Burst"}]}})";
        // Asset paths such as templates/shot.json are resolved against this root.
        eng::Content::setRoot(dir.string());
        // Makes the loader read the file just written instead of a template it may still remember.
        eng::SceneLoader::clearCache();
    }
    ~Pool() override { std::filesystem::remove_all(dir); }
    eng::ObjectPool* makePool(int initialSize, bool prewarm) {
        // Builds the scene text around the two settings. For (3, true) the component ends up with
        // "initialSize": 3 and a prewarm list naming the shot template; without prewarm the list
        // is left out and the pool starts with no copies.
        auto roots = load(
            std::string(R"({"objects": [{"name": "Pools", "components": [{"type": "ObjectPool", "initialSize": )") +
            std::to_string(initialSize) + (prewarm ? R"(, "prewarm": ["templates/shot.json"])" : "") + "}]}]}");
        return roots[0]->getComponent<eng::ObjectPool>();
    }
    static ShotProbe& probe(eng::GameObject* o) { return *o->getComponent<ShotProbe>(); }
};

TEST_F(Pool, AFreeCopyIsReusedAndTheEmptyPoolGrows) {
    eng::ObjectPool* pool = makePool(0, false);
    eng::GameObject* a = pool->spawn(shotRef, eng::Vec3(4, 5, 6), eng::Quat(1, 0, 0, 0));
    ASSERT_TRUE(a->activeInHierarchy());
    EXPECT_EQ(a->transform().position(), eng::Vec3(4, 5, 6));
    pool->returnToPool(a);
    EXPECT_FALSE(a->activeSelf());
    size_t objects = engine.objectCount();
    // Spawning without a placement leaves the reused copy where it was returned, at (4, 5, 6),
    // instead of resetting it to the template's position.
    eng::GameObject* again = pool->spawn(shotRef);
    EXPECT_EQ(again, a);
    EXPECT_EQ(engine.objectCount(), objects); // nothing new while a copy was free
    EXPECT_TRUE(a->activeInHierarchy());
    EXPECT_EQ(a->transform().position(), eng::Vec3(4, 5, 6)); // keeps its state
    // The only copy is in use again, so the pool has to make a second one.
    eng::GameObject* b = pool->spawn(shotRef);
    EXPECT_NE(b, a);
    EXPECT_EQ(pool->copyCount(shotRef), 2);
}

TEST_F(Pool, AReusedCopyIsEnabledAgainButHasOneFirstFrame) {
    eng::ObjectPool* pool = makePool(0, false);
    eng::GameObject* a = pool->spawn(shotRef);
    // Lets the copy live through its first frame before it goes back. The two frames after the
    // second spawn would reveal a repeated first-frame call.
    frames(1);
    pool->returnToPool(a);
    frames(1);
    pool->spawn(shotRef);
    frames(2);
    // Created once, enabled by each of the two spawns, disabled by the one return.
    EXPECT_EQ(probe(a).creates, 1);
    EXPECT_EQ(probe(a).enables, 2);
    EXPECT_EQ(probe(a).disables, 1);
    EXPECT_EQ(probe(a).firsts, 1);
}

TEST_F(Pool, ASecondReturnOfTheSameCopyIsIgnored) {
    eng::ObjectPool* pool = makePool(0, false);
    eng::GameObject* a = pool->spawn(shotRef);
    pool->returnToPool(a);
    pool->returnToPool(a);
    EXPECT_EQ(probe(a).disables, 1);
    EXPECT_EQ(pool->freeCount(shotRef), 1);
    eng::GameObject* x = pool->spawn(shotRef);
    eng::GameObject* y = pool->spawn(shotRef);
    EXPECT_NE(x, y); // a doubled free list would hand the same copy out twice

    // Capturing starts after the double return, so the warning found below comes from the
    // stranger.
    eng::LogCapture log;
    eng::GameObject* stranger = engine.createObject("Stranger");
    pool->returnToPool(stranger);
    // A refused object is left as it was, not deactivated like a returned copy.
    EXPECT_TRUE(stranger->activeSelf());
    EXPECT_TRUE(log.contains(eng::LogLevel::Warning, "\"Stranger\" is not a copy from this pool"));
}

TEST_F(Pool, PrewarmedCopiesWaitWithoutMomentsAndComeOutAtTheTemplatePlacement) {
    eng::ObjectPool* pool = makePool(3, true);
    // The copies exist as soon as the scene is loaded, before any frame has run.
    EXPECT_EQ(pool->freeCount(shotRef), 3);
    size_t objects = engine.objectCount();
    // Gives the waiting copies time to receive callbacks. The counts of 1 below show that create
    // and enable did not run both here and at the spawn.
    frames(2);
    eng::GameObject* a = pool->spawn(shotRef);
    EXPECT_EQ(engine.objectCount(), objects);
    // A copy comes out as a root object, not as a child of the pool.
    EXPECT_EQ(a->transform().parent(), nullptr);
    EXPECT_EQ(a->transform().position(), eng::Vec3(0, 1, 0));
    EXPECT_EQ(probe(a).creates, 1);
    EXPECT_EQ(probe(a).enables, 1);
    EXPECT_EQ(pool->freeCount(shotRef), 2);
}

TEST_F(Pool, ADestroyedCopyIsNeverHandedOut) {
    eng::ObjectPool* pool = makePool(0, false);
    eng::GameObject* a = pool->spawn(shotRef);
    // A Ref notices when its object is destroyed. The raw pointer does not, so it must not be used
    // after the frame below.
    eng::Ref<eng::GameObject> aRef(a);
    pool->returnToPool(a);
    engine.destroy(a);
    // Lets the destruction finish while the pool still has the copy on its books.
    frames(1);
    eng::GameObject* b = pool->spawn(shotRef);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->alive());
    EXPECT_TRUE(b->activeInHierarchy());
    EXPECT_FALSE(aRef);
    // The destroyed copy no longer counts; only its replacement does.
    EXPECT_EQ(pool->copyCount(shotRef), 1);
}

} // namespace
