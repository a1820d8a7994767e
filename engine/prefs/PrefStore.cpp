#include "eng/prefs/PrefStore.h"

#include "eng/core/Log.h"
#include "eng/platform/Paths.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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
namespace {

// Marks the file as ours, so another program's SQLite file is recognised as foreign.
constexpr int32_t kApplicationId = 0x52534850; // "RSHP"
constexpr int32_t kSchemaVersion = 1;
constexpr const char* kTableSql =
    "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL "
    "CHECK (value BETWEEN -2147483648 AND 2147483647)) STRICT, WITHOUT ROWID";

struct Stmt {
    sqlite3_stmt* s = nullptr;
    ~Stmt() { sqlite3_finalize(s); }
};

// Whether a failure to read the file says something about the file itself (so it is moved
// aside) rather than about this machine at this moment (busy, an I/O error, no permission),
// when the file is left alone and progress stays in memory for the run. Anything SQLite
// rejects in the file's contents (a damaged page, a header from a newer or foreign format, a
// schema it cannot parse) counts as damage. So does running out of memory: a damaged size
// field makes SQLite ask for more than it may allocate, every time the file is read, while our
// own file is a few pages that never need much. Moving a file aside loses nothing.
bool isDamage(int code) {
    if (code == SQLITE_IOERR_SHORT_READ) return true; // a file cut short
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_READONLY:
    case SQLITE_INTERRUPT:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_NOLFS:
        return false;
    default:
        return true;
    }
}

std::string utcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm {};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Renames without ever replacing an existing file. Returns 0 or an errno value.
int renameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int err = errno;
    if (err != EINVAL && err != ENOSYS) return err;
    // File systems without RENAME_NOREPLACE: a hard link fails when the name is taken.
    if (link(from.c_str(), to.c_str()) != 0) return errno;
    unlink(from.c_str());
    return 0;
}

// Moves a damaged database (and any journal beside it) to a fresh name next to it.
// Returns the new path, or an empty text with `error` set.
std::string moveAside(const std::string& path, std::string& error) {
    std::string base = path + ".damaged-" + utcStamp();
    for (int attempt = 1; attempt < 1000; ++attempt) {
        std::string target = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        int err = renameNoReplace(path, target);
        if (err == EEXIST) continue;
        if (err != 0) {
            error = std::strerror(err);
            return {};
        }
        for (const char* suffix : {"-journal", "-wal", "-shm"}) {
            std::string companion = path + suffix;
            if (exists(companion)) renameNoReplace(companion, target + suffix);
        }
        return target;
    }
    error = "no free name to move it to";
    return {};
}

std::string lastError(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

// Why reading the file failed, in words for the log.
std::string readFailure(sqlite3* db) {
    if ((sqlite3_extended_errcode(db) & 0xff) == SQLITE_NOMEM)
        return "reading it asks for more memory than SQLite may use, as a damaged size field does";
    return lastError(db);
}

enum class Verdict { Ours, Fresh, Damaged, Unreadable };

// Reads what the file at `db` is without writing to it.
Verdict examine(sqlite3* db, std::string& reason) {
    Stmt appId;
    int rc = sqlite3_prepare_v2(db, "PRAGMA application_id", -1, &appId.s, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(appId.s);
    if (rc != SQLITE_ROW) {
        reason = readFailure(db);
        return isDamage(sqlite3_extended_errcode(db)) ? Verdict::Damaged : Verdict::Unreadable;
    }
    int32_t id = sqlite3_column_int(appId.s, 0);

    {
        Stmt check;
        rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check(1)", -1, &check.s, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(check.s);
        if (rc != SQLITE_ROW) {
            reason = readFailure(db);
            return isDamage(sqlite3_extended_errcode(db)) ? Verdict::Damaged : Verdict::Unreadable;
        }
        auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check.s, 0));
        if (!text || std::strcmp(text, "ok") != 0) {
            std::string first = text ? text : "no result";
            for (char& c : first)
                if (c == '\n' || c == '\r') c = ' ';
            reason = "it fails the integrity check (" + first + ")";
            return Verdict::Damaged;
        }
    }

    Stmt objects;
    rc = sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_schema", -1, &objects.s, nullptr);
    if (rc != SQLITE_OK) {
        reason = readFailure(db);
        return isDamage(sqlite3_extended_errcode(db)) ? Verdict::Damaged : Verdict::Unreadable;
    }
    int count = 0;
    bool ourTable = false;
    std::string firstForeign;
    while ((rc = sqlite3_step(objects.s)) == SQLITE_ROW) {
        ++count;
        auto* type = reinterpret_cast<const char*>(sqlite3_column_text(objects.s, 0));
        auto* name = reinterpret_cast<const char*>(sqlite3_column_text(objects.s, 1));
        auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(objects.s, 2));
        if (type && name && sql && std::strcmp(type, "table") == 0 && std::strcmp(name, "prefs") == 0 &&
            std::strcmp(sql, kTableSql) == 0)
            ourTable = true;
        else if (firstForeign.empty())
            firstForeign = std::string(type ? type : "?") + " " + (name ? name : "?");
    }
    if (rc != SQLITE_DONE) {
        reason = readFailure(db);
        return isDamage(sqlite3_extended_errcode(db)) ? Verdict::Damaged : Verdict::Unreadable;
    }
    if (count == 0 && id == 0) return Verdict::Fresh;
    if (id != kApplicationId) {
        reason = "it is not a progress file of this game (application id " + std::to_string(id) +
                 (firstForeign.empty() ? std::string() : ", holds " + firstForeign) + ")";
        return Verdict::Damaged;
    }
    if (!ourTable || count != 1) {
        reason = firstForeign.empty() ? "its progress table is missing"
                                      : "it holds an unexpected schema (" + firstForeign + ")";
        return Verdict::Damaged;
    }
    Stmt version;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version.s, nullptr) == SQLITE_OK &&
        sqlite3_step(version.s) == SQLITE_ROW && sqlite3_column_int(version.s, 0) != kSchemaVersion) {
        reason = "it has schema version " + std::to_string(sqlite3_column_int(version.s, 0)) + ", expected " +
                 std::to_string(kSchemaVersion);
        return Verdict::Damaged;
    }
    return Verdict::Ours;
}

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

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool createSchema(sqlite3* db) {
    std::string sql = std::string("BEGIN IMMEDIATE; ") + kTableSql + "; PRAGMA application_id = " +
                      std::to_string(kApplicationId) + "; PRAGMA user_version = " + std::to_string(kSchemaVersion) +
                      "; COMMIT;";
    if (exec(db, sql.c_str())) return true;
    if (!sqlite3_get_autocommit(db)) exec(db, "ROLLBACK");
    return false;
}

} // namespace

struct PrefStore::Impl {
    sqlite3* db = nullptr;
    sqlite3_stmt* getStmt = nullptr;
    sqlite3_stmt* setStmt = nullptr;
    bool persistent = false;
    bool readErrorReported = false;
    int failAfter = -1;
    std::string path;
    std::string movedAside;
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
    void journal(std::span<const PrefWrite> writes, bool clear) {
        if (journalFd < 0 || !persistent) return;
        journalLine.assign(clear ? "clear" : "set");
        for (const PrefWrite& w : writes) {
            journalLine += ' ';
            appendJournalKey(journalLine, w.key);
            journalLine += '=';
            journalLine += std::to_string(w.value);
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
        sqlite3_finalize(getStmt);
        sqlite3_finalize(setStmt);
        getStmt = setStmt = nullptr;
        if (db) sqlite3_close_v2(db);
        db = nullptr;
        persistent = false;
    }

    bool prepare() {
        return sqlite3_prepare_v3(db, "SELECT value FROM prefs WHERE key = ?1", -1, SQLITE_PREPARE_PERSISTENT,
                                  &getStmt, nullptr) == SQLITE_OK &&
               sqlite3_prepare_v3(db,
                                  "INSERT INTO prefs (key, value) VALUES (?1, ?2) "
                                  "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                                  -1, SQLITE_PREPARE_PERSISTENT, &setStmt, nullptr) == SQLITE_OK;
    }

    void configure() {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    }

    // A fresh in-memory database carrying `rows`.
    void startMemory(const std::vector<std::pair<std::string, int32_t>>& rows = {}) {
        closeDb();
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK ||
            !createSchema(db) || !prepare()) {
            Log::error("Saved progress: cannot even keep values in memory: " + lastError(db));
            closeDb();
            return;
        }
        for (auto& [key, value] : rows) upsert(key, value);
    }

    std::vector<std::pair<std::string, int32_t>> readAll(sqlite3* from) {
        std::vector<std::pair<std::string, int32_t>> rows;
        Stmt all;
        if (!from || sqlite3_prepare_v2(from, "SELECT key, value FROM prefs", -1, &all.s, nullptr) != SQLITE_OK)
            return rows;
        while (sqlite3_step(all.s) == SQLITE_ROW) {
            auto* key = static_cast<const char*>(sqlite3_column_blob(all.s, 0));
            int len = sqlite3_column_bytes(all.s, 0);
            rows.emplace_back(std::string(key ? key : "", static_cast<size_t>(len)),
                              static_cast<int32_t>(sqlite3_column_int64(all.s, 1)));
        }
        return rows;
    }

    int upsert(std::string_view key, int32_t value) {
        sqlite3_bind_text(setStmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_int(setStmt, 2, value);
        int rc = sqlite3_step(setStmt);
        sqlite3_reset(setStmt);
        sqlite3_clear_bindings(setStmt);
        return rc;
    }

    // A write to the file failed: keep what is readable in memory and carry on there.
    void degrade(const std::string& why) {
        auto rows = readAll(db);
        std::string where = path;
        Log::error("Saved progress: cannot write " + where + " (" + why +
                   "); progress from now on cannot be saved, values are kept in memory for this run");
        startMemory(rows);
    }

    bool openFile(const std::string& file);
};

bool PrefStore::Impl::openFile(const std::string& file) {
    path = file;
    movedAside.clear();
    auto cannotSave = [&](const std::string& why, const std::vector<std::pair<std::string, int32_t>>& rows = {}) {
        Log::error("Saved progress cannot be saved this run: " + why + "; values are kept in memory");
        startMemory(rows);
        return false;
    };

    if (file.empty()) return cannotSave("there is no folder to save in (no home folder was found)");
    DirCheck dir = Paths::ensureDir(Paths::parentOf(file));
    if (!dir.writable) {
        // Progress already saved there is still worth showing, so read it if we can.
        std::vector<std::pair<std::string, int32_t>> rows;
        if (exists(file)) {
            sqlite3* ro = nullptr;
            std::string reason;
            if (sqlite3_open_v2(file.c_str(), &ro, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
                examine(ro, reason) == Verdict::Ours)
                rows = readAll(ro);
            sqlite3_close_v2(ro);
        }
        return cannotSave(dir.error, rows);
    }
    if (exists(file) && access(file.c_str(), R_OK | W_OK) != 0)
        return cannotSave("file " + file + " is not writable: " + std::strerror(errno));

    // Values read from a file SQLite may read but not write; they move on to the fresh file.
    std::vector<std::pair<std::string, int32_t>> carried;
    for (int round = 0; round < 2; ++round) {
        closeDb();
        int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) return cannotSave("cannot open " + file + ": " + lastError(db));
        configure();
        std::string reason;
        Verdict verdict = examine(db, reason);
        if (verdict == Verdict::Unreadable) return cannotSave("cannot read " + file + ": " + reason);
        if (verdict != Verdict::Damaged) {
            // A header from a newer file format lets SQLite read the file but never write it
            // (known once the file has been read, as examine did).
            if (sqlite3_db_readonly(db, "main") == 1) {
                if (verdict == Verdict::Ours) carried = readAll(db);
                reason = "SQLite can read it but not write to it (its header asks for a newer file format)";
                verdict = Verdict::Damaged;
            }
        }
        if (verdict == Verdict::Damaged) {
            closeDb();
            std::string error;
            std::string target = moveAside(file, error);
            if (target.empty())
                return cannotSave("the file " + file + " is damaged (" + reason + ") and could not be moved aside (" +
                                  error + ")",
                                  carried);
            movedAside = target;
            Log::error("Saved progress at " + file + " was unusable (" + reason + "); it was moved to " + target +
                       (carried.empty() ? std::string(" and progress starts empty")
                                        : " and its " + std::to_string(carried.size()) + " values were carried over"));
            continue;
        }
        if (!exec(db, "PRAGMA journal_mode = DELETE") || !exec(db, "PRAGMA synchronous = EXTRA"))
            return cannotSave("cannot configure " + file + ": " + lastError(db), carried);
        if (verdict == Verdict::Fresh && !createSchema(db))
            return cannotSave("cannot create the progress table in " + file + ": " + lastError(db), carried);
        if (!prepare()) return cannotSave("cannot prepare statements on " + file + ": " + lastError(db), carried);
        persistent = true;
        if (!carried.empty()) {
            bool ok = exec(db, "BEGIN IMMEDIATE");
            for (auto& [key, value] : carried) ok = ok && upsert(key, value) == SQLITE_DONE;
            if (!ok || !exec(db, "COMMIT")) {
                if (!sqlite3_get_autocommit(db)) exec(db, "ROLLBACK");
                degrade(lastError(db));
                for (auto& [key, value] : carried) upsert(key, value);
                return false;
            }
        }
        return true;
    }
    return cannotSave("the file " + file + " was replaced by an unusable file while it was being opened", carried);
}

PrefStore::PrefStore() : impl_(std::make_unique<Impl>()) { impl_->startMemory(); }

PrefStore::~PrefStore() = default;

PrefStore& PrefStore::get() {
    static PrefStore store;
    return store;
}

bool PrefStore::open(const std::string& path) {
    impl_->readErrorReported = false;
    bool saved = impl_->openFile(path);
    if (saved) impl_->openJournal();
    else impl_->closeJournal();
    return saved;
}

void PrefStore::openInMemory() {
    impl_->closeJournal();
    impl_->path.clear();
    impl_->movedAside.clear();
    impl_->startMemory();
}

void PrefStore::close() { openInMemory(); }

int32_t PrefStore::get(std::string_view key) const {
    Impl& m = *impl_;
    if (!m.getStmt) return 0;
    sqlite3_bind_text(m.getStmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    int rc = sqlite3_step(m.getStmt);
    int32_t value = rc == SQLITE_ROW ? static_cast<int32_t>(sqlite3_column_int64(m.getStmt, 0)) : 0;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE && !m.readErrorReported) {
        m.readErrorReported = true;
        Log::error("Saved progress: cannot read " + (m.path.empty() ? std::string("the store") : m.path) + ": " +
                   lastError(m.db) + "; missing values read as 0");
    }
    sqlite3_reset(m.getStmt);
    sqlite3_clear_bindings(m.getStmt);
    return value;
}

bool PrefStore::has(std::string_view key) const {
    Impl& m = *impl_;
    if (!m.getStmt) return false;
    sqlite3_bind_text(m.getStmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    bool found = sqlite3_step(m.getStmt) == SQLITE_ROW;
    sqlite3_reset(m.getStmt);
    sqlite3_clear_bindings(m.getStmt);
    return found;
}

bool PrefStore::set(std::string_view key, int32_t value) {
    PrefWrite one {key, value};
    return setMany(std::span<const PrefWrite>(&one, 1));
}

bool PrefStore::setMany(std::initializer_list<PrefWrite> writes) {
    return setMany(std::span<const PrefWrite>(writes.begin(), writes.size()));
}

bool PrefStore::setMany(std::span<const PrefWrite> writes) {
    Impl& m = *impl_;
    if (!m.setStmt) return false;
    int failAfter = m.failAfter;
    m.failAfter = -1;

    auto attempt = [&](std::string& why, bool& simulated) {
        simulated = false;
        if (!exec(m.db, "BEGIN IMMEDIATE")) {
            why = lastError(m.db);
            return false;
        }
        int done = 0;
        for (const PrefWrite& w : writes) {
            if (done == failAfter) {
                why = "simulated failure after " + std::to_string(done) + " writes";
                simulated = true;
                break;
            }
            if (m.upsert(w.key, w.value) != SQLITE_DONE) {
                why = lastError(m.db);
                break;
            }
            ++done;
        }
        if (done == static_cast<int>(writes.size()) && exec(m.db, "COMMIT")) {
            m.journal(writes, false);
            return true;
        }
        if (why.empty()) why = lastError(m.db);
        if (!sqlite3_get_autocommit(m.db)) exec(m.db, "ROLLBACK");
        return false;
    };

    std::string why;
    bool simulated = false;
    if (attempt(why, simulated)) return true;
    if (simulated || !m.persistent) {
        Log::error("Saved progress: a batch of " + std::to_string(writes.size()) +
                   " writes was not saved, none of it took effect: " + why);
        return false;
    }
    // The file stopped taking writes (disk full, removed, permissions changed): the run goes on
    // in memory with what was saved so far, and this batch is applied there.
    m.degrade(why);
    return m.setStmt && attempt(why, simulated);
}

bool PrefStore::deleteAll() {
    Impl& m = *impl_;
    if (!m.db) return false;
    if (exec(m.db, "DELETE FROM prefs")) {
        m.journal({}, true);
        return true;
    }
    if (!m.persistent) {
        Log::error("Saved progress: cannot erase the values: " + lastError(m.db));
        return false;
    }
    m.degrade(lastError(m.db));
    return m.db && exec(m.db, "DELETE FROM prefs");
}

bool PrefStore::persistent() const { return impl_->persistent; }
const std::string& PrefStore::path() const { return impl_->path; }
const std::string& PrefStore::movedAside() const { return impl_->movedAside; }
void PrefStore::failNextBatchAfter(int writes) { impl_->failAfter = writes; }

} // namespace eng
