#pragma once
// The progress file itself: what a file on disk is (ours, fresh, damaged, unreadable just now),
// moving a damaged one aside, and reading what is still readable out of a damaged one.
// Private to the preference store.
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace eng::preffile {

// Marks the file as ours, so another program's SQLite file is recognised as foreign.
constexpr int32_t kApplicationId = 0x52534850; // "RSHP"
constexpr int32_t kSchemaVersion = 1;
extern const char* const kTableSql;

using Rows = std::vector<std::pair<std::string, int32_t>>;

struct Stmt {
    sqlite3_stmt* s = nullptr;
    ~Stmt() { sqlite3_finalize(s); }
};

enum class Verdict { Ours, Fresh, Damaged, Unreadable };

// Reads what the file at `db` is without writing to it; `reason` says why when it is not usable.
Verdict examine(sqlite3* db, std::string& reason);

// Every row of our table (the file must have passed examine).
Rows readAll(sqlite3* db);

// Opens the file at `path` read-only and, when it is ours, reads every row into `rows`. False when
// it cannot be opened or is not ours (`reason` says why when SQLite could tell).
bool readIfOurs(const std::string& path, Rows& rows, std::string& reason);

// What could be read out of a damaged file of ours: every row whose key is text and whose value
// is a whole number in range, and the names of the rows that were dropped with why. `partial`
// is set when part of the table could not be read at all.
struct Salvage {
    Rows rows;
    std::vector<std::string> dropped; // "Coin (holds the text 'abc')"
    bool partial = false;
};
// Only a file whose header carries our application id is read; anything else salvages nothing.
Salvage salvage(const std::string& path);

// Moves a damaged database (and any journal beside it) to a fresh name next to it, never over
// an existing file. Returns the new path, or an empty text with `error` set.
std::string moveAside(const std::string& path, std::string& error);

bool exec(sqlite3* db, const char* sql);
bool createSchema(sqlite3* db);
std::string lastError(sqlite3* db);
bool exists(const std::string& path);

} // namespace eng::preffile
