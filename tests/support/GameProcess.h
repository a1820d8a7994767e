#pragma once
// Runs the real game program as a child process (no shell in between), with its output caught
// in files, extra environment variables, and a time limit after which it is killed: a run that
// should end by itself and does not shows as `killed`.
#include "engine/prefs/Scratch.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace test {

struct GameOutcome {
    int status = -1; // exit code, or -1 when the program did not exit normally
    bool killed = false; // it ran past the time limit
    std::string out, err;
};

inline GameOutcome runGame(const std::vector<std::string>& args, const std::filesystem::path& scratch,
                           const std::vector<std::pair<std::string, std::string>>& env = {}, int timeoutSeconds = 120) {
    std::string exe = RS_BINARY_DIR "/app/rallyshot";
    std::string outPath = (scratch / "stdout").string(), errPath = (scratch / "stderr").string();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv{exe.data()};
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        bool replaced = false;
        for (auto& [k, _] : env) replaced |= v.rfind(k + "=", 0) == 0;
        if (!replaced) envText.push_back(v);
    }
    for (auto& [k, v] : env) envText.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    GameOutcome r;
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data()) == 0) {
        int st = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
        while (waitpid(pid, &st, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &st, 0);
                r.killed = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        r.status = !r.killed && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    return r;
}

} // namespace test
