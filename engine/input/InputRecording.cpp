/*
 * Defines the text format of input recordings and moves events through it. InputRecorder writes
 * frames to a file as they happen, InputRecording reads such a text back or produces it from
 * memory, and InputReplayer hands out events and frame times by frame number. formatEvent and
 * parseEvent are the two halves for a single event and must change together, or old and new
 * recordings stop being readable. After the header, timed lines follow in frame order, and a
 * closing end line shows that the recording is whole.
 */
#include "eng/input/InputRecording.h"

#include "eng/core/Json.h"
#include "eng/platform/OutputFiles.h"
#include "eng/input/Gamepad.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace eng {

namespace {

const char* const kHeader = "rallyshot-input";

// Both directions use this table, so a type must stand here to be recorded and replayed. A type
// without a row is written as "?", which parseEvent refuses.
const std::pair<const char*, PlatformEventType> kTypes[] = {
    {"keydown", PlatformEventType::KeyDown},
    {"keyup", PlatformEventType::KeyUp},
    {"mousemove", PlatformEventType::MouseMove},
    {"mousedown", PlatformEventType::MouseDown},
    {"mouseup", PlatformEventType::MouseUp},
    {"fingerdown", PlatformEventType::FingerDown},
    {"fingermove", PlatformEventType::FingerMove},
    {"fingerup", PlatformEventType::FingerUp},
    {"resize", PlatformEventType::Resize},
    {"focuslost", PlatformEventType::FocusLost},
    {"focusgained", PlatformEventType::FocusGained},
    {"minimised", PlatformEventType::Minimised},
    {"restored", PlatformEventType::Restored},
    {"quit", PlatformEventType::Quit},
    {"padadded", PlatformEventType::PadAdded},
    {"padremoved", PlatformEventType::PadRemoved},
    {"padbuttondown", PlatformEventType::PadButtonDown},
    {"padbuttonup", PlatformEventType::PadButtonUp},
    {"padaxis", PlatformEventType::PadAxis},
};

const char* typeName(PlatformEventType t) {
    for (auto& [n, v] : kTypes)
        if (v == t) return n;
    return "?";
}

void appendFloat(std::string& s, float v) {
    // to_chars writes the shortest text that reads back as the same float, whatever the locale, so
    // a replay gets the exact positions and times. 0.1f becomes 0.1, and 32 characters are enough.
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
}

template <class T>
void appendInt(std::string& s, T v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
}

// Splits off the next space-separated word.
std::string_view word(std::string_view& rest) {
    // What remains starts at the space after the word, which the key events rely on. At the end of
    // the text the word is empty, and readNumber refuses that.
    size_t i = 0;
    while (i < rest.size() && rest[i] == ' ') ++i;
    size_t j = i;
    while (j < rest.size() && rest[j] != ' ') ++j;
    std::string_view w = rest.substr(i, j - i);
    rest = rest.substr(j);
    return w;
}

// True only if the whole word is a number that fits T: "12x" fails because a character is left
// over, "-1" fails for an unsigned T, and a value out of range fails by its error code.
template <class T>
bool readNumber(std::string_view w, T& out) {
    if (w.empty()) return false;
    auto r = std::from_chars(w.data(), w.data() + w.size(), out);
    return r.ec == std::errc() && r.ptr == w.data() + w.size();
}

bool onlySpaces(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

} // namespace

std::string formatEvent(const PlatformEvent& e) {
    std::string s = typeName(e.type);
    switch (e.type) {
    case PlatformEventType::KeyDown:
    case PlatformEventType::KeyUp:
        s += ' ';
        s += e.key;
        break;
    case PlatformEventType::MouseMove:
        s += ' ';
        appendFloat(s, e.x);
        s += ' ';
        appendFloat(s, e.y);
        break;
    case PlatformEventType::MouseDown:
    case PlatformEventType::MouseUp:
        s += ' ';
        appendInt(s, e.button);
        s += ' ';
        appendFloat(s, e.x);
        s += ' ';
        appendFloat(s, e.y);
        break;
    case PlatformEventType::FingerDown:
    case PlatformEventType::FingerMove:
    case PlatformEventType::FingerUp:
        s += ' ';
        appendInt(s, e.finger);
        s += ' ';
        appendFloat(s, e.x);
        s += ' ';
        appendFloat(s, e.y);
        break;
    case PlatformEventType::Resize:
        s += ' ';
        appendInt(s, e.width);
        s += ' ';
        appendInt(s, e.height);
        break;
    case PlatformEventType::PadAdded:
    case PlatformEventType::PadRemoved:
        s += ' ';
        appendInt(s, e.pad);
        break;
    case PlatformEventType::PadButtonDown:
    case PlatformEventType::PadButtonUp:
        s += ' ';
        appendInt(s, e.pad);
        s += ' ';
        s += e.key;
        break;
    case PlatformEventType::PadAxis:
        s += ' ';
        appendInt(s, e.pad);
        s += ' ';
        s += e.key;
        s += ' ';
        appendFloat(s, e.x);
        break;
    default: break;
    }
    return s;
}

// Returns an empty string on success, else a phrase that parse puts after "expected". The output
// is reset once the type is known, so a later failure can leave it partly filled.
std::string parseEvent(std::string_view text, PlatformEvent& out) {
    std::string_view rest = text;
    std::string_view name = word(rest);
    const PlatformEventType* type = nullptr;
    for (auto& [n, v] : kTypes)
        if (name == n) type = &v;
    if (!type)
        return "an event type (keydown, keyup, mousemove, mousedown, mouseup, fingerdown, fingermove, fingerup, "
               "resize, focuslost, focusgained, minimised, restored, quit, padadded, padremoved, padbuttondown, "
               "padbuttonup, padaxis), found \"" +
               std::string(name) + "\"";
    out = PlatformEvent::of(*type);
    auto expectEnd = [&]() -> std::string {
        return onlySpaces(rest) ? ""
                                : "nothing more after " + std::string(name) + ", found \"" + std::string(rest) + "\"";
    };
    auto xy = [&]() -> bool { return readNumber(word(rest), out.x) && readNumber(word(rest), out.y); };
    switch (*type) {
    case PlatformEventType::KeyDown:
    case PlatformEventType::KeyUp:
        // The key name is the rest of the line after one space.
        if (rest.size() < 2 || rest[0] != ' ') return "a key name after " + std::string(name);
        // For "keydown left ctrl" rest is " left ctrl" and the key becomes "left ctrl", where word
        // would have stopped at "left".
        out.key = std::string(rest.substr(1));
        return "";
    case PlatformEventType::MouseMove:
        if (!xy()) return "two numbers (x y in pixels) after mousemove";
        return expectEnd();
    case PlatformEventType::MouseDown:
    case PlatformEventType::MouseUp:
        if (!readNumber(word(rest), out.button) || !xy())
            return "a button number and two numbers (x y in pixels) after " + std::string(name);
        return expectEnd();
    case PlatformEventType::FingerDown:
    case PlatformEventType::FingerMove:
    case PlatformEventType::FingerUp:
        if (!readNumber(word(rest), out.finger) || !xy())
            return "a finger id and two numbers (normalised x y) after " + std::string(name);
        return expectEnd();
    case PlatformEventType::Resize:
        if (!readNumber(word(rest), out.width) || !readNumber(word(rest), out.height) || out.width < 0 ||
            out.height < 0)
            return "a width and a height in pixels after resize";
        return expectEnd();
    case PlatformEventType::PadAdded:
    case PlatformEventType::PadRemoved:
        if (!readNumber(word(rest), out.pad)) return "a pad id after " + std::string(name);
        return expectEnd();
    case PlatformEventType::PadButtonDown:
    case PlatformEventType::PadButtonUp: {
        std::string_view b;
        // The assignment inside the condition keeps the name for the key below. The || runs it
        // only after the pad id was read, so the words are taken in order.
        if (!readNumber(word(rest), out.pad) || padButtonFromName(b = word(rest)) == PadButton::Count)
            return "a pad id and a button name (a, b, x, y, back, guide, start, leftstick, rightstick, leftshoulder, "
                   "rightshoulder, dpup, dpdown, dpleft, dpright) after " +
                   std::string(name);
        out.key = std::string(b);
        return expectEnd();
    }
    case PlatformEventType::PadAxis: {
        std::string_view a;
        // The range test is a negated "inside" so that NaN, which from_chars accepts and which
        // fails both comparisons, is refused too.
        if (!readNumber(word(rest), out.pad) || padAxisFromName(a = word(rest)) == PadAxis::Count ||
            !readNumber(word(rest), out.x) || !(out.x >= -1.0f && out.x <= 1.0f))
            return "a pad id, an axis name (leftx, lefty, rightx, righty, lefttrigger, righttrigger) and a value from "
                   "-1 "
                   "to 1 after padaxis";
        out.key = std::string(a);
        return expectEnd();
    }
    default: return expectEnd();
    }
}

// --- reading -------------------------------------------------------------------------------

InputRecording InputRecording::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw LoadError(path + ": cannot open the input recording");
    std::stringstream ss;
    ss << in.rdbuf();
    return parse(ss.str(), path);
}

InputRecording InputRecording::parse(const std::string& text, const std::string& fileName) {
    InputRecording rec;
    int lineNo = 0;
    bool header = false, ended = false;
    uint64_t lastFrame = 0;
    // Throws, so the code after a fail call can rely on the check having passed. The message names
    // the file and the line.
    auto fail = [&](const std::string& expected) -> void {
        throw LoadError(fileName + ":" + std::to_string(lineNo) + ": expected " + expected);
    };
    size_t pos = 0;
    // The last line may lack its newline: nl then becomes the size of the text and the loop breaks
    // after that line. A text that does end in a newline gives one more, empty line, which lineNo
    // counts too.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string_view line(text.data() + pos, nl - pos);
        pos = nl + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Tested before the header and end checks, so blank lines and # comments may stand
        // anywhere, even after the end line. onlySpaces is true for an empty line, so front() is
        // not reached on one.
        if (onlySpaces(line) || line.front() == '#') {
            if (nl == text.size()) break;
            continue;
        }
        std::string_view rest = line;
        std::string_view first = word(rest);
        if (!header) {
            if (first != kHeader)
                fail(std::string("the header \"") + kHeader + " " + std::to_string(kVersion) + "\" on the first line");
            int version = 0;
            std::string_view v = word(rest);
            if (!readNumber(v, version) || !onlySpaces(rest))
                fail("a format version number after " + std::string(kHeader));
            if (version != kVersion)
                fail("format version " + std::to_string(kVersion) + " (the file has version " +
                     std::to_string(version) + ", which this build cannot read)");
            header = true;
        } else if (ended) {
            fail("nothing after the end line");
        } else if (first == "seed") {
            if (!readNumber(word(rest), rec.seed) || !onlySpaces(rest)) fail("a whole number after seed");
            rec.hasSeed = true;
        } else if (first == "player") {
            std::string_view who = word(rest);
            if ((who != "autoplay" && who != "monkey") || !onlySpaces(rest)) fail("autoplay or monkey after player");
            rec.player = std::string(who);
        } else if (first == "screen") {
            if (!readNumber(word(rest), rec.screenWidth) || !readNumber(word(rest), rec.screenHeight) ||
                !onlySpaces(rest) || rec.screenWidth < 0 || rec.screenHeight < 0)
                fail("a width and a height in pixels after screen");
        } else if (first == "time") {
            FrameTime t;
            if (!readNumber(word(rest), t.frame) || !readNumber(word(rest), t.seconds) || !onlySpaces(rest) ||
                t.frame == 0 || t.seconds < 0)
                fail("a frame number (from 1) and a frame time in seconds after time");
            // Times and events share lastFrame, so both must follow one order. Equal numbers are
            // allowed, because a frame can have a time and several events.
            if (t.frame < lastFrame)
                fail("frames in order (time for frame " + std::to_string(t.frame) + " after frame " +
                     std::to_string(lastFrame) + ")");
            lastFrame = t.frame;
            rec.frameTimes.push_back(t);
        } else if (first == "end") {
            if (!readNumber(word(rest), rec.length) || !onlySpaces(rest)) fail("the number of frames after end");
            // Quiet frames after the last event count as well: with the last event at frame 90,
            // end 200 is accepted and end 80 is not.
            if (rec.length < lastFrame)
                fail("an end frame at or after the last event (end " + std::to_string(rec.length) + ", last frame " +
                     std::to_string(lastFrame) + ")");
            ended = true;
        } else {
            Event ev;
            if (!readNumber(first, ev.frame))
                fail("a frame number, or one of seed, screen, time, end; found \"" + std::string(first) + "\"");
            if (ev.frame == 0) fail("a frame number from 1 on");
            if (ev.frame < lastFrame)
                fail("frames in order (frame " + std::to_string(ev.frame) + " after frame " +
                     std::to_string(lastFrame) + ")");
            lastFrame = ev.frame;
            if (rest.empty()) fail("an event after the frame number");
            std::string err = parseEvent(rest.substr(1), ev.event);
            if (!err.empty()) fail(err);
            rec.events.push_back(std::move(ev));
        }
        if (nl == text.size()) break;
    }
    if (!header) {
        lineNo = 1;
        fail(std::string("the header \"") + kHeader + " " + std::to_string(kVersion) + "\" (the file is empty)");
    }
    if (!ended) {
        // Counted as the line after the last one with text: where the end line should stand.
        if (!text.empty() && text.back() == '\n') --lineNo;
        // Three lines of text closed by a newline leave lineNo at 4, which goes back to 3 and then
        // to 4. Without the closing newline it is 3 and becomes 4.
        ++lineNo;
        fail("the end line \"end FRAMES\" (the recording stops early: the run that made it did not finish or could "
             "not write the whole file)");
    }
    return rec;
}

uint64_t InputRecording::lastFrame() const {
    uint64_t f = length;
    if (!events.empty()) f = std::max(f, events.back().frame);
    if (!frameTimes.empty()) f = std::max(f, frameTimes.back().frame);
    return f;
}

std::string InputRecording::toText() const {
    std::string s = std::string(kHeader) + " " + std::to_string(kVersion) + "\n";
    if (hasSeed) s += "seed " + std::to_string(seed) + "\n";
    if (!player.empty()) s += "player " + player + "\n";
    s += "screen " + std::to_string(screenWidth) + " " + std::to_string(screenHeight) + "\n";
    size_t t = 0;
    // Merges the two lists: before each event, the times up to and including its frame are
    // written, so parse finds the frames in order. With times at 1 and 5 and events at 3 and 5,
    // the lines run time 1, event 3, time 5, event 5. The index t keeps its place between calls.
    auto timesUpTo = [&](uint64_t frame) {
        for (; t < frameTimes.size() && frameTimes[t].frame <= frame; ++t) {
            s += "time ";
            appendInt(s, frameTimes[t].frame);
            s += ' ';
            appendFloat(s, frameTimes[t].seconds);
            s += '\n';
        }
    };
    for (const Event& e : events) {
        timesUpTo(e.frame);
        appendInt(s, e.frame);
        s += ' ';
        s += formatEvent(e.event);
        s += '\n';
    }
    timesUpTo(UINT64_MAX);
    // length has to be at least the last frame written above, or parse refuses this text.
    s += "end " + std::to_string(length) + "\n";
    return s;
}

// --- recording -----------------------------------------------------------------------------

InputRecorder::InputRecorder(const std::string& path, bool hasSeed, uint64_t seed, int32_t w, int32_t h,
                             const std::string& player)
    : path_(path) {
    // Asked before the open, because trunc would already have emptied a file at a refused path.
    if (std::string why = OutputFiles::refusal(path); !why.empty()) throw std::runtime_error("--record: " + why);
    out_.open(path, std::ios::binary | std::ios::trunc);
    if (!out_) throw std::runtime_error(path + ": cannot write the input recording: " + std::strerror(errno));
    out_ << kHeader << ' ' << InputRecording::kVersion << '\n';
    if (hasSeed) out_ << "seed " << seed << '\n';
    if (!player.empty()) out_ << "player " << player << '\n';
    out_ << "screen " << w << ' ' << h << '\n';
    out_.flush();
    // The flush pushes the header out of the buffer, so check sees a failed write now and the
    // constructor can throw before a frame is recorded.
    check();
    if (!error_.empty()) throw std::runtime_error(error_);
}

InputRecorder::~InputRecorder() { finish(); }

void InputRecorder::check() {
    // Keeps the first error: later writes to a failed stream fail too and would hide the cause.
    if (out_ || !error_.empty()) return;
    error_ = path_ + ": cannot write the input recording: " + (errno ? std::strerror(errno) : "the write failed");
}

std::string InputRecorder::finish() {
    if (finished_) return error_;
    finished_ = true;
    // The end line vouches for a whole recording, so it is left out after an error, and parse then
    // reports that the recording stopped early.
    if (error_.empty()) {
        out_ << "end " << frames_ << '\n';
        out_.flush();
        check();
    }
    out_.close();
    if (out_.fail() && error_.empty()) check();
    return error_;
}

void InputRecorder::frame(uint64_t frame, float frameTime, const std::vector<PlatformEvent>& events) {
    // Noted even when nothing is written, since finish puts it on the end line and quiet frames
    // belong to the length. Callers must pass frame numbers from 1 on and never go back, as parse
    // demands.
    frames_ = frame;
    bool wrote = false;
    // A time holds until the next one: 0.016 for frames 1 to 99 and 0.02 from frame 100 on give
    // just two lines. timeWritten_ forces the first.
    if (!timeWritten_ || frameTime != lastTime_) {
        line_ = "time ";
        appendInt(line_, frame);
        line_ += ' ';
        appendFloat(line_, frameTime);
        line_ += '\n';
        out_ << line_;
        timeWritten_ = true;
        lastTime_ = frameTime;
        wrote = true;
    }
    for (const PlatformEvent& e : events) {
        line_.clear();
        appendInt(line_, frame);
        line_ += ' ';
        line_ += formatEvent(e);
        line_ += '\n';
        out_ << line_;
        wrote = true;
    }
    // What happened so far survives a crash.
    if (wrote) {
        out_.flush();
        check();
    }
}

// --- replay --------------------------------------------------------------------------------

void InputReplayer::take(uint64_t frame, std::vector<PlatformEvent>& out) {
    // next_ only moves forward, so frames must be asked for in rising order. Events of frames that
    // were skipped are passed over, not delivered late.
    const auto& ev = rec_.events;
    while (next_ < ev.size() && ev[next_].frame < frame) ++next_;
    while (next_ < ev.size() && ev[next_].frame == frame) out.push_back(ev[next_++].event);
}

float InputReplayer::frameTime(uint64_t frame) {
    // Mirrors the recorder, which writes only changes: the latest time at or before the frame
    // stays in time_ and is returned until another is due. Asking for an earlier frame after a
    // later one still gives the later time.
    const auto& ft = rec_.frameTimes;
    while (nextTime_ < ft.size() && ft[nextTime_].frame <= frame) time_ = ft[nextTime_++].seconds;
    return time_;
}

} // namespace eng
