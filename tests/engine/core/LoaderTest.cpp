// The scene loader: fields, references, templates and the errors it reports.
#include "support/TestEngine.h"

#include "eng/core/ActionList.h"
#include "eng/core/Content.h"
#include "eng/core/Layers.h"
#include "eng/core/Log.h"
#include "eng/core/Reflection.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Drives the scene loader with small JSON texts and files and checks the objects, references and
// error messages that result. Registered test types cover the kinds of field a file can set, and
// the fixture gives each test a content directory of its own, from which templates, scene files
// and the build list are read. Tests that rewrite a template already loaded clear the loader's
// cache before loading it again. Later tests cover the collision layers of the build list and
// generators that return JSON for whole objects, on the main thread or beside it.
struct Stats : eng::Record {
    int32_t cost = 0;
    std::string label;
};
RS_RECORD(Stats) {
    r.field("cost", &Stats::cost);
    r.field("label", &Stats::label);
}

enum class Mode { Touch = 0, Joystick = 1 };
// Files may give the name or its number, but a number outside this table is an error, as the case
// with mode 7 shows.
RS_ENUM(Mode, {{"Touch", 0}, {"Joystick", 1}});

class Gadget : public eng::Component {
public:
    bool flag = false;
    int32_t count = 0;
    float speed = 0;
    std::string text;
    eng::Vec3 offset{0};
    eng::Color tint;
    std::vector<float> speeds;
    std::vector<Stats> items;
    Mode mode = Mode::Touch;
    eng::Ref<eng::GameObject> other;
    // A component reference can be written "@b:Gadget" or just "@f1"; in the second form the
    // field's type decides which component of the object is taken.
    eng::Ref<Gadget> peer;
    std::vector<eng::Ref<eng::GameObject>> list;
    eng::ActionList onHit;
    // Counting the calls lets a test tell how many bound actions really ran and on which object.
    void Hit() { ++count; }
};

RS_COMPONENT(Gadget) {
    t.field("flag", &Gadget::flag);
    t.field("count", &Gadget::count);
    t.field("speed", &Gadget::speed);
    t.field("text", &Gadget::text);
    t.field("offset", &Gadget::offset);
    t.field("tint", &Gadget::tint);
    t.field("speeds", &Gadget::speeds);
    t.field("items", &Gadget::items);
    t.field("mode", &Gadget::mode);
    t.field("other", &Gadget::other);
    t.field("peer", &Gadget::peer);
    t.field("list", &Gadget::list);
    t.field("onHit", &Gadget::onHit);
    t.method("Hit", &Gadget::Hit);
}

struct Loader : test::EngineFixture, ::testing::Test {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("rs-loader-" + std::to_string(::getpid()));
    Loader() {
        std::filesystem::create_directories(dir / "templates");
        write("build.json", R"({"scenes": []})");
        eng::Content::setRoot(dir.string());
        // Several tests write different text under the same relative template path, so nothing
        // parsed for an earlier test may be reused.
        eng::SceneLoader::clearCache();
    }
    ~Loader() override { std::filesystem::remove_all(dir); }
    void write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel) << text; }
    // Returns the message of a LoadError, or an empty string when the load succeeds, so comparing
    // with "" tests for success or failure. Exceptions of other types pass through and fail the
    // test. Objects of a successful load stay in the engine.
    std::string errorOf(const std::string& json) {
        try {
            load(json, "broken.json");
        } catch (const eng::LoadError& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(Loader, FieldsOfEveryKindAndReferences) {
    auto roots = load(R"({"objects": [
        {"id": "a", "name": "Alpha", "tag": "Friend", "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": 2,
         "components": [{"type": "Gadget", "flag": true, "count": 7, "speed": 2.5, "text": "hi {0} %s",
            "offset": [0, 1, 0], "tint": "#ff800080", "speeds": [1, 2.5], "mode": "Joystick",
            "items": [{"cost": 100, "label": "Blue"}], "other": "@b", "peer": "@b:Gadget", "list": ["@a", "@b"]}]},
        {"id": "b", "components": [{"type": "Gadget"}]}
    ]})");
    auto* g = roots[0]->getComponent<Gadget>();
    EXPECT_EQ(roots[0]->name, "Alpha");
    EXPECT_EQ(roots[0]->tag, "Friend");
    EXPECT_EQ(roots[0]->transform().position(), eng::Vec3(1, 2, 3));
    EXPECT_EQ(roots[0]->transform().localEulerAngles(), eng::Vec3(0, 90, 0));
    EXPECT_TRUE(g->flag);
    EXPECT_EQ(g->count, 7);
    EXPECT_FLOAT_EQ(g->speed, 2.5f);
    EXPECT_EQ(g->text, "hi {0} %s");
    // The text is read as red, green, blue, alpha, two hex digits each: ff is 255, 80 is 128, 00
    // is 0 and the last 80 is an alpha of 128.
    EXPECT_EQ(g->tint, eng::Color::fromRgba8(255, 128, 0, 128));
    EXPECT_EQ(g->speeds, (std::vector<float>{1, 2.5f}));
    // An ASSERT stops the test here on a wrong size, before the next line indexes the vector.
    ASSERT_EQ(g->items.size(), 1u);
    EXPECT_EQ(g->items[0].cost, 100);
    EXPECT_EQ(g->mode, Mode::Joystick);
    EXPECT_EQ(g->other.get(), roots[1]);
    EXPECT_EQ(g->peer.get(), roots[1]->getComponent<Gadget>());
    ASSERT_EQ(g->list.size(), 2u);
    EXPECT_EQ(g->list[1].get(), roots[1]);
}

// The first copy sets only speed on the Gadget, so count must still come from the template, and
// its override switches on the inner cube. The second copy changes nothing and shows that the
// first one's override did not leak into the template.
TEST_F(Loader, TemplateCopiesWithOverridesAndInnerIds) {
    write("templates/friend.json", R"({"root": {"id": "body", "name": "Friend", "tag": "Friend",
        "components": [{"type": "Gadget", "count": 1, "other": "@cube"}],
        "children": [{"id": "cube", "name": "Cube", "active": false}]}})");
    auto roots = load(R"({"objects": [
        {"template": "templates/friend.json", "id": "f1", "position": [0, 0, 5],
         "components": [{"type": "Gadget", "speed": 3}], "overrides": {"cube": {"active": true}}},
        {"template": "templates/friend.json", "id": "f2"},
        {"id": "watcher", "components": [{"type": "Gadget", "other": "@f2.cube", "peer": "@f1"}]}
    ]})");
    auto* g1 = roots[0]->getComponent<Gadget>();
    EXPECT_EQ(g1->count, 1);
    EXPECT_FLOAT_EQ(g1->speed, 3.0f);
    EXPECT_EQ(g1->other.get(), &roots[0]->transform().child(0)->gameObject()); // inner reference stays inside the copy
    EXPECT_TRUE(g1->other->activeSelf());
    EXPECT_FALSE(roots[1]->transform().child(0)->gameObject().activeSelf());
    auto* w = roots[2]->getComponent<Gadget>();
    // "@f2.cube" reaches an inner id through the id of the copy. Both copies hold a cube, so the
    // prefix is what tells them apart.
    EXPECT_EQ(w->other.get(), &roots[1]->transform().child(0)->gameObject());
    EXPECT_EQ(w->peer.get(), g1);
    // A runtime copy is built and started.
    eng::GameObject* c = eng::SceneLoader::instantiate(eng::AssetRef{"templates/friend.json"}, eng::Vec3(1, 0, 0),
                                                       eng::Quat(1, 0, 0, 0));
    EXPECT_EQ(c->transform().position(), eng::Vec3(1, 0, 0));
    // The reference must lead to the new copy's own child, not to the cube of a copy made earlier
    // by the scene.
    EXPECT_EQ(c->getComponent<Gadget>()->other.get(), &c->transform().child(0)->gameObject());
}

// Builds the same scene once eagerly and once lazily and compares a textual listing of every
// Gadget. The lazy build has to give the same paths, order and creation numbers, so code that
// depends on creation order behaves the same either way.
TEST_F(Loader, LazyChildrenAreBuiltAtTheFirstActivationNumberedAsIfBuiltWithTheScene) {
    write("templates/friend.json",
          R"({"root": {"id": "body", "name": "Friend", "components": [{"type": "Gadget", "other": "@cube"}],
        "children": [{"id": "cube", "name": "Cube"}]}})");
    const std::string scene = R"({"objects": [
        {"id": "stage", "name": "Stage", "active": false, "lazy": true, "children": [
            {"name": "Track", "components": [{"type": "Gadget", "other": "@after", "onHit": [{"target": "@after", "call": "Gadget.Hit"}]}]},
            {"template": "templates/friend.json", "components": [{"type": "Gadget", "count": 4}, {"type": "Gadget"}],
             "overrides": {"cube": {"components": [{"type": "Gadget"}]}}}]},
        {"id": "after", "name": "After", "components": [{"type": "Gadget"}]}]})";
    // Creation numbers and order of every component, after the stage was switched on.
    auto numbers = [&](bool lazy) {
        std::string text = scene;
        // The erased piece, with its trailing comma and space, is exactly 14 characters long.
        // Changing the spacing of the scene text above means changing this search string and the
        // length together.
        if (!lazy) text.erase(text.find(R"("lazy": true, )"), 14);
        auto roots = load(text);
        EXPECT_EQ(roots[0]->transform().childCount(), lazy ? 0 : 2) << "a lazy object has no children while off";
        // In the lazy run this call builds the children; in the eager run they exist already and
        // are only switched on.
        roots[0]->setActive(true);
        std::vector<Gadget*> all;
        engine.findAll(all, true);
        // Each line holds the path, the creation number relative to the stage, the count and the
        // active state. The number is relative because the absolute one differs between the two
        // loads.
        std::string out;
        for (Gadget* g : all)
            out += g->gameObject().path() + " " +
                   std::to_string(g->gameObject().creationIndex() - roots[0]->creationIndex()) + " " +
                   std::to_string(g->count) + (g->gameObject().activeInHierarchy() ? " on" : " off") + "\n";
        // References inside reach the scene's objects and stay inside the copy.
        eng::GameObject& track = roots[0]->transform().child(0)->gameObject();
        EXPECT_EQ(track.getComponent<Gadget>()->other.get(), roots[1]);
        // The listing is already complete here, so the hit counted on the second root does not
        // change the text that is compared.
        track.getComponent<Gadget>()->onHit.invoke();
        EXPECT_EQ(roots[1]->getComponent<Gadget>()->count, 1);
        eng::GameObject& copy = roots[0]->transform().child(1)->gameObject();
        EXPECT_EQ(copy.getComponent<Gadget>()->other.get(), &copy.transform().child(0)->gameObject());
        // The search above covers all objects in the engine, so this run's objects must be gone
        // before the next run builds its own.
        for (eng::GameObject* r : roots) engine.destroy(r);
        engine.runFrame();
        return out;
    };
    const std::string eager = numbers(false);
    // Makes sure the listing really reaches the Gadget that the override puts on the inner cube;
    // without it, two listings lacking that object would still compare equal.
    EXPECT_NE(eager.find("Stage/Friend/Cube"), std::string::npos);
    EXPECT_EQ(numbers(true), eager);
    // A tool that checks every object builds them without switching the object on.
    auto roots = load(scene);
    roots[0]->buildDeferredChildren();
    EXPECT_EQ(roots[0]->transform().childCount(), 2);
    EXPECT_FALSE(roots[0]->transform().child(0)->gameObject().activeInHierarchy());
    // A child that cannot be built is reported when the object is switched on.
    write("templates/friend.json",
          R"({"root": {"components": [{"type": "Gadget", "nothing": 1}], "children": [{"id": "cube"}]}})");
    // The friend template was parsed in the runs above; the cache is dropped so that the faulty
    // text just written is used.
    eng::SceneLoader::clearCache();
    eng::LogCapture log;
    roots = load(scene);
    // The load itself succeeds because the faulty children are put off. The error appears only
    // here, and setActive reports it through the log and the engine's failure text instead of
    // throwing.
    roots[0]->setActive(true);
    EXPECT_TRUE(log.contains(eng::LogLevel::Error, "Stage: its children could not be built"));
    EXPECT_TRUE(log.contains(eng::LogLevel::Error, "nothing"));
    // ... and ends the run with an error: the stage it holds cannot be played.
    EXPECT_NE(engine.failure().find("Stage: its children could not be built"), std::string::npos) << engine.failure();
    EXPECT_TRUE(engine.quitRequested());
}

TEST_F(Loader, ASceneFileLoadedAgainIsReadAgainWhenItChangedAndWarnsAgain) {
    write("scene.json", R"({"objects": [{"name": "First"}]})");
    const std::string path = (dir / "scene.json").string();
    EXPECT_EQ(eng::SceneLoader::buildScene(path)[0]->name, "First");
    EXPECT_EQ(eng::SceneLoader::buildScene(path)[0]->name, "First");
    // "First" and "Secnd" both have five letters, so neither the file size nor a coarse time stamp
    // is enough to notice the change.
    write("scene.json", R"({"objects": [{"name": "Secnd"}]})"); // same size, maybe the same second
    EXPECT_EQ(eng::SceneLoader::buildScene(path)[0]->name, "Secnd");
    write("scene.json", R"({"objects": [{"name": "Twice", "name": "Twice"}]})");
    // The file does not change between the two rounds, so the second one shows that a repeated
    // load does not swallow the warning.
    for (int i = 0; i < 2; ++i) {
        eng::LogCapture log;
        eng::SceneLoader::buildScene(path);
        EXPECT_TRUE(log.contains(eng::LogLevel::Warning, "more than once")) << "load " << i;
    }
}

// Each case pairs a faulty scene with a part of the message it must produce. Syntax errors give
// line and column, counted from 1: in the second line of the case with the missing name value, the
// closing brace is character 12. Errors of meaning give a JSON pointer instead, such as
// /objects/0/components/0/count.
TEST_F(Loader, ErrorsNameTheFileTheLocationAndWhatWasExpected) {
    struct Case {
        std::string json;
        // Only a part of the message is compared, so the wording around it may change without
        // breaking the case.
        std::string fragment;
    };
    // The number cases sit just past different limits: 2e308 is too large for a double,
    // 18446744073709551615 fits 64 unsigned bits but not 32, and -1e39 fits a double but not a
    // float. In a pointer "~" is written ~0 and "/" is written ~1, so the key a/b~ shows as
    // a~1b~0. The text with 300 open brackets never closes them all, so the depth has to be
    // reported while they are being opened.
    for (Case c : {
             Case{R"({"objects": [{"components": [{"type": "Gadget", "count": "seven"}]}]})",
                  "broken.json: at /objects/0/components/0/count: expected a whole number, found a string"},
             Case{R"({"objects": [{"components": [{"type": "Gizmo"}]}]})", "\"Gizmo\" is unknown"},
             Case{R"({"objects": [{"components": [{"type": "Gadget", "cnt": 1}]}]})", "has no field \"cnt\""},
             Case{R"({"objects": [{"components": [{"type": "Gadget", "other": "@nobody"}]}]})",
                  "/objects/0/components/0/other: broken reference: no object with id \"nobody\""},
             Case{R"({"objects": [{"id": "x"}, {"id": "x"}]})", "appears twice"},
             Case{R"({"objects": [{"template": "templates/none.json"}]})", "was not found"},
             Case{R"({"objects": [{"positon": [0, 0, 0]}]})", "\"positon\" is not one"},
             Case{R"({"objects": [{"position": [0, 0]}]})", "expected an array of 3 numbers"},
             Case{R"({"objects": [{"layer": "Nowhere"}]})", "\"Nowhere\" is unknown"},
             Case{"{\"objects\": [\n  {\"name\": }\n]}", "broken.json: line 2, column 12"},
             // Numbers no field can hold.
             Case{"{\"objects\": [\n {\"scale\": 2e308}]}",
                  "broken.json: line 2, column 16: expected a number of a usable size"},
             Case{R"({"objects": [{"components": [{"type": "Gadget", "count": 18446744073709551615}]}]})",
                  "/objects/0/components/0/count: expected a whole number within 32 bits"},
             Case{R"({"objects": [{"components": [{"type": "Gadget", "count": 1e300}]}]})",
                  "/objects/0/components/0/count: expected a whole number within 32 bits"},
             Case{R"({"objects": [{"components": [{"type": "Gadget", "speed": -1e39}]}]})",
                  "/objects/0/components/0/speed: expected a number within the range of a float"},
             Case{R"({"objects": [{"components": [{"type": "Gadget", "mode": 7}]}]})",
                  "/objects/0/components/0/mode: expected one of Touch, Joystick or its number (7 is none of them)"},
             Case{R"({"objects": [{"template": "templates"}]})", "at /objects/0/template: expected a template file"},
             Case{R"({"objects": [{"a/b~": 1}]})", "at /objects/0/a~1b~0: expected a known object key"},
             Case{R"({"objects": [{"components": [{"type": "Gadget", "speeds": )" + std::string(300, '[') + "]}]}]}",
                  // The depth, and the place by its first steps (not a pointer of a kilobyte).
                  "broken.json: at /objects/0/components/0/speeds/0/0/0/...: values are nested 257 deep here; at most "
                  "256 levels"},
         }) {
        std::string err = errorOf(c.json);
        EXPECT_NE(err.find(c.fragment), std::string::npos) << "got: " << err;
        EXPECT_LT(err.size(), 300u) << "an error is a line a person reads: " << err;
    }
}

// Names and keys from a file end up in messages, so bytes that are not valid UTF-8 and control
// characters must appear as \x escapes. In the last case c3 announces a two-byte character, but 28
// cannot continue it.
TEST_F(Loader, ErrorsAreOneLineOfTextWhateverTheFileHolds) {
    struct Case {
        std::string json, shown;
    };
    for (const Case& c :
         {Case{"{\"objects\": [{\"name\": \"a\xff\"}]}", "\\xff"}, // not UTF-8
          Case{R"({"objects": [{"bad\nkey\u0007": 1}]})", "bad\\x0akey\\x07"}, // escapes decoded into a key
          Case{"{\"objects\": [{\"name\": \"\xc3\x28\"}]}", "\\xc3"}}) { // a broken sequence
        std::string err = errorOf(c.json);
        // printableText leaves text alone that needs no escaping, so an unchanged result means the
        // message was printable already.
        EXPECT_EQ(eng::printableText(err), err) << err;
        EXPECT_NE(err.find(c.shown), std::string::npos) << err;
        // rfind with position 0 can match only at the start, so this checks that the message
        // begins with the file name.
        EXPECT_EQ(err.rfind("broken.json: ", 0), 0u) << err;
    }
}

TEST_F(Loader, AKeyGivenTwiceIsReportedAndTheLastOneCounts) {
    eng::LogCapture log;
    // The repeated key is in the second object, so the pointer in the warning must carry index 1.
    auto roots =
        load(R"({"objects": [{"id": "first"}, {"name": "A", "position": [0, 0, 0], "name": "B"}]})", "twice.json");
    EXPECT_EQ(roots[1]->name, "B");
    EXPECT_TRUE(
        log.contains(eng::LogLevel::Warning, "twice.json: at /objects/1/name: this key is given more than once"));
}

TEST_F(Loader, AFailedBuildLeavesNothingBehind) {
    write("templates/broken.json",
          R"({"id": "body", "children": [{"id": "kid", "components": [{"type": "Gadget", "other": "@nobody"}]}]})");
    // One object that loaded properly gives a baseline above zero: the failed loads must remove
    // what they made and leave this one alone.
    load(R"({"objects": [{"id": "keep"}]})");
    const size_t before = engine.objectCount();
    // Errors at each stage: a missing template after other objects were made, a reference
    // resolved once everything exists, an error inside a template copy.
    EXPECT_NE(
        errorOf(R"({"objects": [{"id": "a", "children": [{"id": "b"}]}, {"template": "templates/friendless.json"}]})"),
        "");
    // Both objects and the child exist by the time the reference to "nobody" fails, so the
    // clean-up has to cover a scene that is completely built.
    EXPECT_NE(errorOf(R"({"objects": [{"id": "a", "children": [{"id": "b"}]},
                                      {"id": "c", "components": [{"type": "Gadget", "other": "@nobody"}]}]})"),
              "");
    EXPECT_NE(errorOf(R"({"objects": [{"id": "a"}, {"template": "templates/broken.json"}]})"), "");
    EXPECT_EQ(engine.objectCount(), before);
    EXPECT_THROW(eng::SceneLoader::instantiate(eng::AssetRef{"templates/broken.json"}), eng::LoadError);
    EXPECT_THROW(eng::SceneLoader::instantiate(eng::AssetRef{"templates/broken.json"}, eng::Vec3(1, 0, 0),
                                               eng::Quat(1, 0, 0, 0)),
                 eng::LoadError);
    EXPECT_EQ(engine.objectCount(), before);
    // A frame frees destroyed objects, so after it the kept object must also be the only root.
    frames(1);
    EXPECT_EQ(engine.roots().size(), 1u);
}

// The growth is 4 to the power of 12, or 16,777,216 leaves, for twelve levels of copying. The
// loader has to stop while it builds, and the message has to show the chain of templates that led
// there.
TEST_F(Loader, TemplatesThatMultiplyStopAtTheObjectCapNamingTheChain) {
    // Thirteen tiny files, each copying the next four times, would make 16.7 million objects.
    for (int i = 0; i < 13; ++i) {
        std::string next = "{\"template\": \"templates/t" + std::to_string(i + 1) + ".json\"}";
        write("templates/t" + std::to_string(i) + ".json",
              i == 12 ? R"({"root": {"name": "leaf"}})"
                      : "{\"root\": {\"children\": [" + next + ", " + next + ", " + next + ", " + next + "]}}");
    }
    const size_t before = engine.objectCount();
    std::string err = errorOf(R"({"objects": [{"template": "templates/t0.json"}]})");
    EXPECT_NE(err.find("more than 200000 objects"), std::string::npos) << err;
    EXPECT_NE(err.find("template chain: broken.json > templates/t0.json > templates/t1.json > templates/t2.json"),
              std::string::npos)
        << err;
    EXPECT_EQ(engine.objectCount(), before) << "the objects made before the cap stay";
    // Eight levels (65,536 leaves) are well under the cap and build.
    write("templates/t8.json", R"({"root": {"name": "leaf"}})");
    // The old t8 still copied t9, so the cached version must go before the shortened chain is
    // loaded. With leaves at t8 the scene has 1 + 4 + 16 and so on up to 65,536 objects, 87,381 in
    // all.
    eng::SceneLoader::clearCache();
    EXPECT_EQ(errorOf(R"({"objects": [{"template": "templates/t0.json"}]})"), "");
}

TEST_F(Loader, ACopyReplacesListsItsTemplateSet) {
    // The template's references are resolved only once the whole scene is built; by then the
    // copy's longer lists have replaced the storage they were meant for.
    write("templates/holder.json", R"({"id": "body", "components": [{"type": "Gadget", "list": ["@body"],
        "onHit": [{"target": "@body", "call": "Gadget.Hit"}]}]})");
    // The holder template gives its object directly, without a "root" key, and the loader accepts
    // this form as well. The copy's lists replace the template's lists and are not appended to
    // them: 8 references, not 9, and 5 actions, not 6.
    auto roots = load(R"({"objects": [
        {"id": "x"}, {"id": "y"},
        {"template": "templates/holder.json", "id": "h", "components": [{"type": "Gadget",
            "list": ["@x", "@y", "@x", "@y", "@x", "@y", "@x", "@y"],
            "onHit": [{"target": "@x", "call": "GameObject.SetActive", "arg": false},
                      {"target": "@h", "call": "Gadget.Hit"}, {"target": "@h", "call": "Gadget.Hit"},
                      {"target": "@h", "call": "Gadget.Hit"}, {"target": "@h", "call": "Gadget.Hit"}]}]}
    ]})");
    auto* g = roots[2]->getComponent<Gadget>();
    ASSERT_EQ(g->list.size(), 8u);
    // The list alternates between x and y, so even positions must lead to the first root and odd
    // ones to the second.
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(g->list[i].get(), roots[i % 2]) << i;
    ASSERT_EQ(g->onHit.size(), 5u);
    g->onHit.invoke();
    EXPECT_FALSE(roots[0]->activeSelf());
    // Four of the five actions hit the copy itself. A fifth count would mean that the template's
    // own action had survived.
    EXPECT_EQ(g->count, 4);
}

} // namespace

// The same layer may be named twice in a pair, which stops objects of that layer from meeting each
// other. The file maps layer numbers to names, and the pairs then use the names.
TEST_F(Loader, TheBuildListNamesLayersAndThePairsThatNeverMeet) {
    write("one.json", R"({"objects": []})");
    write("build.json", R"({"scenes": ["one.json"], "layers": {"9": "Obstacle", "10": "Friend"},
                           "ignoreCollisions": [["Friend", "Friend"]]})");
    eng::Content::loadBuildList();
    EXPECT_FALSE(eng::Layers::collide(10, 10));
    EXPECT_TRUE(eng::Layers::collide(10, 9));
    // The mask has one bit for each layer, so the ignored pair 10 and 10 must show as bit 10
    // cleared in layer 10's own mask.
    EXPECT_EQ(eng::Layers::collisionMask(10) & (1u << 10), 0u);
    // Loading again starts from a table where every pair meets.
    write(
        "build.json",
        R"({"scenes": ["one.json"], "layers": {"9": "Obstacle", "10": "Friend"}, "ignoreCollisions": [["Obstacle", "Friend"]]})");
    eng::Content::loadBuildList();
    // The second file ignores only Obstacle with Friend, so the pair set by the first file must
    // meet again.
    EXPECT_TRUE(eng::Layers::collide(10, 10));
    EXPECT_FALSE(eng::Layers::collide(9, 10));
    // The pointer in each message is as exact as the fault allows: 0/1 is the second name of the
    // first pair, 0 is a pair with one name missing, and no index means that the whole value is
    // not a list.
    for (const auto& [json, fragment] : std::vector<std::pair<std::string, std::string>>{
             {R"({"scenes": ["one.json"], "ignoreCollisions": [["Friend", "Ghost"]]})",
              "ignoreCollisions/0/1: expected the name of a layer"},
             {R"({"scenes": ["one.json"], "ignoreCollisions": [["Default"]]})",
              "ignoreCollisions/0: expected a pair of layer names"},
             {R"({"scenes": ["one.json"], "ignoreCollisions": "Friend"})",
              "ignoreCollisions: expected a list of pairs"},
         }) {
        write("build.json", json);
        std::string err;
        try {
            eng::Content::loadBuildList();
        } catch (const eng::LoadError& e) {
            err = e.what();
        }
        EXPECT_NE(err.find("build.json"), std::string::npos) << err;
        EXPECT_NE(err.find(fragment), std::string::npos) << "got: " << err;
    }
    // The layer table is static and outlives the test, so it is reset here to keep the ignored
    // pairs from reaching later tests.
    eng::Layers::reset();
    EXPECT_TRUE(eng::Layers::collide(9, 10));
}

namespace {
// A generator of a row of `n` children named after `label`; a negative `n` is refused.
std::atomic<int> rowCalls{0};
// Atomic because makeRow may run on several threads at once while it counts calls and sets this
// flag.
std::atomic<bool> rowOffMain{false};
// Set during static initialisation, which runs on the thread that starts the program and later
// runs the tests.
const std::thread::id kMainThread = std::this_thread::get_id();
// Returns the JSON text of one object, which the loader then builds like written scene content.
// Label "b" with n 3 gives an object b with children b0, b1 and b2, and n 0 gives an empty child
// array.
std::string makeRow(const eng::JsonView& p) {
    ++rowCalls;
    if (std::this_thread::get_id() != kMainThread) rowOffMain = true;
    const int n = p.get("n").asInt();
    // Failing through the view of "n", not of the whole object, puts the key into the reported
    // location, /objects/1/n.
    if (n < 0) p.get("n").fail("a count that is not negative");
    std::string kids;
    for (int i = 0; i < n; ++i)
        kids += std::string(i ? "," : "") + R"({"name": ")" + p.get("label").asString() + std::to_string(i) + "\"}";
    return R"({"name": ")" + p.get("label").asString() + R"(", "children": [)" + kids + "]}";
}
// The constant exists to run the registrations before main starts. Both names share one function
// and differ only in the last argument, which allows "row" to run away from the main thread, so
// any difference between the scenes comes from where it ran.
const bool kRows = [] {
    eng::SceneLoader::registerGenerator("row", &makeRow, true);
    eng::SceneLoader::registerGenerator("rowHere", &makeRow, false);
    return true;
}();

// Lists the names depth first, each parent before its children, so equal lists mean the same names
// in the same order.
std::vector<std::string> namesOf(const std::vector<eng::GameObject*>& roots) {
    std::vector<std::string> names;
    // A lambda cannot name itself, so it is handed to itself as the first argument in order to
    // recurse.
    auto visit = [&](auto& self, eng::GameObject* o) -> void {
        names.push_back(o->name);
        for (eng::Transform* c : o->transform().children()) self(self, &c->gameObject());
    };
    for (eng::GameObject* r : roots) visit(visit, r);
    return names;
}
} // namespace

// Generators that may run on any thread make the scene's generated objects ahead, side by side
// (each once); the scene is the same as one generated in place, and a generator's error still
// names the place of its object.
TEST_F(Loader, GeneratedObjectsMadeAheadBuildTheSameSceneAndReportErrorsInPlace) {
    const std::string scene = R"({"objects": [
        {"generate": "G", "label": "a", "n": 2},
        {"name": "Holder", "children": [{"generate": "G", "label": "b", "n": 3}, {"generate": "G", "label": "c", "n": 1}]},
        {"generate": "G", "label": "d", "n": 0}
    ]})";
    auto with = [&](const std::string& g) {
        std::string s = scene;
        // The quotes are part of the search, so only the whole value "G" is replaced. The new text
        // does not contain it, and the loop ends after the four generators.
        for (size_t at; (at = s.find("\"G\"")) != std::string::npos;) s.replace(at, 3, "\"" + g + "\"");
        return s;
    };
    rowCalls = 0;
    const std::vector<std::string> inPlace = namesOf(load(with("rowHere"), "here.json"));
    // One call for each of the four generated objects, the two nested under Holder included.
    EXPECT_EQ(rowCalls, 4);
    EXPECT_FALSE(rowOffMain);
    EXPECT_EQ(inPlace, (std::vector<std::string>{"a", "a0", "a1", "Holder", "b", "b0", "b1", "b2", "c", "c0", "d"}));
    rowCalls = 0;
    EXPECT_EQ(namesOf(load(with("row"), "ahead.json")), inPlace);
    // The count must be the same as in place: a generator run ahead must not run again when its
    // object is built.
    EXPECT_EQ(rowCalls, 4);
    EXPECT_TRUE(rowOffMain);

    const std::string error = errorOf(R"({"objects": [{"generate": "row", "label": "x", "n": 1},
        {"generate": "row", "label": "y", "n": -1}]})");
    EXPECT_NE(error.find("broken.json: at /objects/1/n: expected a count that is not negative"), std::string::npos)
        << error;
}
