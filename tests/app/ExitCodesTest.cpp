// The real program's exit code tells the truth: content that fails to load, a screenshot or a
// recording that is not written, a cut recording end the run with code 1; a headless replay
// ends with its recording; a replay never writes into the player's own save; the log goes to a
// file and the terminal shows warnings and errors only.
#include "support/GameProcess.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::runGame;

struct ExitCodes : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("rs-exits-" + std::to_string(getpid()));
    ExitCodes() {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~ExitCodes() override { fs::remove_all(dir); }
    std::string data(const std::string& name = "data") { return (dir / name).string(); }
    // A copy of the game's content with one file replaced.
    std::string contentWith(const std::string& name, const std::string& file, const std::string& text) {
        fs::path copy = dir / name;
        fs::copy(RS_SOURCE_DIR "/content", copy, fs::copy_options::recursive);
        std::ofstream(copy / file, std::ios::trunc) << text;
        return copy.string();
    }
};

TEST_F(ExitCodes, ContentThatFailsToLoadEndsTheRunWithCode1) {
    struct Case {
        const char* name;
        const char* file;
        const char* text;
        const char* said; // part of the error line
    };
    const Case cases[] = {
        {"gameplay scene", "scenes/gameplay.json", "{\"objects\": [", "gameplay.json"},
        {"stage", "stages/level01.json", "{\"name\": \"Broken\", \"speed\": \"fast\"}", "level01.json"},
        {"template", "templates/projectile.json", "{\"root\": {\"components\": [{\"type\": \"NoSuchType\"}]}}",
         "projectile.json"},
        // Nothing after the loader: it would wait for ever for a scene to load.
        {"build list with the loader alone", "build.json",
         "{\"scenes\": [\"scenes/loader.json\"], \"layers\": {\"8\": \"Ground\", \"9\": \"Obstacle\", \"10\": "
         "\"Friend\", "
         "\"11\": \"Player\"}}",
         "only the loader scene"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string content = contentWith("content" + std::to_string(++n), c.file, c.text);
        // No --frames: the run must end by itself.
        auto r =
            runGame({"--headless", "--content", content, "--data-dir", data("d" + std::to_string(n))}, dir, {}, 60);
        EXPECT_FALSE(r.killed) << "the run did not end";
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
}

TEST_F(ExitCodes, OutputThatIsNotWrittenFailsTheRun) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* said;
    };
    const Case cases[] = {
        {"screenshot without a window", {"--frames", "3", "--screenshot", (dir / "shot.png").string()}, "not written"},
        {"tour into a missing folder", {"--frames", "3", "--tour", (dir / "missing").string()}, "does not exist"},
        {"recording on a full disk", {"--frames", "30", "--record", "/dev/full"}, "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--headless", "--data-dir", data()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = runGame(args, dir, {}, 60);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir / "shot.png"));
}

TEST_F(ExitCodes, HeadlessReplayEndsWithTheRecordingAndACutOneIsRefusedWithItsLine) {
    const std::string rec = (dir / "run.rec").string();
    ASSERT_EQ(runGame({"--headless", "--frames", "40", "--record", rec, "--data-dir", data("a")}, dir).status, 0);
    ASSERT_NE(readFile(rec).find("\nend 40\n"), std::string::npos) << readFile(rec);
    auto r = runGame({"--headless", "--replay", rec, "--data-dir", data("b")}, dir, {}, 60);
    EXPECT_FALSE(r.killed) << "the replay did not end with its recording";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(readFile(data("b") + "/rallyshot.log").find("input replay finished after 40 frames"), std::string::npos);

    // The same file without its end line: a run that did not finish writing it.
    std::string text = readFile(rec);
    text.erase(text.rfind("end 40\n"));
    const std::string cut = (dir / "cut.rec").string();
    std::ofstream(cut) << text;
    const long lines = std::count(text.begin(), text.end(), '\n');
    r = runGame({"--headless", "--replay", cut, "--data-dir", data("c")}, dir, {}, 60);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(cut + ":" + std::to_string(lines + 1) + ": expected the end line"), std::string::npos)
        << r.err;
}

TEST_F(ExitCodes, AnAutoplayRecordingReplaysOnlyWithTheBotAndIntoACopyOfTheSave) {
    const std::string rec = (dir / "bot.rec").string();
    auto recorded =
        runGame({"--headless", "--autoplay", "--levels", "1", "--record", rec, "--data-dir", data("a")}, dir);
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    ASSERT_NE(recorded.out.find("level 1: won"), std::string::npos) << recorded.out;

    auto refused = runGame({"--headless", "--replay", rec, "--data-dir", data("b")}, dir, {}, 60);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("made with --autoplay"), std::string::npos) << refused.err;

    // The player's own save (a fresh store, as the recording started from) is where a replay
    // without --data-dir would look; it must come out of the replay byte for byte.
    const std::vector<std::pair<std::string, std::string>> home = {{"XDG_DATA_HOME", data("home")},
                                                                   {"XDG_STATE_HOME", data("state")}};
    ASSERT_EQ(runGame({"--headless", "--frames", "2"}, dir, home).status, 0);
    const std::string save = data("home") + "/rallyshot/progress.db";
    const std::string before = readFile(save);
    ASSERT_FALSE(before.empty());
    auto replayed = runGame({"--headless", "--autoplay", "--levels", "1", "--replay", rec}, dir, home);
    EXPECT_EQ(replayed.status, 0) << replayed.err;
    auto levelLine = [](const std::string& out) { return out.substr(0, out.find('\n')); };
    EXPECT_EQ(levelLine(replayed.out), levelLine(recorded.out)) << "the replay played another level than the recording";
    EXPECT_EQ(readFile(save), before) << "the replay wrote into the player's save";
}

TEST_F(ExitCodes, OutputFilesNeverLandOnTheFilesThatKeepTheSave) {
    ASSERT_EQ(runGame({"--headless", "--frames", "2", "--data-dir", data()}, dir).status, 0);
    const std::string save = data() + "/progress.db";
    const std::string before = readFile(save);
    fs::create_symlink(save, dir / "link.csv");
    fs::create_hard_link(save, dir / "hard.rec");
    const std::vector<std::vector<std::string>> lines = {
        {"--autoplay", "--levels", "1", "--csv", save},
        {"--autoplay", "--levels", "1", "--csv", (dir / "link.csv").string()},
        {"--frames", "30", "--record", (dir / "hard.rec").string()},
        {"--frames", "30", "--record", data() + "/progress.db-journal"},
        {"--frames", "3", "--screenshot", data() + "/rallyshot.log"},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line.back());
        std::vector<std::string> args = {"--headless", "--data-dir", data()};
        args.insert(args.end(), line.begin(), line.end());
        auto r = runGame(args, dir, {}, 60);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("keeps the saved progress"), std::string::npos) << r.err;
        EXPECT_EQ(readFile(save), before);
    }
}

TEST_F(ExitCodes, TheLogGoesToAFileOfTheLastRunsAndTheTerminalShowsWarningsOnly) {
    // A window run (the offscreen driver) logs the sound device it opened, a debug line. Under the
    // sanitizers the GL driver's memory, still held when SDL unloads it, is reported against an
    // unknown module; scripts/asan checks the window path for leaks with the driver kept loaded.
    for (int i = 0; i < 7; ++i) {
        auto r = runGame({"--frames", "2", "--data-dir", data()}, dir, {{"ASAN_OPTIONS", "detect_leaks=0"}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out + r.err, "");
    }
    for (int i = 0; i < 5; ++i) {
        const std::string name = data() + "/rallyshot.log" + (i ? "." + std::to_string(i) : "");
        SCOPED_TRACE(name);
        std::string log = readFile(name);
        EXPECT_NE(log.find("Z [debug] audio: device open"), std::string::npos) << log;
    }
    EXPECT_FALSE(fs::exists(data() + "/rallyshot.log.5")) << "older logs are kept";
    // A replay says in an info line when it is over: on the terminal only with --verbose.
    const std::string rec = (dir / "run.rec").string();
    ASSERT_EQ(runGame({"--headless", "--frames", "5", "--record", rec, "--data-dir", data()}, dir).status, 0);
    auto quiet = runGame({"--headless", "--replay", rec, "--data-dir", data()}, dir);
    auto verbose = runGame({"--headless", "--replay", rec, "--data-dir", data(), "--verbose"}, dir);
    EXPECT_EQ(quiet.out + quiet.err, "");
    EXPECT_NE(verbose.out.find("[info] input replay finished"), std::string::npos) << verbose.out;
}

} // namespace

namespace {

TEST_F(ExitCodes, AnEmptyOrOneByteProgressFileIsResetWithALineSayingSo) {
    for (int size : {0, 1}) {
        SCOPED_TRACE(size);
        const std::string d = data("tiny" + std::to_string(size));
        fs::create_directories(d);
        std::ofstream(d + "/progress.db", std::ios::binary) << std::string(static_cast<size_t>(size), 'x');
        auto r = runGame({"--headless", "--frames", "2", "--data-dir", d}, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(d + "/progress.db holds no saved progress (" + std::to_string(size)), std::string::npos)
            << r.err;
        EXPECT_GT(fs::file_size(d + "/progress.db"), 1u) << "a fresh store was not made";
    }
}

} // namespace
