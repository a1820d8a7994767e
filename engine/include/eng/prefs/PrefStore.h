#pragma once
// Saved progress: a map from case-sensitive text keys to 32-bit signed integers, kept in an
// SQLite database file. Every write is committed to disk before the call returns.
//
// The file is read whole when it is opened and the values are served from memory from then on,
// so the game never reads a stale or half-read value; every write goes to memory at once and is
// committed to the file in order. A write the file refuses (busy, disk full, removed) is kept
// and retried, in order, at the next write and on a timer with back-off (call retryDue each
// frame); the log says once that progress is not being saved and once that it is saved again.
// A file that cannot be read at open (held by another program past the busy timeout) is read
// again later; until then a read of a value not written this run is an error, never a 0.
//
// A file that is damaged or belongs to something else is moved aside (never overwritten,
// never deleted); every readable, valid value of a damaged file of ours is carried over into
// the new one and the dropped ones are named. When nothing can be written where the file
// should live, or the file is read-only, the store plays with the values it could read, in
// memory, and says once that progress will not be saved. Values come back exactly as stored;
// checking their range is the caller's job.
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

// The outcome of a read. `Unreadable` means the file could not be read yet: the value is
// unknown, and nothing may be derived from it.
enum class PrefStatus { Present, Absent, Unreadable };
struct PrefRead {
    PrefStatus status = PrefStatus::Absent;
    int32_t value = 0;
    bool known() const { return status != PrefStatus::Unreadable; }
};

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
    // when values will be saved to disk (perhaps later, when the file is busy now), false when
    // the store plays in memory. Any previously open file is closed first (see close).
    bool open(const std::string& path);
    // Values in memory only, nothing saved (also the state before open).
    void openInMemory();
    // Tries once more to write what is still unsaved, says in the log what could not be saved,
    // and goes back to an empty store in memory.
    void close();

    PrefRead read(std::string_view key) const;
    // Shorthands for tests and tools: 0 / false for an absent or unreadable value.
    int32_t get(std::string_view key) const;
    bool has(std::string_view key) const;
    // Each write is visible to reads at once. Returns true when it is on disk (or the store
    // does not save to disk at all), false when it is kept for a retry (logged once).
    bool set(std::string_view key, int32_t value);
    // All writes in one transaction: the file holds all of them or none.
    bool setMany(std::initializer_list<PrefWrite> writes);
    bool setMany(std::span<const PrefWrite> writes);
    bool deleteAll();

    // Retries unsaved writes (and a file that could not be read) when the back-off has passed.
    // Cheap when there is nothing to do; the game calls it every frame.
    void retryDue();
    // Writes (batches) held in memory that the file does not have yet.
    size_t unsaved() const;
    // Whether values not written this run are known (false while the file could not be read).
    bool loaded() const;

    bool persistent() const; // values reach the disk
    const std::string& path() const; // the file asked for in open (empty in memory)
    const std::string& movedAside() const; // where a damaged file went during open, or empty

    // Test hook: the next commit to the file fails after this many of its writes (negative =
    // off); the batch is then held and retried like any refused write.
    void failNextBatchAfter(int writes);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace eng
