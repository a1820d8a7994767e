#pragma once
// The engine log: info, warning and error lines. Texts are written exactly as given;
// a message is never read as a format pattern.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

enum class LogLevel { Debug, Info, Warning, Error };

const char* logLevelName(LogLevel level);

class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static void debug(std::string_view text) { write(LogLevel::Debug, text); }
    static void info(std::string_view text) { write(LogLevel::Info, text); }
    static void warning(std::string_view text) { write(LogLevel::Warning, text); }
    static void error(std::string_view text) { write(LogLevel::Error, text); }
    static void write(LogLevel level, std::string_view text);
    // Whether a line at this level goes anywhere (the console or a sink): a caller can skip
    // building a text nobody reads (debug lines on a per-frame path).
    static bool wants(LogLevel level);

    // Lines below this level are dropped by the console sink (debug lines are hidden by default).
    static void setConsoleLevel(LogLevel level);
    static void setConsoleEnabled(bool on);
    // Extra sinks (tests, files), called in the order added and one line at a time. Returns an id
    // for removeSink.
    static uint64_t addSink(Sink sink);
    static void removeSink(uint64_t id);
};

// Captures log lines for the lifetime of the object (used by tests and tools).
class LogCapture {
public:
    struct Line {
        LogLevel level;
        std::string text;
    };
    explicit LogCapture(bool silenceConsole = true);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Line>& lines() const { return lines_; }
    bool contains(std::string_view fragment) const;
    bool contains(LogLevel level, std::string_view fragment) const;
    int count(LogLevel level) const;
    void clear() { lines_.clear(); }

private:
    std::vector<Line> lines_;
    uint64_t sink_ = 0;
    bool silenced_ = false;
};

} // namespace eng
