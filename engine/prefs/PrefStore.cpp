#include "eng/prefs/PrefStore.h"

#include "eng/core/Log.h"
#include "eng/platform/Paths.h"

#include "engine/prefs/PrefFile.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <ctime>
#include <deque>
#include <map>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

// Durability: the database runs with a rollback journal in DELETE mode and synchronous=EXTRA
// (FULL plus a sync of the folder after the journal is removed). A commit returns only after
// the data, the journal's removal and the folder entry are on disk, so neither a killed
// process nor a power cut can take back a committed value, and an interrupted transaction is
// rolled back from its journal on the next open. We chose this over WAL because the file is
// then a single file at rest (moving a damaged one aside is one rename, nothing to keep in
// step), no shared-memory file is needed, and the game writes only a few times per level, so
// the extra syncs cost nothing the player can notice.

namespace eng {
using namespace preffile;
namespace {

constexpr const char* kJournalVariable = "RALLYSHOT_COMMIT_JOURNAL";

void appendJournalKey(std::string& line, std::string_view key) {
    static const char* hex = "0123456789ABCDEF";
    for (char ch : key) {
        auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
            c == '-') {
            line += ch;
        } else {
            line += '%';
            line += hex[c >> 4];
            line += hex[c & 15];
        }
    }
}

using Clock = std::chrono::steady_clock;

// How long a write waits for a busy file: the first time as long as a player will not notice in
// a menu; once writes are failing, a glance, so retries never stall the frame loop.
constexpr int kBusyWaitMs = 2000;
constexpr int kRetryWaitMs = 50;
constexpr double kFirstBackoff = 0.5, kMaxBackoff = 16.0; // seconds between timer retries
// Writes held for retry are folded into one batch past this many, so a long outage costs a few
// kilobytes at most.
constexpr size_t kFoldAt = 64;

struct Batch {
    bool clear = false;
    Rows writes;
};

enum class Mode {
    Memory, // nothing is saved, by choice or because no file can be made
    ReadOnly, // the values of a file we may read but not write; nothing is saved
    Disk, // saved to the file
};

std::string describe(const Batch& b) {
    if (b.clear) return "erase all";
    std::string out;
    for (auto& [key, value] : b.writes) out += (out.empty() ? "" : ", ") + key + "=" + std::to_string(value);
    return out;
}

} // namespace

struct PrefStore::Impl {
    Mode mode = Mode::Memory;
    bool loaded = true; // `known` holds every value of the file
    std::map<std::string, int32_t, std::less<>> known;
    std::deque<Batch> queue; // applied to `known`, not yet in the file

    sqlite3* db = nullptr;
    sqlite3_stmt* setStmt = nullptr;
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;
    std::string movedAside;
    std::string failure; // why the last write or read of the file failed
    bool failing = false; // the log was told that progress is not being saved
    Clock::time_point nextRetry{};
    double backoff = 0;
    int failAfter = -1;
    int journalFd = -1;
    std::string journalLine;

    ~Impl() {
        closeDb();
        closeJournal();
    }

    void closeJournal() {
        if (journalFd >= 0) ::close(journalFd);
        journalFd = -1;
    }

    void openJournal() {
        closeJournal();
        const char* file = std::getenv(kJournalVariable);
        if (!file || !*file) return;
        journalFd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (journalFd < 0)
            Log::error(std::string("Saved progress: cannot open the commit journal ") + file + " (" + kJournalVariable +
                       "): " + std::strerror(errno));
    }

    // After a commit to disk: one line for the batch, synced before the caller goes on.
    void journal(const Batch& b) {
        if (journalFd < 0) return;
        journalLine.assign(b.clear ? "clear" : "set");
        for (auto& [key, value] : b.writes) {
            journalLine += ' ';
            appendJournalKey(journalLine, key);
            journalLine += '=';
            journalLine += std::to_string(value);
        }
        journalLine += '\n';
        if (::write(journalFd, journalLine.data(), journalLine.size()) != static_cast<ssize_t>(journalLine.size()) ||
            ::fsync(journalFd) != 0) {
            Log::error(std::string("Saved progress: cannot append to the commit journal: ") + std::strerror(errno) +
                       "; it is closed");
            closeJournal();
        }
    }

    void closeDb() {
        sqlite3_finalize(setStmt);
        setStmt = nullptr;
        if (db) sqlite3_close_v2(db);
        db = nullptr;
    }

    void reset() {
        closeDb();
        mode = Mode::Memory;
        loaded = true;
        known.clear();
        queue.clear();
        path.clear();
        movedAside.clear();
        failure.clear();
        failing = false;
        backoff = 0;
    }

    static void apply(std::map<std::string, int32_t, std::less<>>& into, const Batch& b) {
        if (b.clear) into.clear();
        for (auto& [key, value] : b.writes) into[key] = value;
    }

    int upsert(std::string_view key, int32_t value) {
        sqlite3_bind_text(setStmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_int(setStmt, 2, value);
        int rc = sqlite3_step(setStmt);
        sqlite3_reset(setStmt);
        sqlite3_clear_bindings(setStmt);
        return rc;
    }

    // Mode Memory / ReadOnly with the values given, and one line saying so.
    bool cannotSave(Mode m, const std::string& why, const Rows& rows = {}) {
        closeDb();
        mode = m;
        loaded = true;
        for (auto& [key, value] : rows) known[key] = value;
        for (const Batch& b : queue) apply(known, b);
        queue.clear();
        if (m == Mode::ReadOnly)
            Log::error("Saved progress: " + why + "; its " + std::to_string(rows.size()) +
                       " values are played with in memory, and progress will not be saved this run");
        else Log::error("Saved progress: " + why + "; progress will not be saved this run, values are kept in memory");
        return false;
    }

    enum class Attach { Ready, Later, NoSave };
    Attach attach(int waitMs);
    bool load(int waitMs);
    bool commit(const Batch& b, std::string& why);
    bool flush(int waitMs);
    void failed(const std::string& why);
    void fold();
};

// Opens and checks the file at `path`; on success the statements are ready. A file that is
// busy or cannot be read now gives Later (the caller retries); one we may never write, NoSave.
PrefStore::Impl::Attach PrefStore::Impl::attach(int waitMs) {
    const std::string& file = path;
    if (file.empty())
        return cannotSave(Mode::Memory, "there is no folder to save in (no home folder was found)"), Attach::NoSave;
    DirCheck dir = Paths::ensureDir(Paths::parentOf(file));
    if (!dir.writable) {
        // Progress already saved there is still worth showing, so read it if we can.
        Rows rows;
        std::string reason;
        if (exists(file)) readIfOurs(file, rows, reason);
        cannotSave(rows.empty() ? Mode::Memory : Mode::ReadOnly,
                   rows.empty() ? dir.error : dir.error + " (" + file + ")", rows);
        return Attach::NoSave;
    }
    if (exists(file) && access(file.c_str(), W_OK) != 0) {
        std::string why = "the file " + file + " is read-only (" + std::strerror(errno) + ")";
        Rows rows;
        std::string reason;
        if (access(file.c_str(), R_OK) == 0 && readIfOurs(file, rows, reason)) cannotSave(Mode::ReadOnly, why, rows);
        else
            cannotSave(Mode::Memory,
                       why + (reason.empty() ? std::string(" and cannot be read") : " and unusable: " + reason));
        return Attach::NoSave;
    }

    // Values read from a damaged or write-refusing file; they move on to the fresh file.
    Rows carried;
    for (int round = 0; round < 2; ++round) {
        closeDb();
        bool created = !exists(file);
        int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) {
            failure = "cannot open " + file + ": " + lastError(db);
            closeDb();
            return Attach::Later;
        }
        sqlite3_busy_timeout(db, waitMs);
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        std::string reason;
        Verdict verdict = examine(db, reason);
        if (verdict == Verdict::Unreadable) {
            failure = "cannot read " + file + ": " + reason;
            closeDb();
            return Attach::Later;
        }
        std::string dropped;
        if (verdict == Verdict::Damaged) {
            Salvage saved = salvage(file);
            carried = std::move(saved.rows);
            for (auto& d : saved.dropped) dropped += (dropped.empty() ? "" : ", ") + d;
            if (!dropped.empty()) dropped = "; dropped: " + dropped;
            if (saved.partial) dropped += "; part of its table could not be read";
        } else if (sqlite3_db_readonly(db, "main") == 1) {
            // A header from a newer file format lets SQLite read the file but never write it
            // (known once the file has been read, as examine did).
            if (verdict == Verdict::Ours) carried = readAll(db);
            reason = "SQLite can read it but not write to it (its header asks for a newer file format)";
            verdict = Verdict::Damaged;
        }
        if (verdict == Verdict::Damaged) {
            closeDb();
            std::string error;
            std::string target = moveAside(file, error);
            if (target.empty()) {
                cannotSave(carried.empty() ? Mode::Memory : Mode::ReadOnly,
                           "the file " + file + " is damaged (" + reason + ") and could not be moved aside (" + error +
                               ")",
                           carried);
                return Attach::NoSave;
            }
            movedAside = target;
            Log::error("Saved progress at " + file + " was unusable (" + reason + "); it was moved to " + target +
                       (carried.empty() ? std::string(" and progress starts empty")
                                        : " and its " + std::to_string(carried.size()) + " values were carried over") +
                       dropped);
            continue;
        }
        if (!exec(db, "PRAGMA journal_mode = DELETE") || !exec(db, "PRAGMA synchronous = EXTRA") ||
            (verdict == Verdict::Fresh && !createSchema(db)) ||
            sqlite3_prepare_v3(db,
                               "INSERT INTO prefs (key, value) VALUES (?1, ?2) "
                               "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                               -1, SQLITE_PREPARE_PERSISTENT, &setStmt, nullptr) != SQLITE_OK) {
            failure = "cannot prepare " + file + ": " + lastError(db);
            closeDb();
            return Attach::Later;
        }
        if (created) {
            // The new file's name must survive a power cut as its contents do.
            int fd = ::open(Paths::parentOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0) ::fsync(fd), ::close(fd);
        }
        struct stat st {};
        if (stat(file.c_str(), &st) == 0) device = st.st_dev, inode = st.st_ino;
        if (!carried.empty()) {
            Batch b;
            b.writes = std::move(carried);
            queue.push_front(std::move(b)); // before anything written this run
        }
        return Attach::Ready;
    }
    cannotSave(Mode::Memory, "the file " + file + " was replaced by an unusable file while it was being opened",
               carried);
    return Attach::NoSave;
}

// Reads the file into `known`, with this run's unsaved writes over it.
bool PrefStore::Impl::load(int waitMs) {
    if (!db && attach(waitMs) != Attach::Ready) return false;
    if (loaded) return true;
    std::map<std::string, int32_t, std::less<>> values;
    for (auto& [key, value] : readAll(db)) values[key] = value;
    for (const Batch& b : queue) apply(values, b);
    known = std::move(values);
    loaded = true;
    if (failing && queue.empty()) {
        Log::info("Saved progress: " + path + " could be read after all; progress is saved again");
        failing = false;
        backoff = 0;
    }
    return true;
}

bool PrefStore::Impl::commit(const Batch& b, std::string& why) {
    int failAt = failAfter;
    failAfter = -1;
    if (!exec(db, "BEGIN IMMEDIATE")) {
        why = lastError(db);
        return false;
    }
    bool ok = !b.clear || exec(db, "DELETE FROM prefs");
    int done = 0;
    for (auto& [key, value] : b.writes) {
        if (!ok) break;
        if (done == failAt) {
            why = "simulated failure after " + std::to_string(done) + " writes";
            ok = false;
            break;
        }
        ok = upsert(key, value) == SQLITE_DONE;
        ++done;
    }
    if (ok && exec(db, "COMMIT")) return true;
    if (why.empty()) why = lastError(db);
    if (!sqlite3_get_autocommit(db)) exec(db, "ROLLBACK");
    return false;
}

void PrefStore::Impl::failed(const std::string& why) {
    failure = why;
    backoff = backoff <= 0 ? kFirstBackoff : std::min(kMaxBackoff, backoff * 2);
    nextRetry = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(backoff));
    if (failing) return;
    failing = true;
    Log::error("Saved progress: cannot write " + path + " (" + why +
               "); progress is not being saved for now, the game keeps it and tries again");
}

// Folds the held writes into one batch with the same outcome.
void PrefStore::Impl::fold() {
    Batch all;
    std::map<std::string, int32_t, std::less<>> values;
    for (const Batch& b : queue) {
        all.clear |= b.clear;
        apply(values, b);
    }
    all.writes.assign(values.begin(), values.end());
    queue.clear();
    queue.push_back(std::move(all));
}

// Writes the held batches in order. False when some are still held.
bool PrefStore::Impl::flush(int waitMs) {
    if (mode != Mode::Disk) return true;
    if (!load(waitMs)) {
        if (mode == Mode::Disk) failed(failure);
        return mode != Mode::Disk;
    }
    if (queue.empty()) return true;
    // The file was removed or replaced while the game ran: it is written anew with every value.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || st.st_dev != device || st.st_ino != inode) {
        Log::warning("Saved progress: " + path +
                     " was removed or replaced while the game ran; it is written anew with "
                     "all " +
                     std::to_string(known.size()) + " values");
        closeDb();
        Batch all;
        all.clear = true;
        all.writes.assign(known.begin(), known.end());
        queue.clear();
        queue.push_back(std::move(all));
        Attach a = attach(waitMs);
        if (a != Attach::Ready) {
            if (mode == Mode::Disk) failed(failure.empty() ? path + " is gone" : failure);
            return mode != Mode::Disk;
        }
    }
    sqlite3_busy_timeout(db, waitMs);
    size_t written = 0;
    while (!queue.empty()) {
        std::string why;
        if (!commit(queue.front(), why)) {
            failed(why);
            return false;
        }
        journal(queue.front());
        queue.pop_front();
        ++written;
    }
    if (failing)
        Log::info("Saved progress: saved again to " + path + " (" + std::to_string(written) + " held writes written)");
    failing = false;
    backoff = 0;
    failure.clear();
    return true;
}

PrefStore::PrefStore() : impl_(std::make_unique<Impl>()) {}

PrefStore::~PrefStore() { close(); }

PrefStore& PrefStore::get() {
    static PrefStore store;
    return store;
}

bool PrefStore::open(const std::string& path) {
    close();
    Impl& m = *impl_;
    m.path = path;
    m.mode = Mode::Disk;
    m.loaded = false;
    Impl::Attach a = m.attach(kBusyWaitMs);
    if (a == Impl::Attach::NoSave) {
        m.closeJournal();
        return false;
    }
    m.openJournal();
    if (a == Impl::Attach::Later) {
        Log::error("Saved progress: " + m.failure +
                   "; progress is not being saved for now, the values are read as soon as the file can be read "
                   "and nothing is derived from them until then");
        m.failing = true;
        m.failed(m.failure);
        return true;
    }
    m.load(kBusyWaitMs);
    if (!m.queue.empty()) m.flush(kBusyWaitMs); // values carried over from a damaged file
    return true;
}

void PrefStore::openInMemory() { close(); }

void PrefStore::close() {
    Impl& m = *impl_;
    if (m.mode == Mode::Disk && !m.queue.empty() && !m.flush(kBusyWaitMs)) {
        std::string what;
        for (const Batch& b : m.queue) what += (what.empty() ? "" : "; ") + describe(b);
        Log::error("Saved progress: " + std::to_string(m.queue.size()) + " writes could not be saved to " + m.path +
                   " (" + m.failure + "), they are lost: " + what);
    }
    m.closeJournal();
    m.reset();
}

PrefRead PrefStore::read(std::string_view key) const {
    Impl& m = *impl_;
    if (!m.loaded && Clock::now() >= m.nextRetry && !m.load(kRetryWaitMs) && m.mode == Mode::Disk) m.failed(m.failure);
    auto it = m.known.find(key);
    if (it != m.known.end()) return {PrefStatus::Present, it->second};
    return {m.loaded ? PrefStatus::Absent : PrefStatus::Unreadable, 0};
}

int32_t PrefStore::get(std::string_view key) const { return read(key).value; }

bool PrefStore::has(std::string_view key) const { return read(key).status == PrefStatus::Present; }

bool PrefStore::set(std::string_view key, int32_t value) {
    PrefWrite one{key, value};
    return setMany(std::span<const PrefWrite>(&one, 1));
}

bool PrefStore::setMany(std::initializer_list<PrefWrite> writes) {
    return setMany(std::span<const PrefWrite>(writes.begin(), writes.size()));
}

bool PrefStore::setMany(std::span<const PrefWrite> writes) {
    Impl& m = *impl_;
    Batch b;
    for (const PrefWrite& w : writes) b.writes.emplace_back(std::string(w.key), w.value);
    Impl::apply(m.known, b);
    if (m.mode != Mode::Disk) return true;
    m.queue.push_back(std::move(b));
    if (m.queue.size() > kFoldAt) m.fold();
    return m.flush(m.failing ? kRetryWaitMs : kBusyWaitMs);
}

bool PrefStore::deleteAll() {
    Impl& m = *impl_;
    Batch b;
    b.clear = true;
    Impl::apply(m.known, b);
    if (m.mode != Mode::Disk) return true;
    m.loaded = true; // nothing of the file matters any more
    m.queue.push_back(std::move(b));
    return m.flush(m.failing ? kRetryWaitMs : kBusyWaitMs);
}

void PrefStore::retryDue() {
    Impl& m = *impl_;
    if (m.mode != Mode::Disk || (m.queue.empty() && m.loaded) || Clock::now() < m.nextRetry) return;
    m.flush(kRetryWaitMs);
}

size_t PrefStore::unsaved() const { return impl_->queue.size(); }
bool PrefStore::loaded() const { return impl_->loaded; }
bool PrefStore::persistent() const { return impl_->mode == Mode::Disk; }
const std::string& PrefStore::path() const { return impl_->path; }
const std::string& PrefStore::movedAside() const { return impl_->movedAside; }
void PrefStore::failNextBatchAfter(int writes) { impl_->failAfter = writes; }

} // namespace eng
