// Saved progress against a world that does not cooperate: a file another program holds, a disk
// that fills up and is freed, a file that may only be read, a file with one bad cell.
#include "eng/core/Log.h"
#include "eng/prefs/PrefStore.h"
#include "Scratch.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <sys/resource.h>
#include <thread>

using eng::LogCapture;
using eng::LogLevel;
using eng::PrefStatus;
using eng::PrefStore;
using test::LockHolder;
using test::onDisk;
using test::ScratchDir;

namespace {

void saveProgress(const std::string& file) { test::saveValues(file, {{"Level", 10}, {"Coin", 11646}, {"Skin2", 1}}); }

// Calls retryDue until the store has written everything (or 30 s passed).
bool retryUntilSaved(PrefStore& store) {
    for (int i = 0; i < 600 && (store.unsaved() > 0 || !store.loaded()); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        store.retryDue();
    }
    return store.unsaved() == 0 && store.loaded();
}

struct PrefStoreFaults : ::testing::Test {
    ScratchDir dir;
    std::string file = dir / "progress.db";
};

// A full disk for this process: a file-size limit at the file's present size (SIGXFSZ ignored, so
// a write past it fails instead of ending the process), until lifted.
struct FullDisk {
    std::vector<std::string> keys; // 2,000 skins, a batch that pages past the limit
    std::vector<eng::PrefWrite> batch;
    explicit FullDisk(const std::string& file) {
        signal(SIGXFSZ, SIG_IGN);
        struct stat st {};
        stat(file.c_str(), &st);
        rlimit full{static_cast<rlim_t>(st.st_size), RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &full);
        for (int i = 0; i < 2000; ++i) keys.push_back("Skin" + std::to_string(i));
        for (auto& k : keys) batch.push_back({k, 1});
    }
    static void lift() {
        rlimit freed{RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &freed);
    }
};

// Held past the 2 s the store waits at open: no value is made up, and the saved ones are read
// once the file is free.
TEST_F(PrefStoreFaults, FileBusyAtOpenIsReadLaterAndNeverReadAsZero) {
    saveProgress(file);
    LockHolder holder(file, true);
    ASSERT_TRUE(holder.ready());
    LogCapture log;
    PrefStore store;
    EXPECT_TRUE(store.open(file));
    EXPECT_FALSE(store.loaded());
    EXPECT_EQ(store.read("Level").status, PrefStatus::Unreadable);
    EXPECT_EQ(store.read("Coin").status, PrefStatus::Unreadable);
    EXPECT_FALSE(store.set("ChossedSkin", 2)); // a write of its own is held, and read back
    EXPECT_EQ(store.read("ChossedSkin").value, 2);
    EXPECT_EQ(log.count(LogLevel::Error), 1) << log.lines().back().text;
    holder.release();
    ASSERT_TRUE(retryUntilSaved(store));
    EXPECT_EQ(store.read("Level").value, 10);
    EXPECT_EQ(store.read("Coin").value, 11646);
    EXPECT_EQ(onDisk(file, "ChossedSkin"), 2);
    EXPECT_EQ(onDisk(file, "Level"), 10); // nothing was written over the saved progress
    EXPECT_EQ(onDisk(file, "Coin"), 11646);
    EXPECT_TRUE(log.contains(LogLevel::Info, "saved again"));
}

// A writer holds the file: reads go on from memory, the level saved meanwhile is held and written
// by the timer once the file is free.
TEST_F(PrefStoreFaults, FileBusyDuringAWriteIsRetriedOnTheTimer) {
    saveProgress(file);
    LogCapture log;
    PrefStore store;
    ASSERT_TRUE(store.open(file));
    LockHolder holder(file, false);
    ASSERT_TRUE(holder.ready());
    EXPECT_FALSE(store.set("Level", 11));
    EXPECT_FALSE(store.setMany({{"Coin", 11000}, {"Upgrade0", 3}})); // the next write waits only a glance
    EXPECT_EQ(store.unsaved(), 2u);
    EXPECT_EQ(store.read("Level").value, 11);
    EXPECT_EQ(store.read("Skin2").value, 1);
    EXPECT_EQ(onDisk(file, "Level"), 10); // the file still holds the old level
    holder.release();
    ASSERT_TRUE(retryUntilSaved(store));
    EXPECT_EQ(onDisk(file, "Level"), 11);
    EXPECT_EQ(onDisk(file, "Coin"), 11000);
    EXPECT_EQ(onDisk(file, "Upgrade0"), 3);
    EXPECT_EQ(log.count(LogLevel::Error), 1); // said once, however many retries failed
    EXPECT_TRUE(log.contains(LogLevel::Info, "saved again"));
}

// A full disk: the growing batch is held, and written once the space is back.
TEST_F(PrefStoreFaults, DiskFullThenFreedLosesNothing) {
    std::string problem = test::runInChild(
        [&]() -> std::string {
            LogCapture log;
            PrefStore store;
            if (!store.open(file)) return "not opened";
            store.setMany({{"Level", 4}, {"Coin", 900}});
            FullDisk disk(file);
            if (store.setMany(disk.batch)) return "a batch past the size limit was reported as saved";
            if (store.set("Level", 5)) return "the level after it was reported as saved";
            if (store.get("Skin1999") != 1 || store.get("Level") != 5) return "values lost in memory";
            if (onDisk(file, "Skin0") || onDisk(file, "Level") != 4) return "the file changed while full";
            FullDisk::lift();
            if (!retryUntilSaved(store)) return "still unsaved after the space came back";
            if (onDisk(file, "Skin1999") != 1 || onDisk(file, "Level") != 5) return "the held writes are not on disk";
            if (log.count(LogLevel::Error) != 1 || !log.contains(LogLevel::Info, "saved again"))
                return "expected one error and one 'saved again', got " + std::to_string(log.lines().size()) + " lines";
            return {};
        },
        false);
    EXPECT_EQ(problem, "");
}

// A long outage: the held writes are folded so the queue stays short, and what reaches the file
// once it takes writes again is what they made in order, an erase among them included.
TEST_F(PrefStoreFaults, ALongOutageIsFoldedAndWrittenWithTheSameOutcome) {
    std::string problem = test::runInChild(
        [&]() -> std::string {
            LogCapture quiet;
            PrefStore store;
            if (!store.open(file)) return "not opened";
            store.setMany({{"Level", 4}, {"Coin", 900}});
            FullDisk disk(file);
            if (store.setMany(disk.batch)) return "a batch past the size limit was reported as saved";
            for (int i = 0; i < 100; ++i) store.set("Coin", 1000 + i);
            store.deleteAll();
            for (int i = 0; i < 100; ++i) store.setMany({{"Upgrade0", i}, {"Upgrade1", 2 * i}});
            if (store.unsaved() > 64) return "the held writes were not folded: " + std::to_string(store.unsaved());
            FullDisk::lift();
            // The next write takes the held ones with it, without waiting for the timer's back-off.
            if (!store.set("Upgrade1", 198) || store.unsaved() != 0) return "still unsaved after the space came back";
            if (onDisk(file, "Level") || onDisk(file, "Coin") || onDisk(file, "Skin0"))
                return "a value from before the erase is on disk";
            if (onDisk(file, "Upgrade0") != 99 || onDisk(file, "Upgrade1") != 198)
                return "the last writes are not on disk";
            return {};
        },
        false);
    EXPECT_EQ(problem, "");
}

// Exit while the file is still refused: one more try, then a line that says what is lost.
TEST_F(PrefStoreFaults, CloseSaysWhatCouldNotBeSaved) {
    saveProgress(file);
    LogCapture log;
    PrefStore store;
    ASSERT_TRUE(store.open(file));
    LockHolder holder(file, false); // past the write's wait and the one at close
    ASSERT_TRUE(holder.ready());
    store.set("Level", 12);
    store.close();
    bool named = false;
    for (auto& l : log.lines())
        named |= l.text.find("could not be saved") != std::string::npos && l.text.find("Level=12") != std::string::npos;
    EXPECT_TRUE(named) << log.lines().back().text;
}

TEST_F(PrefStoreFaults, ReadOnlyFileIsPlayedWithAndSaysProgressWillNotBeSaved) {
    std::string open = dir / "open";
    std::filesystem::create_directory(open);
    chmod(open.c_str(), 0777);
    std::string ro = open + "/progress.db";
    saveProgress(ro);
    chmod(ro.c_str(), 0444);
    std::string before = test::readFile(ro);
    std::string problem = test::runUnprivileged([&]() -> std::string {
        LogCapture log;
        PrefStore store;
        if (store.open(ro) || store.persistent()) return "opened for writing";
        if (store.get("Level") != 10 || store.get("Coin") != 11646 || store.get("Skin2") != 1)
            return "the saved values were not read: Level " + std::to_string(store.get("Level"));
        store.set("Coin", 5);
        if (store.get("Coin") != 5) return "a value played with is lost";
        if (log.lines().size() != 1) return "expected one line, got " + std::to_string(log.lines().size());
        const std::string& line = log.lines()[0].text;
        if (line.find("read-only") == std::string::npos || line.find("will not be saved") == std::string::npos ||
            line.find(ro) == std::string::npos)
            return "line: " + line;
        return {};
    });
    EXPECT_EQ(problem, "");
    EXPECT_EQ(test::readFile(ro), before);
}

// Writes a cell SQLite's table would never accept, the way a hand edit or a damaged write does.
void spoil(const std::string& file, const char* update) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    const std::string loose =
        "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) WITHOUT ROWID";
    auto setSchema = [&](const std::string& sql) {
        std::string q = "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = '" + sql +
                        "' WHERE name = 'prefs'; PRAGMA writable_schema = OFF;";
        ASSERT_EQ(sqlite3_exec(db, q.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    };
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_schema WHERE name = 'prefs'", -1, &s, nullptr);
    sqlite3_step(s);
    std::string strict = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    setSchema(loose);
    sqlite3_close(db);
    sqlite3_open(file.c_str(), &db);
    ASSERT_EQ(sqlite3_exec(db, update, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    setSchema(strict);
    sqlite3_close(db);
}

TEST_F(PrefStoreFaults, BadCellsAreDroppedByNameAndEveryValidValueCarriedOver) {
    test::saveValues(file, {{"Level", 7}, {"Coin", 5}, {"Skin2", 1}, {"Upgrade0", 3}, {"Debt", 1}, {"ChossedSkin", 2}});
    spoil(file, "UPDATE prefs SET value = 'abc' WHERE key = 'Coin'; UPDATE prefs SET value = 1099511627776 WHERE key = "
                "'Debt';");
    std::string bytes = test::readFile(file);
    LogCapture log;
    PrefStore store;
    ASSERT_TRUE(store.open(file));
    ASSERT_FALSE(store.movedAside().empty()) << (log.lines().empty() ? "" : log.lines()[0].text);
    EXPECT_EQ(test::readFile(store.movedAside()), bytes);
    ASSERT_EQ(log.lines().size(), 1u);
    const std::string& line = log.lines()[0].text;
    EXPECT_NE(line.find("4 values were carried over"), std::string::npos) << line;
    EXPECT_NE(line.find("Coin (holds the text 'abc')"), std::string::npos) << line;
    EXPECT_NE(line.find("Debt (holds 1099511627776, out of range)"), std::string::npos) << line;
    store.close();
    EXPECT_EQ(onDisk(file, "Level"), 7);
    EXPECT_EQ(onDisk(file, "Skin2"), 1);
    EXPECT_EQ(onDisk(file, "Upgrade0"), 3);
    EXPECT_EQ(onDisk(file, "ChossedSkin"), 2);
    EXPECT_EQ(onDisk(file, "Coin"), std::nullopt);
    EXPECT_EQ(onDisk(file, "Debt"), std::nullopt);
}

} // namespace
