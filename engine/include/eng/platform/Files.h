#pragma once
// Small whole-file reads and writes for the game's own records (the install record, probes of a
// folder, the window's place). Nothing here throws or logs: the caller knows what the file is for
// and says so; after a failure errno tells why.
#include <optional>
#include <string>

namespace eng {

class Files {
public:
    // The whole file, or nothing when it cannot be opened or read.
    static std::optional<std::string> read(const std::string& path);
    // Writes `bytes` to a temporary file beside `path`, syncs it and renames it over `path`, so
    // a reader sees the old bytes or the new ones, never a cut file. False when any step failed
    // (the temporary file is removed).
    static bool replace(const std::string& path, const std::string& bytes);
    // Whether a file can really be created and written in `dir` (a full disk or a read-only
    // mount fails here); the probe file is removed again.
    static bool canWriteIn(const std::string& dir);
    // Appends `bytes` with one write (a kill never tears it) and syncs the file to the disk
    // before returning, creating it (mode 0644) when needed. False when any step failed.
    static bool appendSynced(const std::string& path, const std::string& bytes);
};

} // namespace eng
