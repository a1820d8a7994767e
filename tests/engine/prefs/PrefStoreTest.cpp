#include "eng/core/Log.h"
#include "eng/prefs/PrefStore.h"
#include "Scratch.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <climits>
#include <csignal>
#include <random>
#include <vector>

using eng::LogCapture;
using eng::LogLevel;
using eng::PrefStore;
using test::filesIn;
using test::readFile;
using test::ScratchDir;
using test::writeFile;

namespace {

class PrefStoreTest : public ::testing::Test {
protected:
    ScratchDir dir;
    std::string file = dir / "progress.db";
};

TEST_F(PrefStoreTest, ValuesSurviveCloseAndReopen) {
    {
        PrefStore store;
        ASSERT_TRUE(store.open(file));
        EXPECT_TRUE(store.persistent());
        EXPECT_TRUE(store.set("Level", 3));
        EXPECT_TRUE(store.set("Coin", INT32_MAX));
        EXPECT_TRUE(store.set("Debt", INT32_MIN));
        EXPECT_TRUE(store.set("Level", 4)); // overwrite
        store.close();
        EXPECT_FALSE(store.persistent());
        EXPECT_FALSE(store.has("Level")); // closed: nothing of the file is visible
    }
    PrefStore again;
    ASSERT_TRUE(again.open(file));
    EXPECT_EQ(again.get("Level"), 4);
    EXPECT_EQ(again.get("Coin"), INT32_MAX);
    EXPECT_EQ(again.get("Debt"), INT32_MIN);
    EXPECT_TRUE(again.movedAside().empty());
}

TEST_F(PrefStoreTest, AbsentKeysReadZeroAndKeysAreCaseSensitive) {
    PrefStore store;
    ASSERT_TRUE(store.open(file));
    EXPECT_EQ(store.get("Coin"), 0);
    EXPECT_FALSE(store.has("Coin"));
    store.set("Coin", 0);
    EXPECT_TRUE(store.has("Coin")); // a stored zero is present, unlike an absent key
    store.set("Coin", 5);
    EXPECT_EQ(store.get("coin"), 0);
    EXPECT_EQ(store.get("COIN"), 0);
    EXPECT_FALSE(store.has("coin"));
    store.set("coin", 7);
    EXPECT_EQ(store.get("Coin"), 5);
    EXPECT_EQ(store.get("coin"), 7);
}

TEST_F(PrefStoreTest, HostileKeysAreJustKeys) {
    const std::vector<std::string> keys = {
        "Coin'; DROP TABLE prefs; --",
        "\"Coin\"",
        "Coin\" OR 1=1 --",
        "a;b;c",
        "?1",
        "%s%n%x",
        "",
        std::string("Co\0in", 5),
        "Skin\xc3\xa9",
        "x') ON CONFLICT DO NOTHING; --",
    };
    {
        PrefStore store;
        ASSERT_TRUE(store.open(file));
        store.set("Coin", 1000);
        for (size_t i = 0; i < keys.size(); ++i) EXPECT_TRUE(store.set(keys[i], static_cast<int32_t>(i + 1)));
    }
    PrefStore store;
    ASSERT_TRUE(store.open(file));
    EXPECT_EQ(store.get("Coin"), 1000);
    EXPECT_FALSE(store.has("Co")); // the embedded NUL is part of the key, not its end
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(store.get(keys[i]), static_cast<int32_t>(i + 1)) << i;
}

TEST_F(PrefStoreTest, DeleteAllErasesEveryKeyDurably) {
    {
        PrefStore store;
        ASSERT_TRUE(store.open(file));
        store.setMany({{"Level", 5}, {"Coin", 40}, {"Skin2", 1}});
        EXPECT_TRUE(store.deleteAll());
        EXPECT_FALSE(store.has("Level"));
        EXPECT_EQ(store.get("Coin"), 0);
        store.set("Level", 1);
    }
    PrefStore store;
    ASSERT_TRUE(store.open(file));
    EXPECT_EQ(store.get("Level"), 1);
    EXPECT_FALSE(store.has("Coin"));
    EXPECT_FALSE(store.has("Skin2"));
}

// A batch the file refuses is all or nothing on disk, stays visible in memory, and is written, in
// order and before the new one, by the next write.
TEST_F(PrefStoreTest, RefusedBatchIsKeptAndWrittenInOrderByTheNextWrite) {
    {
        PrefStore store;
        ASSERT_TRUE(store.open(file));
        store.setMany({{"Coin", 100}, {"Skin3", 0}});
        LogCapture log;
        store.failNextBatchAfter(1); // the coin write goes through, then the batch fails
        EXPECT_FALSE(store.setMany({{"Coin", 10}, {"Skin3", 1}, {"Skin4", 1}}));
        EXPECT_EQ(log.count(LogLevel::Error), 1);
        EXPECT_TRUE(log.contains(LogLevel::Error, "not being saved")) << log.lines().front().text;
        EXPECT_EQ(test::onDisk(file, "Coin"), 100); // none of it reached the file
        EXPECT_EQ(test::onDisk(file, "Skin3"), 0);
        EXPECT_EQ(test::onDisk(file, "Skin4"), std::nullopt);
        EXPECT_EQ(store.get("Coin"), 10); // the game goes on with what it wrote
        EXPECT_EQ(store.get("Skin4"), 1);
        EXPECT_EQ(store.unsaved(), 1u);
        // The hook is spent: the next write commits the held batch, then its own.
        EXPECT_TRUE(store.setMany({{"Coin", 70}, {"Skin5", 1}}));
        EXPECT_EQ(store.unsaved(), 0u);
        EXPECT_TRUE(log.contains(LogLevel::Info, "saved again"));
        EXPECT_EQ(log.count(LogLevel::Error), 1);
    }
    PrefStore store;
    ASSERT_TRUE(store.open(file));
    EXPECT_EQ(store.get("Coin"), 70);
    EXPECT_EQ(store.get("Skin3"), 1);
    EXPECT_EQ(store.get("Skin4"), 1);
    EXPECT_EQ(store.get("Skin5"), 1);
}

// The crash harness learns what was committed from this journal: one line per batch that
// reached the disk, none for a failed batch, for a store that fell back to memory, or when off.
TEST_F(PrefStoreTest, CommitJournalListsExactlyTheCommittedBatches) {
    std::string journal = dir / "commits.log";
    {
        PrefStore quiet; // the variable is read at open: unset, nothing is written
        ASSERT_TRUE(quiet.open(file));
        quiet.set("Level", 9);
    }
    EXPECT_FALSE(std::filesystem::exists(journal));

    setenv("RALLYSHOT_COMMIT_JOURNAL", journal.c_str(), 1);
    {
        LogCapture log;
        PrefStore store;
        ASSERT_TRUE(store.open(file));
        store.set("Level", 2);
        store.setMany({{"Coin", -40}, {"Skin 3=%", 1}});
        store.failNextBatchAfter(1);
        store.setMany({{"Coin", 5}, {"Upgrade0", 2}});
        store.deleteAll();
        store.set("Coin", INT32_MIN);
        PrefStore memoryOnly;
        writeFile(dir / "blocker", "");
        EXPECT_FALSE(memoryOnly.open(dir / "blocker/progress.db"));
        memoryOnly.set("Coin", 77);
    }
    unsetenv("RALLYSHOT_COMMIT_JOURNAL");
    // The refused batch is journalled when its retry commits it, before the erase.
    EXPECT_EQ(readFile(journal), "set Level=2\n"
                                 "set Coin=-40 Skin%203%3D%25=1\n"
                                 "set Coin=5 Upgrade0=2\n"
                                 "clear\n"
                                 "set Coin=-2147483648\n");
}

// A child writes a counter as fast as it can and reports each value after its write returned;
// it is killed at an arbitrary moment. Every reported value must be on disk and the file whole.
TEST_F(PrefStoreTest, KillAtAnyMomentLosesNoCommittedValue) {
    std::mt19937 rng(7);
    for (int round = 0; round < 6; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            PrefStore store;
            if (!store.open(file)) _exit(2);
            int32_t start = store.get("Counter");
            for (int32_t v = start + 1;; ++v) {
                if (!store.setMany({{"Counter", v}, {"Mirror", -v}})) _exit(3);
                if (write(fds[1], &v, sizeof v) != sizeof v) _exit(4);
            }
        }
        close(fds[1]);
        int32_t acknowledged = 0, v = 0;
        int reads = 0, wanted = 5 + static_cast<int>(rng() % 40);
        while (reads < wanted && read(fds[0], &v, sizeof v) == sizeof v) acknowledged = v, ++reads;
        usleep(rng() % 3000);
        kill(pid, SIGKILL);
        while (read(fds[0], &v, sizeof v) == sizeof v) acknowledged = v;
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended on its own, status " << status;

        PrefStore store;
        LogCapture log;
        ASSERT_TRUE(store.open(file));
        EXPECT_TRUE(store.movedAside().empty()) << log.lines().front().text;
        int32_t counter = store.get("Counter");
        EXPECT_GE(counter, acknowledged);
        EXPECT_LE(counter, acknowledged + 1); // at most the write in flight when killed
        EXPECT_EQ(store.get("Mirror"), -counter); // the two writes of a batch never part
    }
}

// Builds a database of our own format with some values, for the damage cases.
std::string ownDatabase(const ScratchDir& dir) {
    std::string path = dir / "own.db";
    PrefStore store;
    store.open(path);
    for (int i = 0; i < 400; ++i) store.set("Key" + std::to_string(i), i);
    store.close();
    std::string bytes = readFile(path);
    std::filesystem::remove(path);
    return bytes;
}

std::string sqliteFile(const ScratchDir& dir, const char* sql) {
    std::string path = dir / "foreign.db";
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::string bytes = readFile(path);
    std::filesystem::remove(path);
    return bytes;
}

TEST_F(PrefStoreTest, UnusableFilesAreMovedAsideWithTheirBytes) {
    std::mt19937 rng(11);
    std::string noise(8192, '\0');
    for (char& c : noise) c = static_cast<char>(rng());
    std::string own = ownDatabase(dir);
    std::string brokenOwn = own;
    // Scribble over the table's pages past the header: still an SQLite file, but broken inside.
    for (size_t i = 4096 + 100; i < brokenOwn.size(); i += 7) brokenOwn[i] = static_cast<char>(rng());
    // A header SQLite refuses with a plain error rather than as damage: a schema format newer
    // than it knows (such a file used to stay in place, and progress was never saved again).
    std::string newerSchema = own;
    newerSchema[47] = 5;

    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"random bytes", noise},
        {"text file", "Level=3\nCoin=250\n"},
        {"another program's schema",
         sqliteFile(dir, "CREATE TABLE scores (player TEXT, points INTEGER); INSERT INTO scores VALUES ('a', 1);")},
        {"a table of our name in another program's file",
         sqliteFile(dir,
                    "CREATE TABLE prefs (key TEXT PRIMARY KEY, value INTEGER); INSERT INTO prefs VALUES ('Coin', 9);")},
        {"our format, damaged pages", brokenOwn},
        {"our format, a schema format SQLite does not know", newerSchema},
        // Found by fuzzing: a damaged size field makes SQLite ask for more memory than it may use.
        {"our format, a size field asking for too much memory",
         readFile(RS_TEST_DATA_DIR "/prefs/oversized-record.db")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(file, c.bytes);
        LogCapture log;
        PrefStore store;
        EXPECT_TRUE(store.open(file));
        ASSERT_FALSE(store.movedAside().empty());
        EXPECT_EQ(readFile(store.movedAside()), c.bytes);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
        EXPECT_EQ(log.lines()[0].text.find('\n'), std::string::npos);
        EXPECT_NE(log.lines()[0].text.find(file), std::string::npos) << log.lines()[0].text;
        EXPECT_NE(log.lines()[0].text.find(store.movedAside()), std::string::npos);
        // The store starts empty on a fresh file and works.
        EXPECT_FALSE(store.has("Coin"));
        EXPECT_FALSE(store.has("Key5"));
        EXPECT_TRUE(store.set("Coin", 1));
        store.close();
        PrefStore again;
        EXPECT_TRUE(again.open(file));
        EXPECT_EQ(again.get("Coin"), 1);
        EXPECT_TRUE(again.movedAside().empty());
        std::filesystem::remove(file);
    }
    // Nothing was overwritten: every damaged file has its own name.
    size_t aside = 0;
    for (auto& name : filesIn(dir.path())) aside += name.find("progress.db.damaged-") == 0;
    EXPECT_EQ(aside, cases.size());
}

TEST_F(PrefStoreTest, FileSqliteMayOnlyReadIsMovedAsideAndItsValuesCarriedOver) {
    // A header asking for a newer file format: SQLite reads the file but refuses every write,
    // so keeping it would lose each value written from then on.
    std::string bytes = ownDatabase(dir);
    bytes[18] = 3;
    writeFile(file, bytes);
    LogCapture log;
    PrefStore store;
    ASSERT_TRUE(store.open(file));
    ASSERT_FALSE(store.movedAside().empty());
    EXPECT_EQ(readFile(store.movedAside()), bytes);
    EXPECT_TRUE(log.contains(LogLevel::Error, "400 values were carried over")) << log.lines().front().text;
    EXPECT_EQ(store.get("Key399"), 399);
    EXPECT_TRUE(store.set("Coin", 70));
    store.close();
    PrefStore again;
    ASSERT_TRUE(again.open(file));
    EXPECT_TRUE(again.movedAside().empty());
    EXPECT_EQ(again.get("Key5"), 5);
    EXPECT_EQ(again.get("Coin"), 70);
}

TEST_F(PrefStoreTest, EmptyFileIsAFreshStore) {
    writeFile(file, "");
    LogCapture log;
    PrefStore store;
    EXPECT_TRUE(store.open(file));
    EXPECT_TRUE(store.movedAside().empty());
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(store.set("Level", 2));
}

TEST_F(PrefStoreTest, FileThatCannotBeCreatedKeepsValuesInMemory) {
    writeFile(dir / "blocker", "a file where a folder should be");
    LogCapture log;
    PrefStore store;
    EXPECT_FALSE(store.open(dir / "blocker/saves/progress.db"));
    EXPECT_FALSE(store.persistent());
    EXPECT_TRUE(store.set("Coin", 12));
    EXPECT_TRUE(store.setMany({{"Coin", 2}, {"Skin1", 1}}));
    EXPECT_EQ(store.get("Coin"), 2);
    EXPECT_EQ(store.get("Skin1"), 1);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].text.find("will not be saved"), std::string::npos);
    EXPECT_NE(log.lines()[0].text.find(dir / "blocker"), std::string::npos) << log.lines()[0].text;
}

TEST_F(PrefStoreTest, ReadOnlyFolderKeepsValuesInMemoryAndShowsSavedOnes) {
    std::string locked = dir / "locked";
    std::filesystem::create_directory(locked);
    {
        PrefStore store;
        ASSERT_TRUE(store.open(locked + "/progress.db"));
        store.set("Coin", 42);
    }
    chmod(locked.c_str(), 0555);
    for (bool withFile : {true, false}) {
        SCOPED_TRACE(withFile ? "saved file present" : "no file yet");
        std::string path = locked + (withFile ? "/progress.db" : "/other.db");
        std::string problem = test::runUnprivileged([&]() -> std::string {
            LogCapture log;
            PrefStore store;
            if (store.open(path) || store.persistent()) return "opened for writing";
            if (store.get("Coin") != (withFile ? 42 : 0))
                return "saved coin reads " + std::to_string(store.get("Coin"));
            store.set("Coin", 50);
            store.set("Level", 2);
            if (store.get("Coin") != 50 || store.get("Level") != 2) return "memory values lost";
            if (log.lines().size() != 1) return "expected one log line, got " + std::to_string(log.lines().size());
            if (log.lines()[0].text.find("will not be saved") == std::string::npos)
                return "log: " + log.lines()[0].text;
            return {};
        });
        EXPECT_EQ(problem, "");
    }
    EXPECT_EQ(filesIn(locked), std::vector<std::string>{"progress.db"});
    PrefStore store;
    ASSERT_TRUE(store.open(locked + "/progress.db"));
    EXPECT_EQ(store.get("Coin"), 42);
}

TEST_F(PrefStoreTest, FolderRemovedWhileRunningIsWrittenAnewWithEveryValue) {
    std::string sub = dir / "sub";
    PrefStore store;
    ASSERT_TRUE(store.open(sub + "/progress.db"));
    store.setMany({{"Coin", 3}, {"Skin1", 1}});
    std::filesystem::remove_all(sub);
    LogCapture log;
    EXPECT_TRUE(store.set("Coin", 4));
    EXPECT_TRUE(store.persistent());
    EXPECT_EQ(log.count(LogLevel::Warning), 1);
    EXPECT_EQ(test::onDisk(sub + "/progress.db", "Coin"), 4);
    EXPECT_EQ(test::onDisk(sub + "/progress.db", "Skin1"), 1); // what was saved before is saved again
}

TEST(PrefStoreShared, WorksInMemoryBeforeOpen) {
    PrefStore& store = PrefStore::get();
    EXPECT_FALSE(store.persistent());
    store.set("SharedKey", 9);
    EXPECT_EQ(PrefStore::get().get("SharedKey"), 9);
    store.deleteAll();
}

} // namespace
