// The command line: every bad flag or value makes the real program print one line of error and
// the usage text and exit with code 2; good lines parse to the values they name.
#include "game/CommandLine.h"
#include "support/GameProcess.h"
#include "game/Startup.h"

#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using Outcome = test::GameOutcome;

Outcome runGame(const std::vector<std::string>& args, const fs::path& scratch) { return test::runGame(args, scratch); }

// The process id in the folder name keeps test programs running at the same time apart. Only the
// data folder is made here, so the paths the tests call "none" and "missing" really do not exist.
struct CommandLineTest : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("rs-cmdline-" + std::to_string(getpid()));
    CommandLineTest() { fs::create_directories(dir / "data"); }
    ~CommandLineTest() override { fs::remove_all(dir); }
};

TEST_F(CommandLineTest, EveryBadLineIsAUsageErrorWithExitCode2) {
    // The unnamed stream closes at the end of the statement, so the text is on disk before a game
    // process starts. Since the file exists, pairing it with --record tests the clash of the two
    // flags and not a missing recording.
    std::ofstream(dir / "notes.txt") << "not a content folder\n";
    const std::string data = (dir / "data").string(), notes = (dir / "notes.txt").string();
    // Several values sit just past a limit: 18446744073709551616 is one more than a 64-bit seed
    // can hold, and 100001 levels is one over the maximum. Others are good values without the flag
    // they depend on, such as --levels 3 or --bot novice with no --autoplay. The last three lines
    // name valid options whose output would land on files the game keeps in its data folder.
    const std::vector<std::vector<std::string>> bad = {
        {"--frobnicate"},
        {"stray"},
        {"-x"},
        {"--"},
        {"--headless", "--bad\nline"},
        {"--frames"},
        {"--frames", "abc"},
        {"--frames", "-1"},
        {"--frames", " 5"},
        {"--frames", "+5"},
        {"--frames", "1e3"},
        {"--frames", "1000000001"},
        {"--frames", "99999999999999999999"},
        {"--frames", "--headless"},
        {"--autoplay", "--levels", "0"},
        {"--autoplay", "--levels", "100001"},
        {"--levels", "3"},
        {"--seed", "-1"},
        {"--seed", " -1"},
        {"--seed", "18446744073709551616"},
        {"--seed", "0x10"},
        {"--seed", ""},
        {"--fixed-dt", "0"},
        {"--fixed-dt", "2"},
        {"--fixed-dt", "nan"},
        {"--fixed-dt", "inf"},
        {"--fixed-dt", "0x1p-4"},
        {"--fixed-dt", "1e-2"},
        {"--fixed-dt", "."},
        {"--fixed-dt", "-0.5"},
        {"--fixed-dt", ""},
        {"--data-dir"},
        {"--data-dir", ""},
        {"--content", ""},
        {"--content", data},
        {"--content", dir.string() + "/none"},
        {"--size", "100"},
        {"--size", "10x10"},
        {"--size", "640x"},
        {"--size", "640x480x2"},
        {"--size", "-640x480"},
        {"--size", "640X480"},
        {"--size", "9000x480"},
        {"--screenshot", ""},
        {"--screenshot-at", "5"},
        {"--screenshot", "a.png", "--screenshot-at", "x"},
        {"--screenshot", dir.string() + "/missing/shot.png"},
        {"--screenshot", data},
        {"--record", "a.rec", "--replay", notes},
        {"--replay", dir.string() + "/none.rec"},
        {"--replay", data},
        {"--replay", ""},
        {"--csv", "r.csv"},
        {"--autoplay", "--csv", ""},
        {"--record", ""},
        {"--autoplay", "--bot", "pro"},
        {"--autoplay", "--bot", "Expert"},
        {"--autoplay", "--bot"},
        {"--bot", "novice"},
        {"--autoplay", "--start-level", "0"},
        {"--autoplay", "--start-level", "x"},
        {"--start-level", "3"},
        {"--help", "--bogus"},
        {"--version", "--frames"},
        {"--frames", "3", "--frames", "4"},
        {"--headless", "--headless"},
        {"-h", "--help"},
        {"--csv", data + "/progress.db", "--autoplay", "--data-dir", data},
        {"--record", data + "/progress.db-journal", "--data-dir", data},
        {"--screenshot", data + "/rallyshot.log", "--data-dir", data},
    };
    for (const auto& line : bad) {
        std::string shown;
        for (auto& a : line) shown += "[" + a + "] ";
        // Attaches the line to each failure in this pass. The brackets make empty arguments and
        // leading spaces visible: {"--seed", " -1"} shows as [--seed] [ -1].
        SCOPED_TRACE(shown);
        Outcome r = runGame(line, dir);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // One line of error, then the usage text.
        auto nl = r.err.find('\n');
        // Fatal, because the check on the usage text starts at nl + 1, and npos + 1 would wrap to
        // 0.
        ASSERT_NE(nl, std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("rallyshot: ", 0), 0u) << r.err;
        // All that follows the first line break must equal the usage text exactly, so a second
        // line of error fails. That is what the "--bad\nline" case relies on: its line break must
        // not be printed raw.
        EXPECT_EQ(r.err.compare(nl + 1, std::string::npos, game::CommandLine::usage()), 0) << r.err;
    }
}

TEST_F(CommandLineTest, GoodLinesRunAndExitZero) {
    Outcome v = runGame({"--version"}, dir);
    EXPECT_EQ(v.status, 0);
    // Only the start is compared, so a new version number does not break the test.
    EXPECT_EQ(v.out.rfind("rallyshot ", 0), 0u) << v.out;
    Outcome h = runGame({"--help"}, dir);
    EXPECT_EQ(h.status, 0);
    // Help that was asked for goes to standard output, while the same text after an error goes to
    // standard error.
    EXPECT_EQ(h.out, game::CommandLine::usage());
    // The frame limit makes the run end by itself, and the data folder inside the scratch folder
    // keeps it off a real save.
    Outcome play = runGame({"--headless", "--frames", "3", "--seed", "9", "--fixed-dt", "0.02", "--data-dir",
                            (dir / "data").string(), "--verbose"},
                           dir);
    EXPECT_EQ(play.status, 0) << play.err;
}

TEST(CommandLineParse, GoodValuesReadAsWritten) {
    // Parsing alone is tested here, with no process started. The seed is the largest that fits,
    // one below the value refused above, and 0 is accepted for --frames although --levels refuses
    // it.
    auto cl = game::CommandLine::parse({"--headless",      "--autoplay", "--levels",     "3",
                                        "--frames",        "0",          "--seed",       "18446744073709551615",
                                        "--fixed-dt",      ".5",         "--size",       "64x8192",
                                        "--data-dir",      "d",          "--screenshot", "s.png",
                                        "--screenshot-at", "1000000000", "--csv",        "r.csv"});
    // Fatal and first, since the fields of a refused line would prove nothing.
    ASSERT_EQ(cl.error, "");
    EXPECT_TRUE(cl.headless && cl.autoplay && cl.fixedDt && cl.seedGiven);
    EXPECT_EQ(cl.levels, 3);
    EXPECT_EQ(cl.frames, 0);
    EXPECT_EQ(cl.seed, UINT64_MAX);
    EXPECT_FLOAT_EQ(cl.fixedDtValue, 0.5f);
    EXPECT_EQ(cl.width, 64);
    EXPECT_EQ(cl.height, 8192);
    EXPECT_EQ(cl.screenshotAt, 1000000000);
    EXPECT_EQ(cl.dataDir, "d");
    EXPECT_EQ(cl.screenshotPath, "s.png");
    EXPECT_EQ(cl.csvPath, "r.csv");
    EXPECT_EQ(cl.bot, "expert"); // the default
    auto bot = game::CommandLine::parse({"--autoplay", "--bot", "novice", "--start-level", "50"});
    ASSERT_EQ(bot.error, "");
    EXPECT_EQ(bot.bot, "novice");
    EXPECT_EQ(bot.startLevel, 50);
    EXPECT_EQ(game::CommandLine::parse({"--autoplay", "--bot", "pro"}).error,
              "--bot takes one of idle, novice, average, expert, not \"pro\"");
    EXPECT_TRUE(cl.sizeGiven);
    EXPECT_FALSE(cl.fullscreen);
    // Without --size the window may take its remembered size; --fullscreen starts full screen.
    auto remembered = game::CommandLine::parse({"--fullscreen"});
    ASSERT_EQ(remembered.error, "");
    EXPECT_TRUE(remembered.fullscreen);
    EXPECT_FALSE(remembered.sizeGiven);
    // The window's place: remembered, unless --size asks for a size; --fullscreen either way.
    eng::WindowPlacement last;
    // With all three flags on, each result below shows which parts of the remembered place were
    // carried over.
    last.hasSize = last.hasPosition = last.fullscreen = true;
    last.width = 700;
    last.height = 900;
    last.x = 30;
    EXPECT_EQ(game::windowPlacementFor(game::CommandLine::parse({}), last), last);
    // Asking for a size discards the whole remembered place, position and full screen included,
    // leaving a default one. The 800x600 itself is not part of this result.
    EXPECT_EQ(game::windowPlacementFor(game::CommandLine::parse({"--size", "800x600"}), last), eng::WindowPlacement{});
    eng::WindowPlacement full =
        game::windowPlacementFor(game::CommandLine::parse({"--size", "800x600", "--fullscreen"}), last);
    EXPECT_TRUE(full.fullscreen);
    EXPECT_FALSE(full.hasSize);
    // With the remembered full screen off, only the flag can turn it on; the width of 700 shows
    // that the remembered size survives.
    last.fullscreen = false;
    EXPECT_TRUE(game::windowPlacementFor(remembered, last).fullscreen);
    EXPECT_EQ(game::windowPlacementFor(remembered, last).width, 700);
    // --fixed-dt takes its value only when one follows.
    auto plain = game::CommandLine::parse({"--fixed-dt", "--headless"});
    // The next argument is left to be read as a flag of its own and the step falls back to 1/60.
    // --frames has no such default, so "--frames --headless" is an error.
    ASSERT_EQ(plain.error, "");
    EXPECT_TRUE(plain.fixedDt && plain.headless);
    EXPECT_FLOAT_EQ(plain.fixedDtValue, 1.0f / 60.0f);
    // The error names the flag and what it takes.
    EXPECT_EQ(game::CommandLine::parse({"--autoplay", "--levels", "0"}).error,
              "--levels takes a number from 1 to 100000, not \"0\"");
    EXPECT_EQ(game::CommandLine::parse({"--autoplay", "--csv", ""}).error, "--csv needs a file");
    EXPECT_EQ(game::CommandLine::parse({"--data-dir", ""}).error, "--data-dir needs a folder");
    // A value that is absent gets a different message from one that is present but empty, as in
    // the two lines above.
    EXPECT_EQ(game::CommandLine::parse({"--record"}).error, "--record needs a value");
    // A value the user typed is quoted with its control characters made visible.
    EXPECT_EQ(game::CommandLine::parse({"--frames", "1\x1b[2J"}).error,
              "--frames takes a whole number of frames, not \"1\\x1b[2J\"");
}

} // namespace
