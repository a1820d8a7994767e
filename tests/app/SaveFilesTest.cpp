// The real game against hostile save files and folders: it must say what happened in one line,
// keep a damaged file aside, repair values it cannot use, and play on with exit code 0.
#include "eng/core/Log.h"
#include "eng/prefs/PrefStore.h"
#include "engine/prefs/Scratch.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <functional>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using test::filesIn;
using test::readFile;
using test::saveValues;
using test::ScratchDir;
using test::writeFile;

namespace {

const std::string kGame = RS_BINARY_DIR "/app/rallyshot";

struct GameRun {
    int exitCode = -1;
    std::string output; // stdout and stderr together
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream in(output);
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    // Lines about saved progress (the analytics log and crash reports speak for themselves).
    std::vector<std::string> saveLines() const {
        std::vector<std::string> out;
        for (auto& l : lines()) {
            std::string lower = l;
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
            if (lower.find("saved progress") != std::string::npos) out.push_back(l);
        }
        return out;
    }
};

// Runs the game headless for 120 frames on `dataDir`, as `nobody` when asked (root ignores
// permission bits). Killed after a minute.
GameRun playHeadless(const std::string& dataDir, bool unprivileged = false,
                     std::vector<std::string> args = {"--headless", "--frames", "120"}) {
    args.insert(args.begin(), kGame);
    args.push_back("--data-dir");
    args.push_back(dataDir);
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(120);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("RALLYSHOT_COMMIT_JOURNAL");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(kGame.c_str(), argv.data());
        _exit(121);
    }
    close(fds[1]);
    GameRun run;
    char buf[4096];
    pollfd p{fds[0], POLLIN, 0};
    for (int waited = 0; waited < 60000;) {
        int r = poll(&p, 1, 1000);
        if (r == 0) {
            waited += 1000;
            continue;
        }
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        run.output.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 200 && (done = waitpid(pid, &status, WNOHANG)) == 0; ++i) usleep(50000);
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        run.output += "\n(killed: it did not end)";
    }
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) run.exitCode = 128 + WTERMSIG(status);
    return run;
}

std::string foreignSqliteFile(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT); INSERT INTO notes (body) VALUES ('hello');",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return readFile(path);
}

// After the run the store is ours and usable, and the game started play on it (the level it
// shows was read, which stores level 1 on a fresh store).
void expectPlayedOnFreshStore(const std::string& file) {
    eng::LogCapture quiet;
    eng::PrefStore store;
    ASSERT_TRUE(store.open(file));
    EXPECT_TRUE(store.movedAside().empty()) << "the game left an unusable file behind";
    EXPECT_EQ(store.get("Level"), 1) << "the game never read its level: it did not start to play";
    EXPECT_EQ(store.get("Coin"), 0);
}

TEST(SaveFiles, DamagedOrForeignSaveIsMovedAsideAndTheGamePlaysFromDefaults) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> make; // writes the file, returns its bytes
    };
    const Case cases[] = {
        {"garbage bytes",
         [](const std::string& f) {
             std::string bytes;
             for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 7919 + 13) & 0xff);
             writeFile(f, bytes);
             return bytes;
         }},
        {"another program's SQLite file", foreignSqliteFile},
        {"our file cut short",
         [](const std::string& f) {
             {
                 eng::LogCapture quiet;
                 eng::PrefStore store;
                 store.open(f);
                 std::vector<std::string> keys;
                 for (int i = 0; i < 200; ++i) keys.push_back("Skin" + std::to_string(i));
                 std::vector<eng::PrefWrite> writes;
                 for (auto& k : keys) writes.push_back({k, 1});
                 store.setMany(writes);
             }
             std::string bytes = readFile(f).substr(0, 5000);
             writeFile(f, bytes);
             return bytes;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        std::string file = dir / "progress.db";
        std::string original = c.make(file);
        GameRun run = playHeadless(dir.path());
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::vector<std::string> said = run.saveLines();
        ASSERT_EQ(said.size(), 1u) << run.output;
        EXPECT_NE(said[0].find("moved to"), std::string::npos) << said[0];
        std::vector<std::string> aside;
        for (auto& name : filesIn(dir.path()))
            if (name.rfind("progress.db.damaged-", 0) == 0) aside.push_back(name);
        ASSERT_EQ(aside.size(), 1u) << run.output;
        EXPECT_NE(said[0].find(dir / aside[0]), std::string::npos) << "the line names where the file went: " << said[0];
        EXPECT_EQ(readFile(dir / aside[0]), original) << "the damaged file must be kept byte for byte";
        expectPlayedOnFreshStore(file);
    }
}

TEST(SaveFiles, UnwritableOrMissingFolderPlaysAndSaysProgressCannotBeSaved) {
    ScratchDir dir;
    // A read-only folder holding earlier progress: nothing in it may change.
    std::string locked = dir / "locked";
    std::filesystem::create_directory(locked);
    saveValues(locked + "/progress.db", {{"Coin", 42}, {"Level", 1}});
    std::string before = readFile(locked + "/progress.db");
    chmod(locked.c_str(), 0555);
    writeFile(dir / "blocker", "a file where the data folder should be");

    struct Case {
        const char* name;
        std::string dataDir;
        bool unprivileged;
    };
    const Case cases[] = {
        {"read-only folder", locked, true},
        {"folder that cannot be created", dir / "blocker/rallyshot", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameRun run = playHeadless(c.dataDir, c.unprivileged);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::vector<std::string> said = run.saveLines();
        ASSERT_EQ(said.size(), 1u) << run.output;
        EXPECT_NE(said[0].find("will not be saved"), std::string::npos) << said[0];
        EXPECT_NE(said[0].find(c.unprivileged ? locked : dir / "blocker"), std::string::npos)
            << "the line says where: " << said[0];
    }
    EXPECT_EQ(filesIn(locked), std::vector<std::string>{"progress.db"});
    EXPECT_EQ(readFile(locked + "/progress.db"), before);
}

TEST(SaveFiles, MissingFolderIsCreatedQuietlyAndProgressIsSaved) {
    ScratchDir dir;
    std::string nested = dir / "not/there/yet";
    GameRun run = playHeadless(nested);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.saveLines().empty()) << run.output;
    expectPlayedOnFreshStore(nested + "/progress.db");
}

// Values no play can produce are repaired at load, in one write and one line that names each
// value, and the game plays on.
TEST(SaveFiles, OutOfRangeValuesAreRepairedAtLoadInOneLine) {
    ScratchDir dir;
    std::string file = dir / "progress.db";
    saveValues(file, {{"Coin", -50}, {"Level", INT32_MIN}, {"Upgrade0", 99}, {"ChossedSkin", 42}, {"Upgrade1", 2}});
    GameRun run = playHeadless(dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> repairs;
    for (auto& line : run.lines())
        if (line.find("repaired") != std::string::npos || line.find("outside") != std::string::npos)
            repairs.push_back(line);
    ASSERT_EQ(repairs.size(), 1u) << run.output;
    for (const char* part : {"Coin -50 -> 0", "Level -2147483648 -> 1", "Upgrade0 99 -> 5", "ChossedSkin 42 -> 0"})
        EXPECT_NE(repairs[0].find(part), std::string::npos) << repairs[0];
    EXPECT_EQ(test::onDisk(file, "Coin"), 0);
    EXPECT_EQ(test::onDisk(file, "Level"), 1);
    EXPECT_EQ(test::onDisk(file, "Upgrade0"), 5);
    EXPECT_EQ(test::onDisk(file, "ChossedSkin"), 0);
    EXPECT_EQ(test::onDisk(file, "Upgrade1"), 2) << "a value in range is left alone";
}

// A second copy on the same folder stops at once with one line and exit code 3; on a folder of
// its own it plays; a copy killed outright leaves no lock behind.
TEST(SaveFiles, OneGamePerDataFolder) {
    ScratchDir dir, other;
    pid_t first = fork();
    if (first == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        unsetenv("RALLYSHOT_COMMIT_JOURNAL");
        execl(kGame.c_str(), kGame.c_str(), "--headless", "--frames", "100000000", "--data-dir", dir.path().c_str(),
              nullptr);
        _exit(121);
    }
    // The first copy writes its process id into the lock file once it holds the lock.
    std::string lockFile = dir / "rallyshot.lock";
    for (int i = 0; i < 400 && readFile(lockFile) != std::to_string(first) + "\n"; ++i) usleep(25000);
    ASSERT_EQ(readFile(lockFile), std::to_string(first) + "\n");

    GameRun second = playHeadless(dir.path());
    EXPECT_EQ(second.exitCode, 3) << second.output;
    ASSERT_EQ(second.lines().size(), 1u) << second.output;
    EXPECT_NE(second.output.find("in use"), std::string::npos) << second.output;
    EXPECT_NE(second.output.find(dir.path()), std::string::npos) << second.output;
    EXPECT_NE(second.output.find(std::to_string(first)), std::string::npos) << second.output;

    EXPECT_EQ(playHeadless(other.path()).exitCode, 0);

    kill(first, SIGKILL);
    int status = 0;
    waitpid(first, &status, 0);
    GameRun after = playHeadless(dir.path());
    EXPECT_EQ(after.exitCode, 0) << after.output;
    expectPlayedOnFreshStore(dir / "progress.db");
}

// Another program holds the save past the game's wait at open while the bot wins a level: the
// level and the balance shown are defaults, and nothing computed from them is written over the
// saved ones (once, level 10 became 1 and 11,646 coins became 551).
TEST(SaveFiles, ASaveHeldByAnotherProgramIsNeverOverwrittenWithDefaults) {
    ScratchDir dir;
    std::string file = dir / "progress.db";
    saveValues(file, {{"Level", 10}, {"Coin", 11646}, {"Skin2", 1}});
    // Held for the whole run however slow the machine (a sanitizer build plays a level in
    // seconds), and let go once the game has ended.
    test::LockHolder holder(file, true);
    ASSERT_TRUE(holder.ready());
    GameRun run = playHeadless(dir.path(), false, {"--headless", "--autoplay", "--levels", "1", "--seed", "1"});
    EXPECT_NE(run.output.find("level 1: won"), std::string::npos) << "the bot must have won a level:\n" << run.output;
    EXPECT_NE(run.output.find("cannot be read yet"), std::string::npos) << run.output;
    holder.release();
    EXPECT_EQ(test::onDisk(file, "Level"), 10) << run.output;
    EXPECT_EQ(test::onDisk(file, "Coin"), 11646) << run.output;
    EXPECT_EQ(test::onDisk(file, "Skin2"), 1);
}

// A progress file the player may read but not write: its values are played with, and the game
// says progress will not be saved.
TEST(SaveFiles, ReadOnlyProgressFileIsPlayedWith) {
    ScratchDir dir;
    std::string data = dir / "data";
    std::filesystem::create_directory(data);
    chmod(data.c_str(), 0777);
    std::string file = data + "/progress.db";
    saveValues(file, {{"Level", 7}, {"Coin", 1234}});
    chmod(file.c_str(), 0444);
    std::string before = readFile(file);
    GameRun run = playHeadless(data, true);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> said = run.saveLines();
    ASSERT_EQ(said.size(), 1u) << run.output;
    EXPECT_NE(said[0].find("read-only"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("will not be saved"), std::string::npos) << said[0];
    EXPECT_EQ(readFile(file), before);
}

} // namespace

namespace {

// A run in a window ends without the graphics driver's tear-down (the process leaves straight
// after its own files are closed): the save it made is there, its exit code is the run's, and
// the data folder is free for the next run.
TEST(SaveFiles, AWindowRunThatLeavesWithoutTheDriversTearDownKeepsItsSaveAndExitCode) {
    ScratchDir dir;
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* says;
    };
    const Case cases[] = {
        {{"--until-store", "--frames", "600", "--size", "540x960"}, 0, ""},
        // The store never shows in one frame: the run fails, and says so.
        {{"--until-store", "--frames", "1", "--size", "540x960"}, 1, "without showing the store"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[2]);
        const std::string data = dir.path() + "/data" + c.args[2];
        GameRun run = playHeadless(data, false, c.args);
        EXPECT_EQ(run.exitCode, c.code) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        expectPlayedOnFreshStore(data + "/progress.db");
        // The folder lock went with the process: a second run on the folder is not turned away.
        EXPECT_EQ(playHeadless(data).exitCode, 0);
    }
}

} // namespace
