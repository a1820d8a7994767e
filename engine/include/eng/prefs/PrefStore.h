#pragma once
// Saved progress: a map from case-sensitive text keys to 32-bit signed integers, kept in an
// SQLite database file. Every write is committed to disk before the call returns.
//
// A file that is damaged or belongs to something else is moved aside (never overwritten,
// never deleted) and the store starts empty. When nothing can be written where the file
// should live, the store keeps values in memory for this run and says once that progress
// cannot be saved. Values come back exactly as stored; checking their range is the caller's
// job.
//
// Commit journal (crash testing): when the environment variable RALLYSHOT_COMMIT_JOURNAL names
// a file at open(), every transaction committed to disk appends one line to it, then syncs it:
//   set KEY=VALUE KEY=VALUE ...   the batch's writes in order (bytes of a key outside
//                                 A-Z a-z 0-9 _ . - are written as %XX)
//   clear                         deleteAll
// A line is written only after its commit returned, so at any kill the database holds exactly
// the journalled batches, or those and the one that was committed but not yet journalled.
// Without the variable nothing is written and a commit costs one test more.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace eng {

struct PrefWrite {
    std::string_view key;
    int32_t value;
};

class PrefStore {
public:
    PrefStore();
    ~PrefStore();
    PrefStore(const PrefStore&) = delete;
    PrefStore& operator=(const PrefStore&) = delete;

    // The store the game uses, opened by the app on the data folder. Until then (tests,
    // tools) it holds values in memory.
    static PrefStore& get();

    // Opens (or creates) the database at `path`, creating missing folders. Returns true
    // when values will be saved to disk, false when the store fell back to memory.
    // Any previously open file is closed first.
    bool open(const std::string& path);
    // Values in memory only, nothing saved (also the state before open).
    void openInMemory();
    void close();

    int32_t get(std::string_view key) const;   // absent -> 0
    bool has(std::string_view key) const;
    // Each returns false when the write could not be committed (logged).
    bool set(std::string_view key, int32_t value);
    // All writes in one transaction: after a failure none of them is visible.
    bool setMany(std::initializer_list<PrefWrite> writes);
    bool setMany(std::span<const PrefWrite> writes);
    bool deleteAll();

    bool persistent() const;              // values reach the disk
    const std::string& path() const;      // the file asked for in open (empty in memory)
    const std::string& movedAside() const; // where a damaged file went during open, or empty

    // Test hook: the next batch fails after this many of its writes (negative = off).
    void failNextBatchAfter(int writes);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace eng
