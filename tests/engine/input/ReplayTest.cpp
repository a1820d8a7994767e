// Recording a run's input and replaying it.
#include "support/TestEngine.h"

#include "eng/core/Json.h"
#include "eng/input/Input.h"
#include "eng/input/TouchGestures.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>

namespace {

using eng::PlatformEvent;
using eng::PlatformEventType;

// Records a scripted run to a file, replays it in a fresh engine and demands an identical trace,
// then checks the text format and its error messages. Both runs go through one helper, which
// builds an engine, lets the test set up input before the first frame, and collects events, frame
// times, touch deltas and pointer positions. The process id in the file names keeps test processes
// running side by side from overwriting each other's recordings.
std::filesystem::path tempFile(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("rs-input-" + std::to_string(::getpid()) + "-" + name);
}

// What a run saw, frame by frame.
struct Trace {
    // The outer vector has one entry per frame, the inner one that frame's events.
    std::vector<std::vector<PlatformEvent>> events;
    std::vector<float> frameTimes;
    // One entry per gesture callback, not per frame, holding the delta of each finger reported in
    // it.
    std::vector<std::vector<eng::Vec2>> deltas;
    std::vector<eng::Vec2> pointer;
    bool operator==(const Trace&) const = default;
};

Trace run(int frames, const std::function<void(eng::Engine&, eng::Input&)>& setUp) {
    // The subscriber list is static and outlives an engine, so listeners left by an earlier test
    // or run are dropped first.
    eng::TouchGestures::clear();
    Trace t;
    // Constructed in place, so the engine is never copied or moved.
    std::optional<eng::Engine> engine(std::in_place, test::EngineFixture::makeOptions());
    eng::Input& input = eng::Input::get();
    eng::TouchGestures::subscribe([&](const std::vector<eng::Finger>& fingers) {
        std::vector<eng::Vec2> d;
        for (auto& f : fingers) d.push_back(f.delta);
        t.deltas.push_back(d);
    });
    // Runs before the first frame, so recording or replay covers the run from its start.
    setUp(*engine, input);
    for (int i = 0; i < frames; ++i) {
        engine->runFrame();
        t.events.push_back(input.frameEvents());
        t.frameTimes.push_back(engine->unscaledDeltaTime());
        t.pointer.push_back(input.pointerPosition());
    }
    // Recording must end before the caller reads the file, or the closing end line could be
    // absent.
    input.stopRecording();
    // The listener holds a reference to the local trace, so it must be gone before this function
    // returns.
    eng::TouchGestures::clear();
    return t;
}

TEST(Replay, ARecordedRunIsReproducedExactly) {
    auto path = tempFile("run.txt");
    // A run with awkward numbers, touches, keys, a resize and changing frame times.
    Trace recorded = run(40, [&](eng::Engine& e, eng::Input& in) {
        in.startRecording(path.string());
        // Thirds and tiny values such as 5e-7 have no short decimal form. They show up any
        // rounding when the numbers go through text.
        in.script().drag(2, 12, {101.3f, 777.7f}, {1.0f / 3.0f, 5e-7f});
        in.script().at(5, PlatformEvent::fingerDown(9, 0.123456789f, 0.987654321f));
        in.script().at(6, PlatformEvent::fingerMove(9, 0.2f, 0.1f));
        in.script().at(9, PlatformEvent::fingerUp(9, 0.2f, 0.1f));
        in.script().key(7, "Left Shift", 3);
        in.script().at(15, PlatformEvent::resize(720, 1280));
        in.script().at(16, PlatformEvent::of(PlatformEventType::FocusLost));
        in.script().at(17, PlatformEvent::of(PlatformEventType::FocusGained));
        e.addHook(eng::FrameStep::EndOfFrame, [&e] {
             // Changes the length of some frames: a frame count of 10 asks for 0.0123 + 0.0010 =
             // 0.0133 seconds next. The replay installs no such hook, so its matching frame times
             // have to come from the recording.
             if (e.frameCount() % 7 == 3) e.setNextFrameTime(0.0123f + static_cast<float>(e.frameCount()) * 1e-4f);
         }).release();
    });
    // Live input pushed during the replay is ignored.
    Trace replayed = run(40, [&](eng::Engine&, eng::Input& in) {
        in.startReplay(path.string());
        // A press that got through would add an event the recorded trace lacks, and the comparison
        // below would fail.
        in.push(PlatformEvent::mouseDown(1, 3, 3));
    });
    // Compares floats exactly, with no tolerance, so a single lost bit in the file counts as a
    // difference.
    EXPECT_EQ(replayed, recorded);
    // Guards the comparison above: two runs that both saw no touches would also be equal.
    EXPECT_FALSE(recorded.deltas.empty());

    // The file reads back to itself.
    auto rec = eng::InputRecording::load(path.string());
    EXPECT_EQ(rec.length, 40u);
    EXPECT_EQ(eng::InputRecording::parse(rec.toText(), "again").events, rec.events);
    // The player line is optional, and it has to survive being written out and parsed again.
    auto bot = eng::InputRecording::parse("rallyshot-input 1\nplayer autoplay\nend 3\n", "bot");
    EXPECT_EQ(bot.player, "autoplay");
    EXPECT_EQ(eng::InputRecording::parse(bot.toText(), "again").player, "autoplay");
    std::filesystem::remove(path);
}

TEST(Replay, BrokenFilesSayWhichLineAndWhatWasExpected) {
    struct Case {
        const char* text;
        const char* fragment;
    } cases[] = {
        {"", "f.txt:1: expected the header"},
        {"# comment\nsomething 1\n", "f.txt:2: expected the header \"rallyshot-input 1\""},
        {"rallyshot-input 2\n", "f.txt:1: expected format version 1 (the file has version 2"},
        {"rallyshot-input 1\nscreen 540\n", "f.txt:2: expected a width and a height"},
        {"rallyshot-input 1\n3 mousedown 1 x 4\n", "f.txt:2: expected a button number and two numbers"},
        {"rallyshot-input 1\n3 wiggle\n", "f.txt:2: expected an event type"},
        {"rallyshot-input 1\n5 quit\n4 quit\n", "f.txt:3: expected frames in order (frame 4 after frame 5)"},
        {"rallyshot-input 1\n0 quit\n", "f.txt:2: expected a frame number from 1 on"},
        {"rallyshot-input 1\n3 keydown\n", "f.txt:2: expected a key name after keydown"},
        {"rallyshot-input 1\n3 resize 10 20 30\n", "f.txt:2: expected nothing more after resize"},
        {"rallyshot-input 1\n9 quit\nend 4\n", "f.txt:3: expected an end frame at or after the last event"},
        {"rallyshot-input 1\nend 4\n5 quit\n", "f.txt:3: expected nothing after the end line"},
        {"rallyshot-input 1\r\nframe 3\r\n", "f.txt:2: expected a frame number, or one of seed, screen, time, end"},
        // Cut before the end line (the run died, or the disk filled): the line where it belongs.
        {"rallyshot-input 1\nscreen 1 1\n3 quit\n", "f.txt:4: expected the end line"},
        {"rallyshot-input 1\n3 quit", "f.txt:3: expected the end line"},
        {"rallyshot-input 1\nplayer robot\nend 1\n", "f.txt:2: expected autoplay or monkey after player"},
    };
    for (const Case& c : cases) {
        // Stays empty if parsing throws nothing, so a broken text that is accepted fails the
        // search below.
        std::string what;
        try {
            eng::InputRecording::parse(c.text, "f.txt");
        } catch (const eng::LoadError& e) {
            what = e.what();
        }
        EXPECT_NE(what.find(c.fragment), std::string::npos) << "text: " << c.text << "\nerror: " << what;
    }
    try {
        // The helper only builds a path and creates nothing, so there is no file to open.
        eng::InputRecording::load(tempFile("missing").string());
        ADD_FAILURE() << "a missing file loaded";
    } catch (const eng::LoadError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot open the input recording"), std::string::npos);
    }
}

} // namespace
