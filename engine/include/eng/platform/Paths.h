#pragma once
// Where the game keeps its files on this machine.
//
//   data folder   saved progress        $XDG_DATA_HOME/rallyshot   (default ~/.local/share/rallyshot)
//   state folder  analytics log, crash  $XDG_STATE_HOME/rallyshot  (default ~/.local/state/rallyshot)
//
// `--data-dir DIR` on the command line puts both in DIR (the app calls setOverride).
// Nothing here creates a folder until ensureDir is called.
#include <string>

namespace eng {

// The outcome of preparing a folder for writing. `error` says what failed and where,
// in one line, when `writable` is false.
struct DirCheck {
    std::string path;
    bool writable = false;
    std::string error;
};

class Paths {
public:
    // Both folders become `dir` (made absolute against the working folder). An empty text
    // removes the override.
    static void setOverride(const std::string& dir);
    static const std::string& overrideDir();

    // The folders as they would be used now; empty only when no home folder can be found.
    static std::string dataDir();
    static std::string stateDir();

    // The saved-progress database inside the data folder.
    static std::string prefsFile();

    // Creates `path` and any missing parents (mode 0700) and checks that files can be
    // created in it. Never throws; never logs (the caller knows what the folder is for).
    static DirCheck ensureDir(const std::string& path);
    static DirCheck ensureDataDir() { return ensureDir(dataDir()); }
    static DirCheck ensureStateDir() { return ensureDir(stateDir()); }

    // The folder part of a file path ("." when there is none).
    static std::string parentOf(const std::string& filePath);
};

} // namespace eng
