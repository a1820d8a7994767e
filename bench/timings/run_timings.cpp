// Times whole runs of the game as commands, each repeated (after warm-up runs) like a command-line
// benchmark tool, with the peak resident memory of each run from the kernel's accounting of the
// finished child:
// - start-up to the first frame that shows the store (drawn and waited for, not a blank loader
//   frame), headless and in an offscreen window;
// - every stage played headless by the expert bot from a fresh save (--start-level N --levels 1),
//   as a factor of real time over the level's own frames: the slowest stage, and apart from it
//   the slowest of the crowd stages (300 friends or more to recruit: every tenth stage);
// - rendered runs in an offscreen 540 x 960 window: 600 frames of the first level, and a whole
//   crowd stage with its crowd (the expert bot), for the peak memory with the crowd on screen.
//
//   run-timings OUTDIR [GAME]    writes OUTDIR/timings.md and OUTDIR/timings.json
//
// GAME defaults to the rallyshot built beside this program. RUN_TIMINGS_REPS scales the number of
// repetitions (default 1.0); RUN_TIMINGS_STAGES=A-B plays those stages only (default: every
// stage of the content); RUN_TIMINGS_CROWD_LEVEL picks the rendered crowd stage (default 10).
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

#include <nlohmann/json.hpp>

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
    std::vector<std::string> args; // "{data}" and "{csv}" stand for the run's data folder and results file
    std::vector<std::string> env; // NAME=value added to the environment
    int warmups = 1;
    int reps = 10;
    bool level = false; // parse the autoplay summary and the results file
    bool freshData = false; // a new data folder for every run (otherwise one kept across the runs)
};

// What the runs of one case gave.
struct Outcome {
    bool failed = false;
    std::string note;
    std::vector<double> secs, levelFactors;
    double peak = 0;
    double gameSeconds = 0, levelSeconds = 0; // of the last run
    std::string result; // "won" or "lost", from the results file
    int friends = -1; // friends at the finish
};

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::optional<Run> runOnce(const std::string& exe, const Case& c, const std::string& logPath, const std::string& data,
                           const std::string& csv) {
    std::vector<std::string> argv = {exe};
    for (std::string a : c.args) {
        if (a == "{data}") a = data;
        else if (a == "{csv}") a = csv;
        argv.push_back(a);
    }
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
std::optional<double> levelSeconds(const std::string& out) {
    const auto at = out.find("summary:");
    if (at == std::string::npos) return std::nullopt;
    const std::string key = " s of game time in ";
    const auto start = out.find(key, at);
    if (start == std::string::npos) return std::nullopt;
    try {
        return std::stod(out.substr(start + key.size()));
    } catch (...) {
        return std::nullopt;
    }
}

// The results file's row: "level,result,friends_at_finish,...".
void readResults(const std::string& csv, Outcome& o) {
    std::istringstream in(readFile(csv));
    std::string header, row;
    if (!std::getline(in, header) || !std::getline(in, row)) return;
    std::vector<std::string> f;
    std::stringstream cells(row);
    for (std::string cell; std::getline(cells, cell, ',');) f.push_back(cell);
    if (f.size() < 3) return;
    o.result = f[1];
    try {
        o.friends = std::stoi(f[2]);
    } catch (...) {
        o.friends = -1;
    }
}

// The number of stages: "_levelsCount" in the content's loader scene.
int stageCount() {
    const std::string text = readFile(std::string(RS_CONTENT_DIR) + "/scenes/loader.json");
    const auto at = text.find("\"_levelsCount\"");
    if (at == std::string::npos) return 0;
    const auto colon = text.find(':', at);
    try {
        return colon == std::string::npos ? 0 : std::stoi(text.substr(colon + 1));
    } catch (...) {
        return 0;
    }
}

// A crowd stage: one whose friends to recruit number 300 or more (the content's stage file).
bool isCrowdStage(int level) {
    char name[32];
    std::snprintf(name, sizeof name, "/stages/level%02d.json", level);
    std::ifstream in(std::string(RS_CONTENT_DIR) + name);
    const auto stage = nlohmann::json::parse(in, nullptr, false);
    if (stage.is_discarded() || !stage.contains("friends") || !stage["friends"].is_array()) return false;
    int friends = 0;
    for (const auto& group : stage["friends"])
        if (group.is_object()) friends += group.value("count", 1);
    return friends >= 300;
}

std::string lastLine(const std::string& out) {
    std::string s = out;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    const auto nl = s.rfind('\n');
    return nl == std::string::npos ? s : s.substr(nl + 1);
}

// Runs a case (warm-ups first) and gathers its figures; stops at the first run that fails.
Outcome runCase(const std::string& exe, const Case& c, const std::string& scratch, const std::string& log) {
    Outcome o;
    const std::string csv = scratch + "/results.csv";
    for (int i = 0; i < c.warmups + c.reps; ++i) {
        const std::string data = c.freshData ? scratch + "/run" : scratch + "/kept";
        if (c.freshData) std::filesystem::remove_all(data);
        std::filesystem::remove(csv);
        auto r = runOnce(exe, c, log, data, csv);
        if (!r || r->status != 0) {
            o.failed = true;
            o.note = r ? "exit status " + std::to_string(r->status) + ": " + lastLine(r->output) : "could not start";
            return o;
        }
        if (i < c.warmups) continue;
        o.secs.push_back(r->seconds);
        o.peak = std::max(o.peak, r->peakMiB);
        if (!c.level) continue;
        const auto game = gameSeconds(r->output);
        const auto wall = levelSeconds(r->output);
        if (!game || !wall) {
            o.note = "no autoplay summary in the output";
            continue;
        }
        o.gameSeconds = *game;
        o.levelSeconds = *wall;
        if (*wall > 0) o.levelFactors.push_back(*game / *wall);
        readResults(csv, o);
    }
    return o;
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
    if (const char* s = std::getenv("RUN_TIMINGS_REPS")) scale = std::max(0.01, std::atof(s));
    auto reps = [scale](int n) { return std::max(1, static_cast<int>(std::lround(n * scale))); };
    int firstStage = 1, lastStage = stageCount();
    if (const char* s = std::getenv("RUN_TIMINGS_STAGES")) {
        if (std::sscanf(s, "%d-%d", &firstStage, &lastStage) == 1) lastStage = firstStage;
    }
    if (lastStage < firstStage || firstStage < 1) {
        std::fprintf(stderr, "run-timings: no stages to play (RUN_TIMINGS_STAGES or the content's level count)\n");
        return 1;
    }
    const char* crowdEnv = std::getenv("RUN_TIMINGS_CROWD_LEVEL");
    const std::string crowdLevel = crowdEnv && *crowdEnv ? crowdEnv : "10";

    std::filesystem::create_directories(outDir);
    const std::string scratch = outDir + "/timings-data";
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    const std::string log = outDir + "/timings-last.log";

    const std::string state = "XDG_STATE_HOME=" + scratch + "/state";
    const std::vector<std::string> offscreen = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                                                "LP_NUM_THREADS=4", state};
    const std::vector<std::string> headless = {"SDL_AUDIODRIVER=dummy", state};
    const std::vector<Case> cases = {
        {"start-up to the first frame that shows the store, headless",
         {"--headless", "--until-store", "--frames", "600", "--data-dir", "{data}"},
         headless,
         2,
         reps(20)},
        {"start-up to the first frame that shows the store, offscreen window",
         {"--until-store", "--frames", "600", "--size", "540x960", "--data-dir", "{data}"},
         offscreen,
         1,
         reps(10)},
        {"600 frames rendered offscreen, autoplay (540 x 960)",
         {"--autoplay", "--frames", "600", "--fixed-dt", "--size", "540x960", "--data-dir", "{data}"},
         offscreen,
         0,
         reps(3)},
        {"crowd stage rendered offscreen, expert bot (level " + crowdLevel + ", 540 x 960)",
         {"--autoplay", "--bot", "expert", "--seed", "1", "--start-level", crowdLevel, "--levels", "1", "--fixed-dt",
          "--size", "540x960", "--data-dir", "{data}", "--csv", "{csv}"},
         offscreen,
         0,
         1,
         true,
         true},
    };

    std::ostringstream md, js;
    md << "### Whole runs of the game\n\n"
       << "Each command run as a whole (process start to exit, so start-up includes the exit) after warm-up runs; "
       << "peak resident memory from the finished process.\n\n"
       << "| run | median | spread (σ) | runs | peak resident | notes |\n|---|---|---|---|---|---|\n";
    js << "{\"runs\": [";
    bool firstJson = true;
    int failures = 0;
    double peakHeadless = 0;
    for (const Case& c : cases) {
        std::fprintf(stderr, "timing: %s\n", c.name.c_str());
        Outcome o = runCase(exe, c, scratch, log);
        if (o.failed) ++failures;
        if (c.name.find("headless") != std::string::npos) peakHeadless = std::max(peakHeadless, o.peak);
        if (o.friends >= 0) o.note = std::to_string(o.friends) + " friends at the finish (" + o.result + ")";
        for (char& ch : o.note)
            if (ch == '|') ch = '/';
        md << "| " << c.name << " | " << (o.failed ? "—" : fmt("%.1f ms", median(o.secs) * 1e3)) << " | "
           << (o.failed ? "—" : fmt("%.1f ms", stddev(o.secs) * 1e3)) << " | " << o.secs.size() << " | "
           << (o.failed ? std::string("—") : fmt("%.1f MiB", o.peak)) << " | " << o.note << " |\n";
        if (!firstJson) js << ", ";
        firstJson = false;
        js << "{\"name\": \"" << c.name << "\", \"ok\": " << (o.failed ? "false" : "true")
           << ", \"median_s\": " << median(o.secs) << ", \"stddev_s\": " << stddev(o.secs)
           << ", \"peak_mib\": " << o.peak << ", \"friends\": " << o.friends << "}";
    }
    js << "], \"stages\": [";

    // Every stage headless, the expert bot, a fresh save each.
    struct Stage {
        int level;
        bool crowd;
        Outcome o;
    };
    std::vector<Stage> stages;
    for (int level = firstStage; level <= lastStage; ++level) {
        std::fprintf(stderr, "timing: stage %d headless\n", level);
        const Case c{"stage " + std::to_string(level),
                     {"--headless", "--autoplay", "--bot", "expert", "--seed", "1", "--start-level",
                      std::to_string(level), "--levels", "1", "--data-dir", "{data}", "--csv", "{csv}"},
                     headless,
                     0,
                     reps(1),
                     true,
                     true};
        stages.push_back({level, isCrowdStage(level), runCase(exe, c, scratch, log)});
        if (stages.back().o.failed || stages.back().o.levelFactors.empty()) ++failures;
        peakHeadless = std::max(peakHeadless, stages.back().o.peak);
    }
    auto factor = [](const Stage& s) { return s.o.levelFactors.empty() ? 0.0 : median(s.o.levelFactors); };
    const Stage* slowest = nullptr;
    const Stage* slowestCrowd = nullptr;
    std::ostringstream rows;
    for (const Stage& s : stages) {
        const double f = factor(s);
        const Stage*& worst = s.crowd ? slowestCrowd : slowest;
        if (f > 0 && (!worst || f < factor(*worst))) worst = &s;
        rows << "| " << s.level << (s.crowd ? " (crowd)" : "") << " | "
             << (f > 0 ? fmt("%.1f s", s.o.gameSeconds) + " | " + fmt("%.1f ms", s.o.levelSeconds * 1e3) + " | " +
                             fmt("%.0f ×", f)
                       : "— | — | " + (s.o.note.empty() ? std::string("no figure") : s.o.note))
             << " | " << fmt("%.1f MiB", s.o.peak) << " | " << s.o.result << " | " << s.o.friends << " |\n";
        js << (&s == &stages.front() ? "" : ", ") << "{\"level\": " << s.level
           << ", \"ok\": " << (s.o.failed || f <= 0 ? "false" : "true") << ", \"factor\": " << f
           << ", \"game_s\": " << s.o.gameSeconds << ", \"level_s\": " << s.o.levelSeconds
           << ", \"peak_mib\": " << s.o.peak << ", \"result\": \"" << s.o.result << "\", \"friends\": " << s.o.friends
           << ", \"crowd\": " << (s.crowd ? "true" : "false") << "}";
    }
    auto describe = [&](const Stage* s) {
        return s ? "level " + std::to_string(s->level) + ", " + fmt("%.0f ×", factor(*s)) + " real time (" +
                       fmt("%.1f s", s->o.gameSeconds) + " of game time in " + fmt("%.1f ms", s->o.levelSeconds * 1e3) +
                       ")"
                 : std::string("none measured");
    };
    auto jsonStage = [&](const Stage* s) {
        return s ? "{\"level\": " + std::to_string(s->level) + ", \"factor\": " + fmt("%.2f", factor(*s)) + "}"
                 : std::string("null");
    };
    js << "], \"slowest\": " << jsonStage(slowest) << ", \"slowest_crowd\": " << jsonStage(slowestCrowd)
       << ", \"peak_headless_mib\": " << peakHeadless << "}\n";
    md << "\n### Every stage headless\n\n"
       << "Each stage played once per repetition by the expert bot from a fresh save (`--start-level N --levels 1`); "
       << "the factor is the level's game time over the wall time of its own frames (start-up and exit aside).\n\n"
       << "- Slowest stage, the crowd stages aside: " << describe(slowest) << ".\n"
       << "- Slowest crowd stage (300 friends or more to recruit): " << describe(slowestCrowd) << ".\n"
       << "- Peak resident memory of the headless runs: " << fmt("%.1f MiB", peakHeadless) << ".\n\n"
       << "| stage | game time | level's frames | × real time | peak resident | result | friends at the finish |\n"
       << "|---|---|---|---|---|---|---|\n"
       << rows.str();
    std::ofstream(outDir + "/timings.md") << md.str();
    std::ofstream(outDir + "/timings.json") << js.str();
    std::filesystem::remove_all(scratch);
    std::fputs(md.str().c_str(), stdout);
    return failures ? 1 : 0;
}
