// The stage generator: the compact stage form read with clear errors, and the stage root it builds.
#include "support/TestEngine.h"

#include "eng/core/Content.h"
#include "eng/core/Json.h"
#include "eng/core/Layers.h"
#include "eng/core/Log.h"
#include "eng/motion/SplinePath.h"
#include "eng/nav/NavSurface.h"
#include "eng/physics/Collider.h"
#include "game/crowd/PlayerFollower.h"
#include "game/devtools/CollisionHandler.h"
#include "game/obstacles/RandomEnabler.h"
#include "game/track/StageGenerator.h"
#include "game/track/path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace fs = std::filesystem;
using game::Stage;
using game::StageGenerator;

namespace {

// The file name goes to the JSON reader and to the stage parser, since the tests look for it in
// the message whichever of the two throws. The document stays alive until the return, so the view
// from root() is usable throughout the parse.
Stage parse(const std::string& text) {
    auto doc = eng::JsonDocument::parse(text, "stages/test.json");
    return StageGenerator::parse(doc->root(), "stages/test.json");
}

// Gives "" when the stage parses. Callers search the result for text that is not empty, so a
// broken stage that is accepted fails their checks too. An exception other than LoadError passes
// through and fails the test.
std::string errorOf(const std::string& text) {
    try {
        parse(text);
    } catch (const eng::LoadError& e) {
        return e.what();
    }
    return "";
}

TEST(StageForm, BrokenStagesNameTheFileTheLocationAndWhatWasExpected) {
    // `where` is a piece of the location inside the JSON, `what` a piece of the explanation; both
    // are searched for as substrings, so the rest of the wording may change.
    struct Case {
        const char* stage;
        const char* where;
        const char* what;
    };
    // Some limits depend on several keys. A diagonal of 3 about x 1.2 with width 1.5 stands at
    // 0.45, 1.2 and 1.95, so friend 3 is the one named. A row of three about x 1 has its third
    // friend at 2.1. The highest count is 20 for single file and 40 with two abreast, so 41 is
    // just over. The last wall spans x 2 to 4.
    const Case cases[] = {
        {R"({"length": 50})", "at /", "\"speed\""},
        {R"({"speed": 5, "length": 50, "lenght": 3})", "/lenght", "unknown key \"lenght\""},
        {R"({"speed": 0, "length": 50})", "/speed", "above 0"},
        {R"({"speed": 5, "length": -4})", "/length", "above 0"},
        {R"({"speed": 500, "length": 50})", "/speed", ": \"speed\" must lie in [0, 100] (it is 500)"},
        {R"({"speed": 5, "length": 50, "friends": [{"x": 0}]})", "/friends/0", "\"z\""},
        {R"({"speed": 5, "length": 50, "friends": [{"z": 9, "shape": "ring"}]})", "/friends/0/shape",
         "\"line\", \"diagonal\""},
        {R"({"speed": 5, "length": 50, "friends": [{"z": 9, "count": 3, "spacing": 0.8}]})", "/friends/0/spacing",
         "above 1"},
        {R"({"speed": 5, "length": 50, "friends": [{"z": 9, "x": 1.2, "count": 3, "shape": "diagonal", "width": 1.5}]})",
         "/friends/0", "friend 3 of this group stands at x 1.95"},
        {R"({"speed": 5, "length": 50, "friends": [{"z": 9, "count": 0}]})", "/friends/0/count", "1 to 20"},
        {R"({"speed": 5, "length": 50, "friends": [{"z": 9, "count": 41, "across": 2}]})", "/friends/0/count",
         "1 to 40 with \"across\" 2"},
        {R"({"speed": 5, "length": 50, "friends": [{"z": 9, "count": 4, "across": 4}]})", "/friends/0/across",
         "1 to 3"},
        {R"({"speed": 5, "length": 50, "friends": [{"z": 9, "x": 1, "count": 4, "across": 3}]})", "/friends/0",
         "friend 3 of this group stands at x 2.1"},
        {R"({"speed": 5, "length": 50, "obstacles": [{"z": 9, "kind": "saw"}]})", "/obstacles/0/kind",
         "\"wall\", \"hammer\""},
        {R"({"speed": 5, "length": 50, "obstacles": [{"z": 9, "kind": "mover", "from": -1}]})", "/obstacles/0",
         "\"to\""},
        {R"({"speed": 5, "length": 50, "obstacles": [{"z": 9, "kind": "rotator", "speed": 0}]})", "/obstacles/0/speed",
         "not be 0"},
        {R"({"speed": 5, "length": 50, "obstacles": [{"z": 9, "kind": "wall", "enable": -1}]})", "/obstacles/0/enable",
         "0 or more"},
        {R"({"speed": 5, "length": 50, "obstacles": [{"z": 9, "kind": "wall", "x": 3, "width": 2}]})", "/obstacles/0",
         "too far beyond the track"},
    };
    for (const Case& c : cases) {
        std::string e = errorOf(c.stage);
        EXPECT_NE(e.find("stages/test.json"), std::string::npos) << c.stage << "\n" << e;
        EXPECT_NE(e.find(c.where), std::string::npos) << c.stage << "\n" << e;
        EXPECT_NE(e.find(c.what), std::string::npos) << c.stage << "\n" << e;
        // A rule is said as it is: never "expected unknown key" or "expected "x" must lie in".
        for (const char* garbled : {"expected unknown", "expected \"", "expected friend", "expected the obstacle"})
            EXPECT_EQ(e.find(garbled), std::string::npos) << e;
    }
}

// The location kept with a parsed item must equal what the JSON view itself reports, so a later
// complaint about that item can point at its place in the file.
TEST(StageForm, FriendsAndObstaclesKnowWhereTheyStandInTheFile) {
    auto doc = eng::JsonDocument::parse(R"({"speed": 5, "length": 90, "friends": [
        {"z": 10, "count": 2}, {"z": 30, "x": 1, "count": 3, "across": 2}],
        "obstacles": [{"kind": "wall", "z": 50}, {"kind": "rotator", "z": 70}]})",
                                        "stages/test.json");
    // Parsed here without the parse() helper, because the expectations below need views into the
    // same document while it is still alive.
    const eng::JsonView root = doc->root();
    const Stage s = StageGenerator::parse(root, "stages/test.json");
    EXPECT_EQ(s.speedWhere, root.get("speed").where());
    EXPECT_EQ(s.lengthWhere, root.get("length").where());
    // Two groups of 2 and 3 make five friends. A friend has no entry of its own in the file, so it
    // carries its group's location: indices 0 and 1 point at the first group, 2 to 4 at the
    // second.
    ASSERT_EQ(s.friends.size(), 5u);
    for (size_t i = 0; i < s.friends.size(); ++i)
        EXPECT_EQ(s.friends[i].where, root.get("friends")[i < 2 ? 0 : 1].where()) << i;
    // Obstacles do not expand: one entry gives one obstacle, so the indices on both sides match.
    ASSERT_EQ(s.obstacles.size(), 2u);
    for (size_t i = 0; i < s.obstacles.size(); ++i)
        EXPECT_EQ(s.obstacles[i].where, root.get("obstacles")[i].where()) << i;
}

TEST(StageForm, GroupsExpandIntoFriendsAlongZWithTheirShape) {
    // The five groups differ in shape, spacing and rows. Their friends follow one another in file
    // order, so the groups begin at indices 0, 2, 5, 8 and 11.
    Stage s = parse(R"({"speed": 5, "length": 50, "friends": [
        {"z": 10, "x": 0.5, "count": 2},
        {"z": 20, "x": 0, "count": 3, "shape": "diagonal", "width": 1},
        {"z": 30, "x": 0, "count": 3, "shape": "zigzag", "width": 1, "spacing": 2},
        {"z": 40, "x": 0, "count": 3, "shape": "arc", "width": 2, "poses": ["Wave"]},
        {"z": 50, "x": 0.6, "count": 5, "across": 2, "spacing": 1.1, "shape": "diagonal", "width": 0.4}]})");
    // Pairs of x and z. Without "spacing" the friends are 1.3 apart along z. A diagonal runs from
    // x - width/2 to x + width/2, a zigzag alternates between those two, and the arc here goes
    // from +1 to -1. In the last group the diagonal moves the row centres: 0.6 with width 0.4
    // gives 0.4, 0.6 and 0.8. The pairs stand 0.55 to either side, so the first row is at -0.15
    // and 0.95.
    const float want[][2] = {{0.5f, 10},
                             {0.5f, 11.3f},
                             {-0.5f, 20},
                             {0, 21.3f},
                             {0.5f, 22.6f},
                             {-0.5f, 30},
                             {0.5f, 32},
                             {-0.5f, 34},
                             {1, 40},
                             {0, 41.3f},
                             {-1, 42.6f},
                             // rows two abreast, 1.1 apart, about the shape's point; the last row's one friend in it
                             {-0.15f, 50},
                             {0.95f, 50},
                             {0.05f, 51.1f},
                             {1.15f, 51.1f},
                             {0.8f, 52.2f}};
    // Must stop the test on a mismatch, since the loop uses the same index for `want`.
    ASSERT_EQ(s.friends.size(), std::size(want));
    for (size_t i = 0; i < s.friends.size(); ++i) {
        EXPECT_NEAR(s.friends[i].position.x, want[i][0], 1e-4f) << i;
        EXPECT_NEAR(s.friends[i].position.z, want[i][1], 1e-4f) << i;
    }
    // Poses belong to the group: the first has none, while index 10 is the last friend of the arc
    // group, which lists "Wave".
    EXPECT_TRUE(s.friends[0].poses.empty());
    EXPECT_EQ(s.friends[10].poses, std::vector<std::string>{"Wave"});
    // Index 3 is the second friend of the second group, and locations count groups from 0.
    EXPECT_NE(s.friends[3].where.find("/friends/1"), std::string::npos);
}

TEST(StageForm, ObstacleReachCoversWhatTheySweep) {
    // One obstacle of each kind. The reach is the box on the ground that the obstacle can touch
    // while it moves, not its size at rest.
    Stage s = parse(R"({"speed": 5, "length": 80, "obstacles": [
        {"kind": "wall", "z": 10, "x": 1, "width": 1, "depth": 0.4},
        {"kind": "hammer", "z": 20, "x": -1, "width": 1, "length": 2},
        {"kind": "mover", "z": 30, "from": -1.8, "to": -0.6, "width": 0.8},
        {"kind": "rotator", "z": 40, "x": 1.3, "radius": 0.8}]})");
    ASSERT_EQ(s.obstacles.size(), 4u);
    // Compares with a tolerance because sums such as 10 - 0.2 are not exact in float.
    auto near = [](const game::StageObstacle& o, float x0, float x1, float z0, float z1) {
        EXPECT_NEAR(o.minX, x0, 1e-4f);
        EXPECT_NEAR(o.maxX, x1, 1e-4f);
        EXPECT_NEAR(o.minZ, z0, 1e-4f);
        EXPECT_NEAR(o.maxZ, z1, 1e-4f);
    };
    // Standing still: x 1 with half the width 0.5 to either side, z 10 with half the depth 0.2.
    near(s.obstacles[0], 0.5f, 1.5f, 9.8f, 10.2f);
    // Along z the reach is the length 2 plus 0.4 to either side of 20; along x it is half the
    // width about -1.
    near(s.obstacles[1], -1.5f, -0.5f, 17.6f, 22.4f); // the head swings both ways, handle + 0.4
    // Both ends of the run are widened by half the width: -1.8 - 0.4 and -0.6 + 0.4.
    near(s.obstacles[2], -2.2f, -0.2f, 29.6f, 30.4f);
    // A full turn covers the radius in both directions, so x and z both get 0.8 around the centre.
    near(s.obstacles[3], 0.5f, 2.1f, 39.2f, 40.8f);
}

// ---- the built stage ---------------------------------------------------------------------------

struct BuiltStage : test::EngineFixture, ::testing::Test {
    eng::LogCapture logs;
    // A fresh directory for each test, as gtest makes a new fixture per test; the stage files
    // written here cannot meet those of another run.
    fs::path dir;
    BuiltStage() {
        // Called for its effect, so the returned list is dropped. The ground test turns layer
        // numbers into names and depends on it.
        eng::Content::loadBuildList(); // the layer names
        std::string pattern = (fs::temp_directory_path() / "rs-stage-XXXXXX").string();
        // mkdtemp writes the unique ending over the X's in place, so it needs a writable buffer,
        // which data() of a non-const string gives.
        dir = mkdtemp(pattern.data());
    }
    ~BuiltStage() override {
        // With an error_code remove_all reports a failure instead of throwing; an exception
        // leaving a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Loads a scene with the stage as root 0 and the sound manager as root 1. `extra` is pasted
    // into the object list after them, so it must start with a comma, and its objects become root
    // 2 onwards.
    std::vector<eng::GameObject*> build(const std::string& stage, const std::string& extra = "") {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before load() reads it. A second call overwrites the same file.
        std::ofstream(dir / "stage.json") << stage;
        return load(R"({"objects": [{"generate": "stage", "id": "s", "file": ")" + (dir / "stage.json").string() +
                    R"(", "sfx": "@audio"}, {"id": "audio", "components": [{"type": "SfxManager"}]})" + extra + "]}");
    }
    // Collects the objects that `keep` accepts, the root included. A parent comes before its
    // children and siblings keep their order, which the tests rely on when they index the result.
    // Inactive objects are visited too, so it works on a stage not yet switched on.
    static std::vector<eng::GameObject*> below(eng::GameObject* root,
                                               const std::function<bool(eng::GameObject&)>& keep) {
        std::vector<eng::GameObject*> out;
        // A std::function rather than a plain lambda, because the walk has to call itself by name.
        std::function<void(eng::GameObject*)> walk = [&](eng::GameObject* o) {
            if (keep(*o)) out.push_back(o);
            for (auto* c : o->transform().children()) walk(&c->gameObject());
        };
        walk(root);
        return out;
    }
};

// The tests below expect exact places from this stage: friends at x -1, -0.5 and 0, a wall that
// shows from the start, and a mover held back by "enable".
const char* kStage = R"({"name": "Test road", "speed": 6, "length": 60,
    "friends": [{"z": 10, "x": -0.5, "count": 3, "shape": "diagonal", "width": 1}],
    "obstacles": [{"kind": "wall", "z": 30, "x": 1.2, "width": 1, "height": 1.2},
                  {"kind": "mover", "z": 40, "from": -1.8, "to": -0.6, "enable": 0.5}]})";

TEST_F(BuiltStage, TheRootHoldsOnePathOfThreePointsOnGroundThatCoversEveryLanding) {
    auto roots = build(kStage);
    eng::GameObject* stage = roots[0];
    // The stage loads switched off; a test that wants it running must activate it first.
    EXPECT_FALSE(stage->activeSelf());
    EXPECT_EQ(stage->name, "Test road");
    auto paths = below(stage, [](eng::GameObject& o) { return o.name == "Path"; });
    ASSERT_EQ(paths.size(), 1u);
    auto* spline = paths[0]->getComponent<eng::SplinePath>();
    ASSERT_NE(spline, nullptr);
    ASSERT_EQ(spline->points.size(), 3u);
    // The start, the middle and the end of the length of 60, straight along z.
    EXPECT_EQ(spline->points[0], eng::Vec3(0, 0, 0));
    EXPECT_EQ(spline->points[1], eng::Vec3(0, 0, 30));
    EXPECT_EQ(spline->points[2], eng::Vec3(0, 0, 60));
    EXPECT_NE(paths[0]->getComponent<eng::NavSurface>(), nullptr);
    EXPECT_NE(paths[0]->getComponent<game::path>(), nullptr);

    auto ground = below(paths[0], [](eng::GameObject& o) { return o.getComponent<eng::Collider>() != nullptr; });
    ASSERT_FALSE(ground.empty());
    // Start far outside the track on the wrong side, so the first box replaces both; the loop then
    // widens the range to the outer edges of all the ground boxes.
    float minZ = 1e9f, maxZ = -1e9f;
    for (auto* g : ground) {
        EXPECT_EQ(g->tag, "Ground");
        // The object stores the layer as a number, so it is compared through the names loaded in
        // the fixture's constructor.
        EXPECT_EQ(eng::Layers::layerToName(g->layer), "Ground");
        auto* box = g->getComponent<eng::BoxCollider>();
        ASSERT_NE(box, nullptr);
        // The size is the full width, the constant a half width, hence the 0.5.
        EXPECT_GE(box->size.x * 0.5f, game::StageTrack::kGroundHalfWidth);
        float z = g->transform().position().z;
        minZ = std::min(minZ, z - box->size.z * 0.5f);
        maxZ = std::max(maxZ, z + box->size.z * 0.5f);
        EXPECT_NEAR(g->transform().position().y + box->size.y * 0.5f, 0.0f, 1e-5f) << "the ground's top is at y 0";
    }
    // The ground has to reach past both ends of the path: behind z 0 by kBehindStart and beyond z
    // 60 by kBeyondEnd.
    EXPECT_LE(minZ, -game::StageTrack::kBehindStart + 1e-3f);
    EXPECT_GE(maxZ, 60 + game::StageTrack::kBeyondEnd - 1e-3f);
}

TEST_F(BuiltStage, FriendsAndObstaclesAreTemplateCopiesWhereTheFileSays) {
    auto roots = build(kStage);
    auto friends =
        below(roots[0], [](eng::GameObject& o) { return o.getComponent<game::PlayerFollower>() != nullptr; });
    ASSERT_EQ(friends.size(), 3u);
    for (size_t i = 0; i < friends.size(); ++i) {
        EXPECT_EQ(friends[i]->tag, "Friend");
        // A diagonal of width 1 about x -0.5 runs from -1 to 0, so three friends are 0.5 apart;
        // along z they take the default step of 1.3.
        EXPECT_NEAR(friends[i]->transform().position().x, -1.0f + 0.5f * static_cast<float>(i), 1e-4f);
        EXPECT_NEAR(friends[i]->transform().position().z, 10.0f + 1.3f * static_cast<float>(i), 1e-4f);
    }
    // The mover is found although it is still hidden, and the wall comes first because it is first
    // in the file.
    auto hits = below(roots[0], [](eng::GameObject& o) { return o.tag == "Obstacle"; });
    ASSERT_EQ(hits.size(), 2u); // the wall's block and the mover's slider
    eng::GameObject* wall = hits[0];
    EXPECT_NEAR(wall->transform().position().x, 1.2f, 1e-4f);
    EXPECT_NEAR(wall->transform().position().z, 30.0f, 1e-4f);
    // The world scale, with the scales of the parents counted in, equals the wall's width of 1 and
    // height of 1.2.
    EXPECT_NEAR(wall->transform().lossyScale().x, 1.0f, 1e-4f);
    EXPECT_NEAR(wall->transform().lossyScale().y, 1.2f, 1e-4f);
    // Friends running into it play the hit sound through the scene's sound manager.
    auto* relay = wall->getComponent<game::CollisionHandler>();
    // Stops here when the component is absent, since the lines below dereference the pointer.
    ASSERT_NE(relay, nullptr);
    ASSERT_EQ(relay->triggers.size(), 1u);
    EXPECT_EQ(relay->triggers[0].otherTransformTag, "Friend");
    ASSERT_EQ(relay->triggers[0].onTriggerEnter.size(), 1u);
    EXPECT_EQ(relay->triggers[0].onTriggerEnter.actions()[0].call, "SfxManager.PlayOneShot");
    // "@audio" names an object listed after the stage in the scene, so this also shows that a
    // reference may point forward.
    EXPECT_EQ(relay->triggers[0].onTriggerEnter.actions()[0].target.get(), engine.find("audio"));
}

TEST_F(BuiltStage, AHiddenObstacleAppearsWithinItsDelayOnceTheStageIsOn) {
    auto roots = build(kStage);
    // Of the two obstacles just the mover has "enable", so one wrapper is expected.
    auto wrappers =
        below(roots[0], [](eng::GameObject& o) { return o.getComponent<game::RandomEnabler>() != nullptr; });
    ASSERT_EQ(wrappers.size(), 1u);
    auto* enabler = wrappers[0]->getComponent<game::RandomEnabler>();
    // The "enable" value of the file arrives as the upper bound of the random delay.
    EXPECT_FLOAT_EQ(enabler->Duration, 0.5f);
    ASSERT_EQ(wrappers[0]->transform().childCount(), 1);
    eng::GameObject* mover = &wrappers[0]->transform().child(0)->gameObject();
    // The mover itself is switched off and the enabler sits on its parent, so the parent can be
    // active while the mover waits.
    EXPECT_FALSE(mover->activeSelf());
    // The stage was inactive until now, so the delay is measured from here and not from the load.
    roots[0]->setActive(true);
    frames(1);
    EXPECT_FALSE(mover->activeInHierarchy()) << "a random delay first";
    // Together with the frame above, these must outlast the Duration of 0.5; a shorter frame time
    // in the fixture would call for more of them.
    frames(40); // past the longest delay
    EXPECT_TRUE(mover->activeInHierarchy());
}

// Objects and components under `root`, the root itself left out.
std::pair<uint64_t, uint64_t> madeBelow(eng::GameObject* root) {
    uint64_t objects = 0, components = 0;
    // below() returns the root as well, so it is skipped in both sums; the comparison adds 1 or 0
    // to the object count.
    for (eng::GameObject* o : BuiltStage::below(root, [](eng::GameObject&) { return true; })) {
        objects += o != root;
        components += o != root ? o->components().size() : 0;
    }
    return {objects, components};
}

TEST_F(BuiltStage, TheCountToldAheadIsWhatTheStageBuilds) {
    // Every shipped stage, and forms the shipped ones may lack: friends with poses (one component
    // more each), hidden obstacles beside shown ones of their kind (a wrapper each), no sound
    // manager (no relay components).
    std::vector<std::pair<std::string, std::string>> cases;
    // These paths are relative to the content root, while the ones added later are absolute; both
    // go through the same load.
    for (const auto& f : fs::directory_iterator(eng::Content::path("stages")))
        cases.push_back({"stages/" + f.path().filename().string(), "@audio"});
    // A directory is listed in no fixed order; sorting makes the cases run in the same order each
    // time.
    std::sort(cases.begin(), cases.end());
    ASSERT_FALSE(cases.empty());
    // Here 6 of the 11 friends have poses, and 2 of the 5 obstacles are held back, one of them a
    // wall with a plain wall beside it.
    std::ofstream(dir / "poses.json") << R"({"speed": 6, "length": 200, "friends": [
        {"z": 10, "count": 4, "poses": ["Idle", "Wave"]}, {"z": 30, "count": 5, "x": 1},
        {"z": 60, "count": 2, "poses": ["Idle"]}],
        "obstacles": [{"kind": "hammer", "z": 90, "enable": 1}, {"kind": "rotator", "z": 120},
                      {"kind": "wall", "z": 150, "enable": 2}, {"kind": "wall", "z": 160},
                      {"kind": "mover", "z": 170, "from": -1, "to": 1}]})";
    cases.push_back({(dir / "poses.json").string(), "@audio"});
    cases.push_back({(dir / "poses.json").string(), ""});
    for (const auto& [file, sfx] : cases) {
        SCOPED_TRACE(file + " " + sfx);
        uint64_t objects = 0, components = 0;
        // The count is taken from the parsed stage alone, before anything is built. It gets the
        // same id and sound reference as the scene below, as the number of components depends on
        // the latter.
        ASSERT_TRUE(StageGenerator::countChildren(StageGenerator::load(file), "s", sfx, objects, components));
        // For the case without sound the key is left out altogether rather than set to an empty
        // string.
        const std::string sfxKey = sfx.empty() ? "" : R"(, "sfx": ")" + sfx + "\"";
        // The sound manager is in the scene even when the stage does not refer to it, so the stage
        // is root 1 in all cases.
        auto roots = load(R"({"objects": [{"id": "audio", "components": [{"type": "SfxManager"}]},
            {"generate": "stage", "id": "s", "file": ")" + file + "\"" + sfxKey + "}]}");
        EXPECT_EQ(madeBelow(roots[1]), std::make_pair(objects, components));
        // The next case uses the ids "s" and "audio" again, so these roots are destroyed and a
        // frame is run before it loads.
        for (eng::GameObject* r : roots) engine.destroy(r);
        frames(1);
    }
}

TEST_F(BuiltStage, ALazyStageIsCheckedAtTheLoadAndMadeWhenFirstSwitchedOn) {
    std::ofstream(dir / "stage.json") << kStage;
    const std::string scene = R"({"objects": [{"id": "audio", "components": [{"type": "SfxManager"}]},
        {"generate": "stage", "id": "s", "file": ")" + (dir / "stage.json").string() +
                              R"(", "sfx": "@audio", "lazy": true}, {"id": "after", "components": [{"type": "SfxManager"}]}]})";
    // The eager build gives the numbers to compare with: how much the stage holds, and how far the
    // object after it is pushed back in creation order.
    const auto eager = build(kStage, R"(, {"id": "after", "components": [{"type": "SfxManager"}]})");
    const auto eagerCount = madeBelow(eager[0]);
    // Here "audio" stands between the stage and "after", while the lazy scene lists it before the
    // stage; the + 1 further down makes up for that. With 10 objects below the stage, "after" is
    // 12 past it here and 11 past it there.
    const uint64_t eagerAfter = eager[2]->creationIndex() - eager[0]->creationIndex();
    for (eng::GameObject* r : eager) engine.destroy(r);
    frames(1);

    auto roots = load(scene);
    ASSERT_EQ(roots.size(), 3u);
    eng::GameObject* stage = roots[1];
    // The load leaves the stage root in place without children, marked as having them still to
    // come.
    EXPECT_TRUE(stage->childrenDeferred());
    EXPECT_TRUE(stage->transform().children().empty());
    // The numbers of the children are held back: the object after the stage is numbered as in
    // the eager build.
    EXPECT_EQ(roots[2]->creationIndex() - roots[1]->creationIndex() + 1, eagerAfter);
    // Switching the stage on builds its children within this call, so they can be counted without
    // running a frame.
    stage->setActive(true);
    EXPECT_EQ(engine.failure(), "");
    EXPECT_EQ(madeBelow(stage), eagerCount);
    for (eng::GameObject* r : roots) engine.destroy(r);
    frames(1);
    // stage.json is about to change under the same path, so what the loader has cached is dropped
    // first.
    eng::SceneLoader::clearCache();

    // A broken stage file is told at the load, lazy or not.
    std::ofstream(dir / "stage.json") << R"({"speed": 6, "length": 60, "friends": [{"z": 10, "count": 99}]})";
    // The stage is never activated here, so the error can come just from the check at the load. A
    // count of 99 breaks the limit of 20 for single file.
    try {
        load(scene);
        FAIL() << "a broken lazy stage must not load";
    } catch (const eng::LoadError& e) {
        EXPECT_NE(std::string(e.what()).find("stage.json: at /friends/0/count"), std::string::npos) << e.what();
    }
    eng::SceneLoader::clearCache();

    // Broken after the load: told when it is played, and nothing of it is left half made.
    std::ofstream(dir / "stage.json") << kStage;
    roots = load(scene);
    // Replaced between the load and the activation: the load passed with the good file, and the
    // first activation reads the file again and meets the bad count.
    std::ofstream(dir / "stage.json") << R"({"speed": 6, "length": 60, "friends": [{"z": 10, "count": 99}]})";
    roots[1]->setActive(true);
    // An error at activation does not reach the caller as an exception; it is kept as the engine's
    // failure text, with the same file and location as at the load.
    EXPECT_NE(engine.failure().find("stage.json: at /friends/0/count"), std::string::npos) << engine.failure();
    EXPECT_TRUE(roots[1]->transform().children().empty());
    eng::SceneLoader::clearCache();
}

TEST_F(BuiltStage, AStageFileThatIsMissingIsNamed) {
    try {
        load(R"({"objects": [{"generate": "stage", "id": "s", "file": "stages/nowhere.json"}]})");
        FAIL() << "a missing stage file must not load";
    } catch (const eng::LoadError& e) {
        // The message must name both the file that was sought and the place in the scene that
        // asked for it, since a scene may refer to many stages.
        EXPECT_NE(std::string(e.what()).find("stages/nowhere.json"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("/objects/0/file"), std::string::npos) << e.what();
    }
}

} // namespace
