/*
 * Turns the program's arguments into a CommandLine record in one pass from left to right. Options
 * that take a value pull the next argument through a shared helper and check it with strict number
 * parsers. The first problem is kept in error and ends the pass, so a caller has to look at error
 * before relying on the other fields. Rules that span two options are checked after the pass,
 * which makes their order on the line irrelevant.
 */
#include "engine/app/CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace eng {

namespace {
// Succeeds only if the whole text is one number within lo to hi: "12x" fails because end stops at
// the x, and errno catches overflow. The largest int64_t has 19 digits, hence the length limit. On
// failure out is left as it was.
bool parseInt(const std::string& s, int64_t lo, int64_t hi, int64_t& out) {
    if (s.empty() || s.size() > 19) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno || !end || *end || v < lo || v > hi) return false;
    out = v;
    return true;
}
bool parseU64(const std::string& s, uint64_t& out) {
    // strtoull would accept "-1" and wrap it to 18446744073709551615, so a leading sign is refused
    // first. That largest value has 20 digits.
    if (s.empty() || s.size() > 20 || s[0] == '-' || s[0] == '+') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(s.c_str(), &end, 10);
    if (errno || !end || *end) return false;
    out = v;
    return true;
}
bool parseFloat(const std::string& s, float lo, float hi, float& out) {
    if (s.empty() || s.size() > 32) return false;
    errno = 0;
    char* end = nullptr;
    float v = std::strtof(s.c_str(), &end);
    // strtof also reads "nan" and "inf"; NaN would pass both range comparisons, so isfinite has to
    // reject it.
    if (errno || !end || *end || !std::isfinite(v) || v < lo || v > hi) return false;
    out = v;
    return true;
}
} // namespace

// The defaults quoted here are plain text and must be kept in step with the values the fields
// start with.
std::string CommandLine::usage() {
    return "usage: rallyshot [options]\n"
           "  --help               show this help and exit\n"
           "  --version            print the version and exit\n"
           "  --headless           run without a window (no rendering, no sound device)\n"
           "  --autoplay           the built-in player bot plays\n"
           "  --monkey             random swipes and taps on whatever is shown (seeded by --seed)\n"
           "  --levels N           with --autoplay or --monkey: play N levels, then exit\n"
           "  --frames N           run N frames, then exit\n"
           "  --seed S             seed of the random numbers (default 1)\n"
           "  --fixed-dt [SEC]     fixed frame time (default 1/60 s; headless runs always use it)\n"
           "  --data-dir DIR       where saved progress and logs live (default $XDG_DATA_HOME/rallyshot)\n"
           "  --content DIR        the content folder (default: found beside the program)\n"
           "  --size WxH           window size in pixels (default 540x960)\n"
           "  --screenshot PATH    write a PNG of frame --screenshot-at (default: the last frame)\n"
           "  --screenshot-at N    the frame to capture\n"
           "  --record FILE        record this run's input\n"
           "  --replay FILE        replay recorded input\n"
           "  --csv FILE           with --autoplay: write per-level results as CSV\n"
           "  --dev                developer overlay and tools\n";
}

CommandLine CommandLine::parse(const std::vector<std::string>& args) {
    CommandLine c;
    auto fail = [&](const std::string& msg) {
        if (c.error.empty()) c.error = msg;
    };
    for (size_t i = 0; i < args.size() && c.error.empty(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) -> bool {
            // A following argument that starts with "--" counts as the next option, not as a
            // value; "-5" is taken and left to the number parser. Taking a value advances i, so
            // the loop does not read it again as an option.
            if (i + 1 >= args.size() || (args[i + 1].size() > 1 && args[i + 1].rfind("--", 0) == 0)) {
                fail(a + " needs a value");
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        int64_t n = 0;
        if (a == "--help" || a == "-h") c.help = true;
        else if (a == "--version") c.version = true;
        else if (a == "--headless") c.headless = true;
        else if (a == "--autoplay") c.autoplay = true;
        else if (a == "--monkey") c.monkey = true;
        else if (a == "--dev") c.dev = true;
        else if (a == "--fixed-dt") {
            c.fixedDt = true;
            // The value is optional: "--fixed-dt --frames 600" keeps the default step, while
            // "--fixed-dt 0.02" consumes the number. A following word without "--" is taken as the
            // seconds and fails if it is not a number.
            if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
                if (!parseFloat(args[++i], 0.001f, 1.0f, c.fixedDtValue)) fail("--fixed-dt takes seconds from 0.001 to 1, not \"" + args[i] + "\"");
            }
        } else if (a == "--frames") {
            // When the value is missing, the else branch stores n's initial 0, but error is
            // already set by then.
            if (value(v) && !parseInt(v, 0, INT64_C(1000000000), n)) fail("--frames takes a whole number of frames, not \"" + v + "\"");
            else c.frames = n;
        } else if (a == "--levels") {
            if (value(v) && !parseInt(v, 1, 100000, n)) fail("--levels takes a number from 1, not \"" + v + "\"");
            else c.levels = static_cast<int>(n);
        } else if (a == "--seed") {
            if (value(v) && !parseU64(v, c.seed)) fail("--seed takes a non-negative whole number, not \"" + v + "\"");
            // Tells an explicit "--seed 1" from the default of the same value.
            c.seedGiven = true;
        } else if (a == "--data-dir") {
            if (value(v)) {
                // An empty argument gets through value(), so it is refused here.
                if (v.empty()) fail("--data-dir needs a folder");
                c.dataDir = v;
            }
        } else if (a == "--content") {
            if (value(v)) c.contentDir = v;
        } else if (a == "--size") {
            if (value(v)) {
                auto x = v.find('x');
                int64_t w = 0, h = 0;
                // Splits at the first x: "540x960" gives 540 and 960, while "540x960x2" fails
                // because "960x2" is not a whole number. Width and height are stored only when
                // both are valid.
                if (x == std::string::npos || !parseInt(v.substr(0, x), 64, 8192, w) || !parseInt(v.substr(x + 1), 64, 8192, h))
                    fail("--size takes WIDTHxHEIGHT in pixels (64 to 8192), not \"" + v + "\"");
                else {
                    c.width = static_cast<int>(w);
                    c.height = static_cast<int>(h);
                }
            }
        } else if (a == "--screenshot") {
            if (value(v)) c.screenshotPath = v;
        } else if (a == "--screenshot-at") {
            if (value(v) && !parseInt(v, 0, INT64_C(1000000000), n)) fail("--screenshot-at takes a frame number, not \"" + v + "\"");
            else c.screenshotAt = n;
        } else if (a == "--record") {
            if (value(v)) c.recordPath = v;
        } else if (a == "--replay") {
            if (value(v)) c.replayPath = v;
        } else if (a == "--csv") {
            if (value(v)) c.csvPath = v;
        } else {
            fail("unknown option \"" + a + "\"");
        }
    }
    if (c.error.empty() && !c.recordPath.empty() && !c.replayPath.empty()) fail("--record and --replay cannot be used together");
    if (c.error.empty() && c.autoplay && c.monkey) fail("--autoplay and --monkey cannot be used together");
    return c;
}

} // namespace eng
