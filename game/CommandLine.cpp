/*
 * Turns the program's arguments into a CommandLine value and then checks the paths it names.
 * Parsing touches no files: it walks the arguments once, stops at the first mistake and afterwards
 * tests which flags may be combined. Problems are reported as text, in the error field by parse
 * and as the return value by checkFiles, with an empty string meaning none. The small number
 * parsers leave their output alone on failure, so a refused value never replaces a default.
 * checkFiles reads the parsed fields, so it comes after a parse that gave no error.
 */
#include "game/CommandLine.h"

#include "game/devtools/BotSkill.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <type_traits>

#include "eng/platform/OutputFiles.h"
#include "eng/platform/Paths.h"

namespace game {

namespace {
// The strto functions used below skip leading spaces, accept signs and stop quietly at trailing
// text, so each parser runs this test first. Empty text counts as not a number.
bool allDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}
// Plain decimal numbers only: no sign, spaces, hex or exponent, so a typo never passes as a value.
bool parseInt(const std::string& s, int64_t lo, int64_t hi, int64_t& out) {
    // Eighteen digits are at most 999999999999999999, which fits in int64_t, so strtoll cannot
    // overflow and errno need not be checked. The length limit counts leading zeros too.
    if (!allDigits(s) || s.size() > 18) return false;
    int64_t v = std::strtoll(s.c_str(), nullptr, 10);
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}
bool parseU64(const std::string& s, uint64_t& out) {
    // The largest 64-bit value, 18446744073709551615, has 20 digits, but so do numbers beyond it.
    // The length test alone is therefore not enough, and strtoull's range error catches the rest.
    if (!allDigits(s) || s.size() > 20) return false;
    // strtoull sets errno on overflow but does not clear it on success, so an older error would
    // otherwise make a good number fail.
    errno = 0;
    unsigned long long v = std::strtoull(s.c_str(), nullptr, 10);
    if (errno) return false;
    out = v;
    return true;
}
// Seconds as digits with an optional fraction ("0.02", ".5", "1").
bool parseFloat(const std::string& s, float lo, float hi, float& out) {
    if (s.empty() || s.size() > 32) return false;
    size_t dot = s.find('.');
    // Without a dot, substr(0, npos) gives the whole text and the fraction stays empty. "5." and
    // ".5" pass because one side may be empty, "." fails because both are, and "1.2.3" fails
    // because its fraction "2.3" is not all digits.
    std::string whole = s.substr(0, dot), frac = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    if ((!whole.empty() && !allDigits(whole)) || (!frac.empty() && !allDigits(frac)) || (whole.empty() && frac.empty()))
        return false;
    float v = std::strtof(s.c_str(), nullptr);
    if (!std::isfinite(v) || v < lo || v > hi) return false;
    out = v;
    return true;
}
// A value the user typed, in quotes, with control characters shown as \xNN so the error stays
// one readable line.
std::string typedValue(const std::string& v) {
    static const char* hex = "0123456789abcdef";
    std::string out = "\"";
    // The unsigned type matters: as signed chars, bytes from 0x80 up would be negative and count
    // as control characters, which would break up UTF-8 text. A newline, 0x0a, becomes \x0a from
    // its high half 0 and low half 10.
    for (unsigned char c : v) {
        if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}
} // namespace

// The defaults and the flag combinations named here are plain text that nothing ties to parse, so
// a change to an option there has to be repeated here.
std::string CommandLine::usage() {
    return "usage: rallyshot [options]\n"
           "  --help               show this help and exit\n"
           "  --version            print the version and exit\n"
           "  --headless           run without a window (no rendering, no sound device)\n"
           "  --autoplay           the built-in player bot plays\n"
           "  --monkey             random swipes and taps on whatever is shown (seeded by --seed)\n"
           "  --levels N           with --autoplay or --monkey: play N levels, then exit\n"
           "  --bot SKILL          with --autoplay: how well the bot plays: idle, novice, average, expert (default)\n"
           "  --start-level N      with --autoplay: begin at level N (the saved level becomes N)\n"
           "  --frames N           run N frames, then exit\n"
           "  --until-store        exit after the first frame that shows the store (start-up timing)\n"
           "  --seed S             seed of the random numbers (default 1)\n"
           "  --fixed-dt [SEC]     fixed frame time (default 1/60 s; headless runs always use it)\n"
           "  --data-dir DIR       where saved progress and logs live (default $XDG_DATA_HOME/rallyshot)\n"
           "  --content DIR        the content folder (default: found beside the program)\n"
           "  --size WxH           window size (default 540x960, or the size the window had last time)\n"
           "  --fullscreen         start full screen (F11 switches full screen on and off)\n"
           "  --screenshot PATH    write a PNG of frame --screenshot-at (default: the last frame)\n"
           "  --screenshot-at N    the frame to capture\n"
           "  --record FILE        record this run's input\n"
           "  --replay FILE        replay recorded input\n"
           "  --csv FILE           with --autoplay: write per-level results as CSV\n"
           "  --tour DIR           play and save the screenshots of the main screens into DIR\n"
           "  --dev                developer overlay and tools\n"
           "  --verbose            print the info lines of the log too (the log file has every line)\n";
}

// The list must not include the program name, since the first entry is already read as an option.
// When error is set, the other fields may be only partly filled in and should not be used.
CommandLine CommandLine::parse(const std::vector<std::string>& args) {
    CommandLine c;
    auto fail = [&](const std::string& msg) {
        // Only the first message is kept, so the combination checks after the loop cannot hide the
        // mistake that ended it.
        if (c.error.empty()) c.error = msg;
    };
    std::set<std::string> given;
    for (size_t i = 0; i < args.size() && c.error.empty(); ++i) {
        const std::string& a = args[i];
        // A flag given twice is a mistake, not "the last one wins".
        if (a.rfind("-", 0) == 0 && !given.insert(a == "-h" ? "--help" : a).second) {
            // The flag can be shown without typedValue: an unknown option ends the loop the first
            // time it is seen, so only a known one can get here. Since -h is stored as --help,
            // giving both also counts as a repeat.
            fail(a + " is given more than once");
            break;
        }
        auto value = [&](std::string& out) -> bool {
            // A following argument that starts with two dashes is taken as the next flag, so
            // "--csv --dev" reports a missing value. One with a single dash is accepted as a
            // value.
            if (i + 1 >= args.size() || (args[i + 1].size() > 1 && args[i + 1].rfind("--", 0) == 0)) {
                fail(a + " needs a value");
                return false;
            }
            // Moving i on keeps the loop from reading the value as an option. The reference a was
            // bound before that and still names the flag, so later messages stay right.
            out = args[++i];
            return true;
        };
        // A value that must not be empty ("--csv needs a file").
        auto text = [&](std::string& out, const char* what) -> bool {
            if (!value(out)) return false;
            if (out.empty()) fail(a + " needs " + what);
            return true;
        };
        // A plain whole number from lo to hi ("--levels takes a number from 1 to 100000, not ...").
        auto whole = [&](int64_t lo, int64_t hi, const char* expected, auto& out) {
            std::string v;
            int64_t n = 0;
            if (!value(v)) return;
            // On failure the field keeps its default. The limits passed in are at most 1000000000,
            // which fits a 32-bit int, so the cast loses nothing there. decltype(out) is a
            // reference type and has to be stripped to get the field's own type.
            if (!parseInt(v, lo, hi, n)) fail(a + " takes " + expected + ", not " + typedValue(v));
            else out = static_cast<std::remove_reference_t<decltype(out)>>(n);
        };
        std::string v;
        if (a == "--help" || a == "-h") c.help = true;
        else if (a == "--version") c.version = true;
        else if (a == "--headless") c.headless = true;
        else if (a == "--autoplay") c.autoplay = true;
        else if (a == "--monkey") c.monkey = true;
        else if (a == "--dev") c.dev = true;
        else if (a == "--verbose") c.verbose = true;
        else if (a == "--fullscreen") c.fullscreen = true;
        else if (a == "--until-store") c.untilStore = true;
        else if (a == "--fixed-dt") {
            c.fixedDt = true;
            // The value is optional: at the end of the line or before another "--" flag, the
            // default frame time stays. Anything else is consumed as the value, so "--fixed-dt
            // fast" is an error.
            if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
                if (!parseFloat(args[++i], 0.001f, 1.0f, c.fixedDtValue))
                    fail("--fixed-dt takes seconds from 0.001 to 1, not " + typedValue(args[i]));
            }
        } else if (a == "--frames") whole(0, INT64_C(1000000000), "a whole number of frames", c.frames);
        else if (a == "--levels") whole(1, 100000, "a number from 1 to 100000", c.levels);
        else if (a == "--start-level") whole(1, 100000, "a level number from 1 to 100000", c.startLevel);
        else if (a == "--screenshot-at") whole(0, INT64_C(1000000000), "a frame number", c.screenshotAt);
        else if (a == "--bot") {
            if (value(v)) {
                if (!BotSkill::named(v)) fail("--bot takes one of " + BotSkill::names() + ", not " + typedValue(v));
                c.bot = v;
                c.botGiven = true;
            }
        } else if (a == "--seed") {
            if (value(v)) {
                if (!parseU64(v, c.seed))
                    fail("--seed takes a whole number from 0 to 18446744073709551615, not " + typedValue(v));
                c.seedGiven = true;
            }
        } else if (a == "--size") {
            if (value(v)) {
                // Splits at the first x, so "800x600" gives 800 and 600, while "800x600x2" fails
                // because "600x2" is not a number. Width and height are stored only when both are
                // valid.
                auto x = v.find('x');
                int64_t w = 0, h = 0;
                if (x == std::string::npos || !parseInt(v.substr(0, x), 64, 8192, w) ||
                    !parseInt(v.substr(x + 1), 64, 8192, h))
                    fail("--size takes WIDTHxHEIGHT in pixels (64 to 8192), not " + typedValue(v));
                else {
                    c.width = static_cast<int>(w);
                    c.height = static_cast<int>(h);
                    c.sizeGiven = true;
                }
            }
        } else if (a == "--data-dir") text(c.dataDir, "a folder");
        else if (a == "--content") text(c.contentDir, "a folder");
        else if (a == "--screenshot") text(c.screenshotPath, "a file");
        else if (a == "--record") text(c.recordPath, "a file");
        else if (a == "--replay") text(c.replayPath, "a file");
        else if (a == "--csv") text(c.csvPath, "a file");
        else if (a == "--tour") {
            // A tour is played by the bot, so it turns on autoplay. The checks below then accept
            // --levels or --bot with it and refuse --monkey.
            if (text(c.tourDir, "a folder")) c.autoplay = true;
        } else {
            fail("unknown option " + typedValue(a));
        }
    }
    // These checks wait until all arguments are read, so the order of the flags does not matter.
    if (!c.recordPath.empty() && !c.replayPath.empty()) fail("--record and --replay cannot be used together");
    if (c.autoplay && c.monkey) fail("--autoplay and --monkey cannot be used together");
    // Frame 0 is a valid choice, so the test is for zero or more; a negative value means the flag
    // was not given.
    if (c.screenshotAt >= 0 && c.screenshotPath.empty()) fail("--screenshot-at needs --screenshot PATH");
    if (c.levels >= 0 && !c.autoplay && !c.monkey) fail("--levels needs --autoplay or --monkey");
    if (!c.csvPath.empty() && !c.autoplay) fail("--csv needs --autoplay");
    if (c.botGiven && !c.autoplay) fail("--bot needs --autoplay");
    if (c.startLevel > 0 && !c.autoplay) fail("--start-level needs --autoplay");
    return c;
}

// Returns the first problem found as one line, or an empty string. User-supplied paths in the
// messages built here go through typedValue to keep them on that line.
std::string CommandLine::checkFiles() const {
    namespace fs = std::filesystem;
    // With an error code passed in, the filesystem queries report failure instead of throwing, so
    // a path that cannot be examined is simply treated as not being the expected file or folder.
    std::error_code ec;
    if (!contentDir.empty() && !fs::is_regular_file(fs::path(contentDir) / "build.json", ec))
        return "--content " + typedValue(contentDir) + " is not a content folder (it has no build.json)";
    if (!replayPath.empty()) {
        if (!fs::is_regular_file(replayPath, ec)) return "--replay " + typedValue(replayPath) + " is not a file";
        // Being a regular file says nothing about permission to read it, so the file is opened as
        // a trial.
        if (!std::ifstream(replayPath))
            return "--replay " + typedValue(replayPath) + " cannot be read: " + std::strerror(errno);
    }
    // The kept files of the data folder this run will use (never written over by an output).
    const std::string keptOverride = eng::Paths::overrideDir();
    eng::Paths::setOverride(dataDir);
    // The files the run writes, by the flag that names them.
    const std::pair<const char*, const std::string*> outputs[] = {
        {"--screenshot", &screenshotPath}, {"--record", &recordPath}, {"--csv", &csvPath}};
    // A refusal is collected instead of returned from inside the loop, because the path override
    // changed above has to be put back first.
    std::string refused;
    for (auto [flag, file] : outputs)
        if (refused.empty() && !file->empty())
            if (std::string why = eng::OutputFiles::refusal(*file); !why.empty())
                refused = std::string(flag) + " " + why;
    eng::Paths::setOverride(keptOverride);
    if (!refused.empty()) return refused;
    for (auto [flag, file] : outputs) {
        if (file->empty()) continue;
        // A bare name such as "run.csv" has an empty parent, meaning the current folder, so the
        // folder test is skipped. For "out/run.csv" the folder "out" must already exist.
        fs::path parent = fs::path(*file).parent_path();
        if (fs::is_directory(*file, ec))
            return std::string(flag) + " " + typedValue(*file) + " is a folder, not a file";
        if (!parent.empty() && !fs::is_directory(parent, ec))
            return std::string(flag) + " " + typedValue(*file) + ": the folder " + typedValue(parent.string()) +
                   " does not exist";
    }
    return {};
}

} // namespace game
