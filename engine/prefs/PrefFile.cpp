#include "engine/prefs/PrefFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace eng::preffile {

const char* const kTableSql = "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL "
                              "CHECK (value BETWEEN -2147483648 AND 2147483647)) STRICT, WITHOUT ROWID";

// Whether a failure to read the file says something about the file itself (so it is moved
// aside) rather than about this machine at this moment (busy, an I/O error, no permission),
// when the file is left alone and progress stays in memory for the run. Anything SQLite
// rejects in the file's contents (a damaged page, a header from a newer or foreign format, a
// schema it cannot parse) counts as damage. So does running out of memory: a damaged size
// field makes SQLite ask for more than it may allocate, every time the file is read, while our
// own file is a few pages that never need much. Moving a file aside loses nothing.
static bool isDamage(int code) {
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
    case SQLITE_NOLFS: return false;
    default: return true;
    }
}

static std::string utcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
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
static int renameNoReplace(const std::string& from, const std::string& to) {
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
static std::string readFailure(sqlite3* db) {
    if ((sqlite3_extended_errcode(db) & 0xff) == SQLITE_NOMEM)
        return "reading it asks for more memory than SQLite may use, as a damaged size field does";
    return lastError(db);
}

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
        else if (firstForeign.empty()) firstForeign = std::string(type ? type : "?") + " " + (name ? name : "?");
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

Rows readAll(sqlite3* db) {
    Rows rows;
    Stmt all;
    if (!db || sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &all.s, nullptr) != SQLITE_OK) return rows;
    while (sqlite3_step(all.s) == SQLITE_ROW) {
        auto* key = static_cast<const char*>(sqlite3_column_blob(all.s, 0));
        int len = sqlite3_column_bytes(all.s, 0);
        rows.emplace_back(std::string(key ? key : "", static_cast<size_t>(len)),
                          static_cast<int32_t>(sqlite3_column_int64(all.s, 1)));
    }
    return rows;
}

bool readIfOurs(const std::string& path, Rows& rows, std::string& reason) {
    sqlite3* db = nullptr;
    bool ours = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
                examine(db, reason) == Verdict::Ours;
    if (ours) rows = readAll(db);
    sqlite3_close_v2(db);
    return ours;
}

// The application id sits in the file's header at byte 68, big-endian; it is read from the
// bytes, since a damaged file may not let SQLite read it.
static bool headerIsOurs(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char header[72] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return false;
    uint32_t id =
        (uint32_t(header[68]) << 24) | (uint32_t(header[69]) << 16) | (uint32_t(header[70]) << 8) | header[71];
    return static_cast<int32_t>(id) == kApplicationId;
}

static std::string quoted(const unsigned char* text, int len) {
    std::string out = "'";
    for (int i = 0; i < len && i < 24; ++i) out += (text[i] >= 32 && text[i] < 127) ? static_cast<char>(text[i]) : '?';
    return out + (len > 24 ? "...'" : "'");
}

Salvage salvage(const std::string& path) {
    Salvage out;
    if (!headerIsOurs(path)) return out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        out.partial = true;
        return out;
    }
    std::vector<std::string> seen;
    auto known = [&](const std::string& key) { return std::find(seen.begin(), seen.end(), key) != seen.end(); };
    // From both ends of the table: a damaged page in the middle stops a scan, not the other.
    for (const char* sql :
         {"SELECT key, value FROM prefs ORDER BY key ASC", "SELECT key, value FROM prefs ORDER BY key DESC"}) {
        Stmt rows;
        if (sqlite3_prepare_v2(db, sql, -1, &rows.s, nullptr) != SQLITE_OK) {
            out.partial = true;
            break;
        }
        int rc;
        while ((rc = sqlite3_step(rows.s)) == SQLITE_ROW) {
            std::string key;
            int keyType = sqlite3_column_type(rows.s, 0);
            if (keyType == SQLITE_TEXT || keyType == SQLITE_BLOB) {
                auto* k = static_cast<const char*>(sqlite3_column_blob(rows.s, 0));
                key.assign(k ? k : "", static_cast<size_t>(sqlite3_column_bytes(rows.s, 0)));
            }
            if (known(key)) continue;
            seen.push_back(key);
            std::string why;
            int type = sqlite3_column_type(rows.s, 1);
            sqlite3_int64 value = sqlite3_column_int64(rows.s, 1);
            if (keyType != SQLITE_TEXT) why = "its key is not text";
            else if (type == SQLITE_TEXT)
                why = "holds the text " + quoted(sqlite3_column_text(rows.s, 1), sqlite3_column_bytes(rows.s, 1));
            else if (type == SQLITE_FLOAT)
                why = "holds the fraction " + std::to_string(sqlite3_column_double(rows.s, 1));
            else if (type == SQLITE_NULL) why = "holds no value";
            else if (type == SQLITE_BLOB) why = "holds raw bytes";
            else if (value < INT32_MIN || value > INT32_MAX) why = "holds " + std::to_string(value) + ", out of range";
            if (why.empty()) out.rows.emplace_back(key, static_cast<int32_t>(value));
            else out.dropped.push_back((keyType == SQLITE_TEXT ? key : std::string("a row")) + " (" + why + ")");
        }
        if (rc != SQLITE_DONE) out.partial = true;
    }
    sqlite3_close_v2(db);
    return out;
}

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool createSchema(sqlite3* db) {
    std::string sql = std::string("BEGIN IMMEDIATE; ") + kTableSql +
                      "; PRAGMA application_id = " + std::to_string(kApplicationId) +
                      "; PRAGMA user_version = " + std::to_string(kSchemaVersion) + "; COMMIT;";
    if (exec(db, sql.c_str())) return true;
    if (!sqlite3_get_autocommit(db)) exec(db, "ROLLBACK");
    return false;
}

} // namespace eng::preffile
