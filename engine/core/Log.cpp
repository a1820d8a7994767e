#include "eng/core/Log.h"

#include "eng/core/CallbackList.h"

#include <cstdio>
#include <mutex>

namespace eng {
namespace {
struct LogState {
    // Recursive: a sink may write a line itself (it reaches the sinks as a nested raise).
    std::recursive_mutex mutex;
    LogLevel consoleLevel = LogLevel::Info;
    int consoleOff = 0;
    CallbackList<void(LogLevel, std::string_view)> sinks;
};
LogState& state() {
    static LogState s;
    return s;
}
// Made at start-up: the first line written from inside a frame (a sound with no voice free, say)
// must not be the one that takes the heap for the log's own state.
[[maybe_unused]] const LogState& madeAtStart = state();
} // namespace

const char* logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    }
    return "info";
}

bool Log::wants(LogLevel level) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return (s.consoleOff == 0 && level >= s.consoleLevel) || !s.sinks.empty();
}

void Log::write(LogLevel level, std::string_view text) {
    auto& s = state();
    bool console;
    {
        std::lock_guard lock(s.mutex);
        console = s.consoleOff == 0 && level >= s.consoleLevel;
    }
    if (console) {
        // fwrite, not printf: the text is data, never a format.
        std::FILE* out = level >= LogLevel::Warning ? stderr : stdout;
        std::fputs("[", out);
        std::fputs(logLevelName(level), out);
        std::fputs("] ", out);
        std::fwrite(text.data(), 1, text.size(), out);
        std::fputc('\n', out);
        std::fflush(out);
    }
    // Lines from several threads reach the sinks one at a time.
    std::lock_guard lock(s.mutex);
    s.sinks.raise(level, text);
}

void Log::setConsoleLevel(LogLevel level) {
    std::lock_guard lock(state().mutex);
    state().consoleLevel = level;
}

void Log::setConsoleEnabled(bool on) {
    std::lock_guard lock(state().mutex);
    state().consoleOff += on ? -1 : 1;
    if (state().consoleOff < 0) state().consoleOff = 0;
}

uint64_t Log::addSink(Sink sink) {
    std::lock_guard lock(state().mutex);
    return state().sinks.add(std::move(sink));
}

void Log::removeSink(uint64_t id) {
    std::lock_guard lock(state().mutex);
    state().sinks.remove(id);
}

LogCapture::LogCapture(bool silenceConsole) : silenced_(silenceConsole) {
    sink_ = Log::addSink([this](LogLevel level, std::string_view text) {
        lines_.push_back({level, std::string(text)});
    });
    if (silenced_) Log::setConsoleEnabled(false);
}

LogCapture::~LogCapture() {
    Log::removeSink(sink_);
    if (silenced_) Log::setConsoleEnabled(true);
}

bool LogCapture::contains(std::string_view fragment) const {
    for (auto& l : lines_)
        if (l.text.find(fragment) != std::string::npos) return true;
    return false;
}

bool LogCapture::contains(LogLevel level, std::string_view fragment) const {
    for (auto& l : lines_)
        if (l.level == level && l.text.find(fragment) != std::string::npos) return true;
    return false;
}

int LogCapture::count(LogLevel level) const {
    int n = 0;
    for (auto& l : lines_) n += l.level == level;
    return n;
}

} // namespace eng
