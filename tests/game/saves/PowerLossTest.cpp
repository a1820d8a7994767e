// Power cuts, the way SQLite tests itself: the store runs on a simulated disk (an SQLite VFS kept
// in memory) that knows which bytes were synced. At a random moment of a run that makes the
// game's own save calls through SaveData (level saves, prizes, purchases, skin choices, settings,
// restarts with the repair at load) the power goes: every write since the last sync of its file is
// dropped, kept, or torn at a sector boundary. The disk that is left is written to real files and
// opened with the normal VFS.
//
// The truth comes from the driver, not the file: a call counts as committed when the store had
// nothing left unsaved after it, and the driver keeps its own account of what was earned. After the cut the file must pass the integrity check and hold exactly the committed values,
// or those and the batch that was in flight; the coin balance must equal what was earned less the
// price of every item the file holds.
//
//   RALLYSHOT_POWER_CUTS=200 test_game_saves --gtest_filter='PowerLoss.*'   (20 by default)
#include "eng/core/Log.h"
#include "eng/prefs/PrefStore.h"
#include "engine/prefs/Scratch.h"
#include "game/core/PrefKeys.h"
#include "game/core/SaveData.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <vector>

using eng::PrefStore;
using eng::PrefWrite;
using test::ScratchDir;

namespace {

constexpr int kSector = 512;

// ---------------------------------------------------------------------------------------------
// The simulated disk

struct Op {
    bool truncate = false;
    int64_t offset = 0; // or the new size
    std::string bytes;
};

struct Node {
    std::string durable, current;
    bool durableExists = false, exists = false;
    std::vector<Op> unsynced;
};

struct Disk {
    std::map<std::string, Node> files;
    int64_t ops = 0; // writes, syncs, truncations and deletions so far
    int64_t cutAt = -1; // the operation the power dies on (it does not happen)
    bool dead = false;
    int anonymous = 0;

    // Counts an operation; false once the power is gone.
    bool powered() {
        if (dead) return false;
        if (++ops == cutAt) dead = true;
        return !dead;
    }

    // What a disk may hold after the cut: the synced bytes, and any of the unsynced writes in
    // order, each whole, dropped, or with only some of its sectors.
    std::map<std::string, std::optional<std::string>> afterCut(std::mt19937& rng) const {
        std::map<std::string, std::optional<std::string>> out;
        for (auto& [name, n] : files) {
            bool present = n.durableExists;
            if (n.exists != n.durableExists) present = rng() % 2; // a creation or deletion not synced
            if (!present) {
                out[name] = std::nullopt;
                continue;
            }
            std::string bytes = n.durableExists ? n.durable : std::string();
            for (const Op& op : n.unsynced) {
                int choice = static_cast<int>(rng() % 3);
                if (choice == 0) continue; // never reached the platter
                if (op.truncate) {
                    bytes.resize(static_cast<size_t>(op.offset));
                    continue;
                }
                if (bytes.size() < static_cast<size_t>(op.offset) + op.bytes.size())
                    bytes.resize(static_cast<size_t>(op.offset) + op.bytes.size(), '\0');
                for (size_t at = 0; at < op.bytes.size();) {
                    size_t pos = static_cast<size_t>(op.offset) + at;
                    size_t len = std::min(op.bytes.size() - at, kSector - pos % kSector);
                    if (choice == 1 || rng() % 2)
                        std::memcpy(&bytes[pos], op.bytes.data() + at, len); // torn: some sectors
                    at += len;
                }
            }
            out[name] = bytes;
        }
        return out;
    }
};

struct Handle {
    sqlite3_file base;
    Disk* disk;
    Node* node;
    int type;
};

Disk* diskOf(sqlite3_vfs* vfs) { return static_cast<Disk*>(vfs->pAppData); }
Handle* handle(sqlite3_file* f) { return reinterpret_cast<Handle*>(f); }

int fileClose(sqlite3_file*) { return SQLITE_OK; }

int fileRead(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
    Handle* h = handle(f);
    if (h->disk->dead) return SQLITE_IOERR_READ;
    const std::string& data = h->node->current;
    int have = offset >= static_cast<int64_t>(data.size())
                   ? 0
                   : static_cast<int>(std::min<int64_t>(amount, data.size() - offset));
    if (have > 0) std::memcpy(out, data.data() + offset, static_cast<size_t>(have));
    if (have < amount) {
        std::memset(static_cast<char*>(out) + have, 0, static_cast<size_t>(amount - have));
        return SQLITE_IOERR_SHORT_READ;
    }
    return SQLITE_OK;
}

int fileWrite(sqlite3_file* f, const void* in, int amount, sqlite3_int64 offset) {
    Handle* h = handle(f);
    if (!h->disk->powered()) return SQLITE_IOERR_WRITE;
    std::string& data = h->node->current;
    if (data.size() < static_cast<size_t>(offset + amount)) data.resize(static_cast<size_t>(offset + amount), '\0');
    std::memcpy(&data[static_cast<size_t>(offset)], in, static_cast<size_t>(amount));
    h->node->unsynced.push_back(
        {false, offset, std::string(static_cast<const char*>(in), static_cast<size_t>(amount))});
    return SQLITE_OK;
}

int fileTruncate(sqlite3_file* f, sqlite3_int64 size) {
    Handle* h = handle(f);
    if (!h->disk->powered()) return SQLITE_IOERR_TRUNCATE;
    h->node->current.resize(static_cast<size_t>(size));
    h->node->unsynced.push_back({true, size, {}});
    return SQLITE_OK;
}

int fileSync(sqlite3_file* f, int) {
    Handle* h = handle(f);
    if (!h->disk->powered()) return SQLITE_IOERR_FSYNC;
    // The file's bytes and its name in the folder (SQLite's own disk layer syncs the folder of a
    // new journal; the store syncs the folder of a new progress file).
    h->node->durable = h->node->current;
    h->node->durableExists = h->node->exists;
    h->node->unsynced.clear();
    return SQLITE_OK;
}

int fileSize(sqlite3_file* f, sqlite3_int64* size) {
    Handle* h = handle(f);
    if (h->disk->dead) return SQLITE_IOERR_FSTAT;
    *size = static_cast<sqlite3_int64>(h->node->current.size());
    return SQLITE_OK;
}

// One connection in one process: locks always succeed.
int fileLock(sqlite3_file*, int) { return SQLITE_OK; }
int fileUnlock(sqlite3_file*, int) { return SQLITE_OK; }
int fileReserved(sqlite3_file*, int* out) {
    *out = 0;
    return SQLITE_OK;
}
int fileControl(sqlite3_file* f, int op, void* arg) {
    if (op == SQLITE_FCNTL_HAS_MOVED) {
        *static_cast<int*>(arg) = !handle(f)->node->exists;
        return SQLITE_OK;
    }
    return SQLITE_NOTFOUND;
}
int fileSectorSize(sqlite3_file*) { return kSector; }
int fileCharacteristics(sqlite3_file*) { return 0; } // promises nothing: no atomic or ordered writes

const sqlite3_io_methods kMethods = {
    1,          fileClose,    fileRead,    fileWrite,      fileTruncate,        fileSync, fileSize, fileLock,
    fileUnlock, fileReserved, fileControl, fileSectorSize, fileCharacteristics,
};

int vfsOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    Disk* disk = diskOf(vfs);
    if (disk->dead) return SQLITE_CANTOPEN;
    std::string key = name ? name : "temp-" + std::to_string(++disk->anonymous);
    auto it = disk->files.find(key);
    if (it == disk->files.end() || !it->second.exists) {
        if (!(flags & SQLITE_OPEN_CREATE)) return SQLITE_CANTOPEN;
        Node& n = disk->files[key];
        n.exists = true;
        n.current.clear();
        n.unsynced.clear();
        if (!n.durableExists) n.durable.clear();
        it = disk->files.find(key);
    }
    Handle* h = handle(f);
    h->disk = disk;
    h->node = &it->second;
    h->type = flags;
    h->base.pMethods = &kMethods;
    if (outFlags) *outFlags = flags;
    return SQLITE_OK;
}

int vfsDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
    Disk* disk = diskOf(vfs);
    if (!disk->powered()) return SQLITE_IOERR_DELETE;
    auto it = disk->files.find(name);
    if (it == disk->files.end() || !it->second.exists) return SQLITE_IOERR_DELETE_NOENT;
    Node& n = it->second;
    n.exists = false;
    n.current.clear();
    n.unsynced.clear();
    if (syncDir) n.durableExists = false, n.durable.clear();
    return SQLITE_OK;
}

int vfsAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
    Disk* disk = diskOf(vfs);
    if (disk->dead) return SQLITE_IOERR_ACCESS;
    auto it = disk->files.find(name);
    bool exists = it != disk->files.end() && it->second.exists;
    *out = flags == SQLITE_ACCESS_EXISTS ? exists && !it->second.current.empty() : exists;
    return SQLITE_OK;
}

int vfsFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    sqlite3_snprintf(size, out, "%s", name);
    return SQLITE_OK;
}

sqlite3_vfs* realVfs() {
    static sqlite3_vfs* unix = sqlite3_vfs_find(nullptr);
    return unix;
}
int vfsRandomness(sqlite3_vfs*, int n, char* out) { return realVfs()->xRandomness(realVfs(), n, out); }
int vfsSleep(sqlite3_vfs*, int us) { return realVfs()->xSleep(realVfs(), us); }
int vfsCurrentTime(sqlite3_vfs*, double* t) { return realVfs()->xCurrentTime(realVfs(), t); }
int vfsLastError(sqlite3_vfs*, int, char*) { return 0; }

// Makes the simulated disk every connection's default while it lives.
class SimulatedDisk {
public:
    explicit SimulatedDisk(Disk& disk) {
        realVfs();
        vfs_.iVersion = 1;
        vfs_.szOsFile = sizeof(Handle);
        vfs_.mxPathname = 1024;
        vfs_.zName = "power-cut";
        vfs_.pAppData = &disk;
        vfs_.xOpen = vfsOpen;
        vfs_.xDelete = vfsDelete;
        vfs_.xAccess = vfsAccess;
        vfs_.xFullPathname = vfsFullPathname;
        vfs_.xRandomness = vfsRandomness;
        vfs_.xSleep = vfsSleep;
        vfs_.xCurrentTime = vfsCurrentTime;
        vfs_.xGetLastError = vfsLastError;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~SimulatedDisk() {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(realVfs(), 1);
    }

private:
    sqlite3_vfs vfs_{};
};

// ---------------------------------------------------------------------------------------------
// The game's save batches, with their own account of what was committed

using Values = std::map<std::string, int32_t>;

constexpr int32_t kUpgradeBase[2] = {100, 150};
constexpr int32_t kSkinPrice[7] = {0, 250, 500, 800, 1200, 1800, 2500};

// What the file's items cost, as the store charges: upgrade level n costs base * n.
int64_t spentOn(const Values& v) {
    int64_t spent = 0;
    for (int i = 0; i < 2; ++i) {
        auto it = v.find("Upgrade" + std::to_string(i));
        int32_t n = it == v.end() ? 0 : it->second;
        for (int level = 1; level <= n; ++level) spent += int64_t(kUpgradeBase[i]) * level;
    }
    for (int i = 0; i < 7; ++i)
        if (auto it = v.find("Skin" + std::to_string(i)); it != v.end() && it->second >= 1) spent += kSkinPrice[i];
    return spent;
}

struct Account {
    Values values;
    int64_t earned = 0;
};

// Every key the driver's game can write.
const std::vector<std::string>& gameKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k = {"Level",    "Coin",       "ChossedSkin",   "Upgrade0",
                                      "Upgrade1", "SoundState", "VibrationState"};
        for (int i = 0; i < 7; ++i) k.push_back("Skin" + std::to_string(i));
        return k;
    }();
    return keys;
}

// What the store holds in memory (all of it, or this run's writes while the file is unread).
Values inMemory(const PrefStore& store) {
    Values v;
    for (auto& k : gameKeys())
        if (eng::PrefRead r = store.read(k); r.status == eng::PrefStatus::Present) v[k] = r.value;
    return v;
}

struct Outcome {
    Account committed;
    std::optional<Account> inFlight; // the state had the last batch reached the disk
};

// The game's own save calls, one batch each, on the shared store, until the power goes.
struct Player : test::EngineFixture {
    std::vector<eng::GameObject*> roots;

    game::SaveData* startGame() {
        roots = load(R"({"objects": [{"id": "save", "components": [{"type": "SaveData", "_levelsCount": 12,
            "_skinsCount": 7, "_maxUpgrade": [5, 5]}]}]})");
        return game::SaveData::Instance.get();
    }
    void quitGame() {
        for (auto* r : roots) engine.destroy(r);
        frames(1);
    }

    // From a real save (coins, a skin, upgrades), `steps` things the game saves.
    Outcome play(const std::string& file, uint32_t seed, int steps) {
        std::mt19937 rng(seed);
        PrefStore& store = PrefStore::get();
        eng::LogCapture quiet;
        Outcome out;
        Account& a = out.committed;
        store.open(file);
        Values start = {{"Level", 6},       {"Coin", 2400},  {"Skin2", 1},
                        {"ChossedSkin", 2}, {"Upgrade0", 2}, {"SoundState", 1}};
        std::vector<PrefWrite> batch;
        for (auto& [k, v] : start) batch.push_back({k, v});
        if (!store.setMany(batch)) {
            out.inFlight = Account{start, 2400 + kSkinPrice[2] + kUpgradeBase[0] * 3};
            store.close();
            return out;
        }
        a = {start, 2400 + kSkinPrice[2] + kUpgradeBase[0] * 3}; // what that save had earned
        game::SaveData* save = startGame();
        for (int i = 0; i < steps; ++i) {
            int64_t prize = 0;
            int32_t coin = save->GetCoin();
            switch (rng() % 8) {
            case 0: save->SaveLevelFinished(); break; // the path's finish
            case 1:
            case 2: // the finale's prize, or the win bonus
                prize = 50 + rng() % 900;
                save->SaveCoin(static_cast<int32_t>(coin + prize));
                break;
            case 3: { // an upgrade, as the store buys it
                int u = static_cast<int>(rng() % 2);
                std::string key = "Upgrade" + std::to_string(u);
                int32_t n = save->GetUpgradeNum(key), price = kUpgradeBase[u] * (n + 1);
                if (n < 5 && coin >= price) save->SavePurchase(coin - price, key, n + 1);
                else save->SaveLevelFinished();
                break;
            }
            case 4: { // a skin, its coins and the bought flag together
                int k = 1 + static_cast<int>(rng() % 6);
                if (save->GetSkin(k) < 1 && coin >= kSkinPrice[k])
                    save->SavePurchase(coin - kSkinPrice[k], "Skin" + std::to_string(k), 1);
                else save->SaveLevelFinished();
                break;
            }
            case 5: { // wear a bought skin
                int k = static_cast<int>(rng() % 7);
                if (k == 0 || save->GetSkin(k) >= 1) save->SaveValue(game::PrefKeys::CHOSSEDSKIN, k);
                else save->SaveLevelFinished();
                break;
            }
            case 6: save->SaveSettingState(game::PrefKeys::Setting::Sound, static_cast<int32_t>(rng() % 2)); break;
            default: // the game is closed and started again
                quitGame();
                store.close();
                store.open(file);
                save = startGame();
                break;
            }
            if (store.unsaved() == 0 && store.loaded()) {
                a.values = inMemory(store);
                a.earned += prize;
                continue;
            }
            if (store.unsaved() > 0) { // a batch that may or may not have reached the disk
                Account next = a;
                for (auto& [k, v] : inMemory(store)) next.values[k] = v;
                next.earned += prize;
                out.inFlight = next;
            }
            break;
        }
        quitGame();
        store.close();
        return out;
    }
};

struct TrialResult {
    int64_t valuesChecked = 0, lost = 0, inconsistent = 0;
    std::string problem;
};

// The disk after the cut, on real files, read with the normal VFS.
TrialResult check(const std::string& file, const Outcome& o) {
    TrialResult r;
    eng::LogCapture log;
    {
        PrefStore store;
        store.open(file); // rolls back an interrupted transaction from its journal
        if (!store.movedAside().empty()) r.problem = "the file was moved aside: " + log.lines().front().text;
    }
    sqlite3* db = nullptr;
    Values disk;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr);
        if (sqlite3_step(s) != SQLITE_ROW ||
            std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) != "ok")
            r.problem = "integrity check failed";
        sqlite3_finalize(s);
        sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            disk[reinterpret_cast<const char*>(sqlite3_column_text(s, 0))] = sqlite3_column_int(s, 1);
        sqlite3_finalize(s);
    }
    sqlite3_close_v2(db);

    Account withFlight = o.inFlight ? *o.inFlight : o.committed;
    const Account& matched = disk == withFlight.values ? withFlight : o.committed;
    for (auto& [k, v] : o.committed.values) {
        ++r.valuesChecked;
        auto it = disk.find(k);
        bool kept = it != disk.end() &&
                    (it->second == v || (withFlight.values.count(k) && it->second == withFlight.values.at(k)));
        if (!kept) ++r.lost;
    }
    if (disk != o.committed.values && disk != withFlight.values && r.problem.empty())
        r.problem = "the file holds neither the committed values nor those and the batch in flight";
    auto coin = disk.find("Coin");
    if ((coin == disk.end() ? 0 : coin->second) + spentOn(disk) != matched.earned) ++r.inconsistent;
    return r;
}

int trialsWanted() {
    const char* n = std::getenv("RALLYSHOT_POWER_CUTS");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 20;
}

struct PowerLoss : Player, ::testing::Test {};

TEST_F(PowerLoss, NoCommittedValueIsLostAndCoinsAgreeWithItems) {
    const int trials = trialsWanted();
    int64_t checked = 0, lost = 0, inconsistent = 0, cuts = 0, inFlight = 0;
    for (int t = 0; t < trials; ++t) {
        uint32_t seed = 1000 + static_cast<uint32_t>(t);
        ScratchDir dir;
        std::string file = dir / "progress.db";
        const int steps = 40;
        // A run without a cut counts the disk operations, so the cut can fall on any of them.
        int64_t total = 0;
        {
            Disk disk;
            SimulatedDisk sim(disk);
            play(file, seed, steps);
            total = disk.ops;
        }
        std::mt19937 rng(seed * 7919u);
        Disk disk;
        disk.cutAt = 1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(total));
        Outcome o;
        {
            SimulatedDisk sim(disk);
            o = play(file, seed, steps);
        }
        cuts += disk.dead;
        inFlight += o.inFlight.has_value();
        for (auto& [name, bytes] : disk.afterCut(rng))
            if (bytes) test::writeFile(name, *bytes);
        TrialResult r = check(file, o);
        checked += r.valuesChecked;
        lost += r.lost;
        inconsistent += r.inconsistent;
        EXPECT_EQ(r.problem, "") << "seed " << seed << ", cut at operation " << disk.cutAt << " of " << total;
    }
    std::cout << "power-loss trials: " << trials << " run, " << cuts << " cuts (" << inFlight
              << " inside a batch), values checked " << checked << ", values lost " << lost
              << ", inconsistent purchases " << inconsistent << "\n";
    EXPECT_EQ(cuts, trials);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(inconsistent, 0);
}

} // namespace
