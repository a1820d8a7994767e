#pragma once
// Test helpers: a scratch folder per test, files and saves in it, and running a check as a user
// who cannot write into root-owned folders (the tests may run as root, who ignores permission bits).
#include "eng/core/Log.h"
#include "eng/prefs/PrefStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace test {

class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "rs-prefs-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
        chmod(path_.c_str(), 0755);
    }
    ~ScratchDir() {
        std::error_code ec;
        for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ec))
            if (entry.is_directory(ec)) chmod(entry.path().c_str(), 0755);
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The names in a folder, sorted.
inline std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A save holding `values`, written the way the game writes it.
inline void saveValues(const std::string& file, std::initializer_list<eng::PrefWrite> values) {
    eng::LogCapture quiet;
    eng::PrefStore store;
    ASSERT_TRUE(store.open(file));
    store.setMany(values);
}

// A value as the file on disk holds it, read with SQLite directly (not through the store, which
// serves from memory): empty when absent or unreadable.
inline std::optional<int32_t> onDisk(const std::string& file, const std::string& key) {
    sqlite3* db = nullptr;
    std::optional<int32_t> out;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?1", -1, &s, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(s) == SQLITE_ROW) out = sqlite3_column_int(s, 0);
        }
        sqlite3_finalize(s);
    }
    sqlite3_close_v2(db);
    return out;
}

// Runs `check` in a child process (without write access to root-owned folders when
// `unprivileged`: as `nobody` when the test runs as root). The check returns an empty text on success or what went
// wrong; the result comes back through a pipe.
inline std::string runInChild(const std::function<std::string()>& check, bool unprivileged) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        std::string result = check();
        if (result.empty()) result = "ok";
        (void)!write(fds[1], result.data(), result.size());
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed, status " + std::to_string(status);
    return out == "ok" ? std::string() : out;
}

// Another program (a backup tool, a sync client) holding the file: a child process that takes an
// SQLite lock and keeps it until release() (or the test's end), however long the store waits
// meanwhile. `exclusive` shuts out readers too; otherwise only writers wait.
class LockHolder {
public:
    LockHolder(const std::string& file, bool exclusive) {
        int ready[2], hold[2];
        if (pipe2(ready, O_CLOEXEC) != 0) return;
        if (pipe2(hold, O_CLOEXEC) != 0) {
            close(ready[0]);
            close(ready[1]);
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(hold[1]);
            sqlite3* db = nullptr;
            if (sqlite3_open(file.c_str(), &db) != SQLITE_OK ||
                sqlite3_exec(db, exclusive ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) !=
                    SQLITE_OK)
                _exit(2);
            (void)!write(ready[1], "x", 1);
            char c;
            (void)!read(hold[0], &c, 1); // returns when the test closes its end, or ends
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            _exit(0);
        }
        close(ready[1]);
        close(hold[0]);
        hold_ = hold[1];
        char c;
        ready_ = pid_ > 0 && read(ready[0], &c, 1) == 1;
        close(ready[0]);
    }
    ~LockHolder() { release(); }
    bool ready() const { return ready_; }
    // Lets go of the lock and waits until the holder has ended.
    void release() {
        if (hold_ >= 0) close(hold_);
        hold_ = -1;
        if (pid_ <= 0) return;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int hold_ = -1;
    bool ready_ = false;
};

inline std::string runUnprivileged(const std::function<std::string()>& check) { return runInChild(check, true); }

} // namespace test
