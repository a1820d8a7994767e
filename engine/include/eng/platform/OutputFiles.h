#pragma once
// Files the game writes because a command line or a key asked for them (a results table, an
// input recording, screenshots) never land on the files that keep the player's progress: the
// progress file and its journals, the lock file and the log files, in the data and state folders.
#include <string>

namespace eng {

class OutputFiles {
public:
    // Empty when `path` may be written; else one line naming the kept file it would overwrite.
    // A path is refused by name (the kept files' names in the data and state folders, reached
    // through any symbolic link) and by identity (a hard link to a kept file).
    static std::string refusal(const std::string& path);
    // Whether a file name (no folder) is one of the kept files' names.
    static bool keptName(const std::string& name);
    // Opens `path` for writing (created or truncated, mode 0644) without following a symbolic
    // link at its last step, after refusal(). Returns the descriptor, or -1 with `error` set.
    static int openForWrite(const std::string& path, std::string& error);
    // Empty when `folder` and every folder between `root` and it is a real folder (not a
    // symbolic link) or does not exist yet; else one line naming the link.
    static std::string linkBetween(const std::string& root, const std::string& folder);
};

} // namespace eng
