#pragma once
// An append-only log of JSON objects, one per line (the analytics log). Each line is written
// with a single append, so a line is never interleaved with another writer's and what was
// appended is in the file when append returns.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace eng {

// One object; fields keep the order they were added in.
class JsonLine {
public:
    JsonLine& add(std::string_view key, std::string_view value);
    JsonLine& add(std::string_view key, const char* value) { return add(key, std::string_view(value)); }
    JsonLine& add(std::string_view key, int64_t value);
    JsonLine& add(std::string_view key, int32_t value) { return add(key, static_cast<int64_t>(value)); }
    JsonLine& add(std::string_view key, double value);
    JsonLine& add(std::string_view key, bool value);
    JsonLine& addNull(std::string_view key);

    // The object as one line of JSON, without the newline. Text that is not valid UTF-8 has
    // its bad bytes replaced by U+FFFD; non-finite numbers become null.
    std::string text() const;

private:
    using Value = std::variant<std::nullptr_t, std::string, int64_t, double, bool>;
    std::vector<std::pair<std::string, Value>> fields_;
};

class JsonLinesFile {
public:
    JsonLinesFile() = default;
    explicit JsonLinesFile(const std::string& path) { open(path); }
    ~JsonLinesFile();
    JsonLinesFile(const JsonLinesFile&) = delete;
    JsonLinesFile& operator=(const JsonLinesFile&) = delete;

    // Opens for appending, creating the file and its folders. Logs one line and returns false
    // when that fails.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

    // Appends the line; false (logged once per file) when the write fails.
    bool append(const JsonLine& line);

private:
    int fd_ = -1;
    bool writeErrorReported_ = false;
    std::string path_;
};

// UTC time as ISO 8601 with milliseconds: "2024-03-05T14:07:09.123Z".
std::string isoUtcTime(std::chrono::system_clock::time_point when = std::chrono::system_clock::now());

} // namespace eng
