// Times whole runs of the game as commands, each repeated (after warm-up runs) like a command-line
// benchmark tool: start-up to the first frame that shows the store (drawn and waited for, not a
// blank loader frame) headless and offscreen, a full autoplayed level
// headless (as a factor of real time) and a rendered run, with the peak resident memory of each
// run from the kernel's accounting of the finished child.
//
//   run-timings OUTDIR [GAME]    writes OUTDIR/timings.md and OUTDIR/timings.json
//
// GAME defaults to the rallyshot built beside this program. RUN_TIMINGS_REPS scales the number of
// repetitions (default 1.0).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Run {
    double seconds = 0;
    double peakMiB = 0;
    int status = -1;
    std::string output;
};

struct Case {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::string> env; // NAME=value added to the environment
    int warmups = 1;
    int reps = 10;
    bool level = false; // parse the game time of the autoplay summary
};

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::optional<Run> runOnce(const std::string& exe, const Case& c, const std::string& logPath) {
    std::vector<std::string> argv = {exe};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
        const std::string s = *e;
        bool replaced = false;
        for (const auto& add : c.env)
            if (s.compare(0, add.find('=') + 1, add, 0, add.find('=') + 1) == 0) replaced = true;
        if (!replaced) envs.push_back(s);
    }
    envs.insert(envs.end(), c.env.begin(), c.env.end());
    std::vector<char*> cenv;
    for (auto& e : envs) cenv.push_back(e.data());
    cenv.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int err = posix_spawn(&pid, exe.c_str(), &fa, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&fa);
    if (err != 0) {
        std::fprintf(stderr, "run-timings: cannot start %s: %s\n", exe.c_str(), std::strerror(err));
        return std::nullopt;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0) {
        std::perror("run-timings: wait4");
        return std::nullopt;
    }
    Run r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.output = readFile(logPath);
    return r;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double stddev(const std::vector<double>& v) {
    if (v.size() < 2) return 0;
    double m = 0;
    for (double x : v) m += x;
    m /= static_cast<double>(v.size());
    double s = 0;
    for (double x : v) s += (x - m) * (x - m);
    return std::sqrt(s / static_cast<double>(v.size() - 1));
}

// "summary: 1 levels played, 1 won, 0 lost, 41.3 s of game time"
std::optional<double> gameSeconds(const std::string& out) {
    const auto at = out.find("summary:");
    if (at == std::string::npos) return std::nullopt;
    const auto end = out.find(" s of game time", at);
    if (end == std::string::npos) return std::nullopt;
    auto start = out.rfind(' ', end - 1);
    if (start == std::string::npos || start < at) return std::nullopt;
    try {
        return std::stod(out.substr(start + 1, end - start - 1));
    } catch (...) {
        return std::nullopt;
    }
}

// "... of game time in 0.180 s (142x real time)": the levels' own frames against the clock.
std::optional<double> levelFactor(const std::string& out) {
    const auto at = out.find("summary:");
    if (at == std::string::npos) return std::nullopt;
    const auto end = out.find("x real time)", at);
    if (end == std::string::npos) return std::nullopt;
    const auto open = out.rfind('(', end);
    if (open == std::string::npos || open < at) return std::nullopt;
    try {
        return std::stod(out.substr(open + 1, end - open - 1));
    } catch (...) {
        return std::nullopt;
    }
}

std::string lastLine(const std::string& out) {
    std::string s = out;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    const auto nl = s.rfind('\n');
    return nl == std::string::npos ? s : s.substr(nl + 1);
}

std::string fmt(const char* f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: run-timings OUTDIR [GAME]\n");
        return 2;
    }
    const std::string outDir = argv[1];
    std::string exe = argc > 2 ? argv[2] : RS_GAME_EXE;
    if (!std::filesystem::exists(exe)) {
        std::fprintf(stderr, "run-timings: no game at %s\n", exe.c_str());
        return 1;
    }
    double scale = 1.0;
    if (const char* s = std::getenv("RUN_TIMINGS_REPS")) scale = std::max(0.1, std::atof(s));
    auto reps = [scale](int n) { return std::max(1, static_cast<int>(std::lround(n * scale))); };

    std::filesystem::create_directories(outDir);
    const std::string scratch = outDir + "/timings-data";
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    const std::string log = outDir + "/timings-last.log";

    const std::vector<std::string> offscreen = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                                                "LP_NUM_THREADS=4"};
    const std::vector<std::string> headless = {"SDL_AUDIODRIVER=dummy"};
    std::vector<Case> cases = {
        {"start-up to the first frame that shows the store, headless",
         {"--headless", "--until-store", "--frames", "600", "--data-dir", scratch},
         headless,
         2,
         reps(20)},
        {"start-up to the first frame that shows the store, offscreen window",
         {"--until-store", "--frames", "600", "--data-dir", scratch},
         offscreen,
         1,
         reps(10)},
        {"full level, headless autoplay (level 1, seed 1)",
         {"--headless", "--autoplay", "--levels", "1", "--seed", "1", "--data-dir", scratch},
         headless,
         1,
         reps(5),
         true},
        {"600 frames rendered offscreen, autoplay (540 x 960)",
         {"--autoplay", "--frames", "600", "--fixed-dt", "--data-dir", scratch},
         offscreen,
         0,
         reps(3)},
    };

    std::ostringstream md, js;
    md << "### Whole runs of the game\n\n"
       << "Each command run as a whole (process start to exit, so start-up includes the exit) after warm-up runs; "
       << "peak resident memory from the finished process.\n\n"
       << "| run | median | spread (σ) | runs | peak resident | notes |\n|---|---|---|---|---|---|\n";
    js << "{\"runs\": [";
    bool firstJson = true;
    int failures = 0;
    for (const Case& c : cases) {
        std::fprintf(stderr, "timing: %s\n", c.name.c_str());
        std::vector<double> secs, factors, levelFactors;
        double peak = 0;
        std::string note;
        bool failed = false;
        for (int i = 0; i < c.warmups + c.reps && !failed; ++i) {
            auto r = runOnce(exe, c, log);
            if (!r || r->status != 0) {
                failed = true;
                note = r ? "exit status " + std::to_string(r->status) + ": " + lastLine(r->output) : "could not start";
                break;
            }
            if (i < c.warmups) continue;
            secs.push_back(r->seconds);
            peak = std::max(peak, r->peakMiB);
            if (c.level) {
                if (auto g = gameSeconds(r->output)) factors.push_back(*g / r->seconds);
                if (auto f = levelFactor(r->output)) levelFactors.push_back(*f);
                else note = "no autoplay summary in the output";
            }
        }
        std::string medianText = failed ? "—" : fmt("%.1f ms", median(secs) * 1e3);
        std::string spreadText = failed ? "—" : fmt("%.1f ms", stddev(secs) * 1e3);
        if (!factors.empty()) {
            note = fmt("%.0f× real time", median(factors)) + " for the whole process (start-up and exit included)";
            if (!levelFactors.empty()) note += fmt(", %.0f× for the level's own frames", median(levelFactors));
        }
        if (failed) ++failures;
        for (char& ch : note)
            if (ch == '|') ch = '/';
        md << "| " << c.name << " | " << medianText << " | " << spreadText << " | " << secs.size() << " | "
           << (failed ? std::string("—") : fmt("%.1f MiB", peak)) << " | " << note << " |\n";
        if (!firstJson) js << ", ";
        firstJson = false;
        js << "{\"name\": \"" << c.name << "\", \"ok\": " << (failed ? "false" : "true")
           << ", \"median_s\": " << median(secs) << ", \"stddev_s\": " << stddev(secs) << ", \"peak_mib\": " << peak
           << ", \"realtime_factor\": " << (factors.empty() ? 0.0 : median(factors))
           << ", \"level_realtime_factor\": " << (levelFactors.empty() ? 0.0 : median(levelFactors)) << "}";
    }
    js << "]}\n";
    std::ofstream(outDir + "/timings.md") << md.str();
    std::ofstream(outDir + "/timings.json") << js.str();
    std::filesystem::remove_all(scratch);
    std::fputs(md.str().c_str(), stdout);
    return failures ? 1 : 0;
}
