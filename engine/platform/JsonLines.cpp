/*
 * Builds flat JSON objects and appends them to a log, one object to a line. A JsonLine collects
 * its fields in order, text() turns them into JSON, and JsonLinesFile::append() writes that with a
 * line break to the descriptor that open() left in fd_. Trouble with the file is logged as a
 * warning and returned as false, so the caller can carry on without the log.
 */
#include "eng/platform/JsonLines.h"

#include "eng/core/Log.h"
#include "eng/platform/Paths.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace eng {

JsonLine& JsonLine::add(std::string_view key, std::string_view value) {
    fields_.emplace_back(std::string(key), std::string(value));
    return *this;
}
JsonLine& JsonLine::add(std::string_view key, int64_t value) {
    fields_.emplace_back(std::string(key), value);
    return *this;
}
JsonLine& JsonLine::add(std::string_view key, double value) {
    fields_.emplace_back(std::string(key), value);
    return *this;
}
JsonLine& JsonLine::add(std::string_view key, bool value) {
    fields_.emplace_back(std::string(key), value);
    return *this;
}
JsonLine& JsonLine::addNull(std::string_view key) {
    fields_.emplace_back(std::string(key), nullptr);
    return *this;
}

// Fields come out in the order they were added. A key added twice appears once, at its first place
// with its last value, because the slot is looked up by key. Invalid UTF-8 in a value is replaced
// when dumping instead of throwing.
std::string JsonLine::text() const {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [key, value] : fields_) {
        auto& slot = object[key];
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                // JSON has no way to write infinity or NaN, so such a number becomes null.
                if constexpr (std::is_same_v<T, double>)
                    slot = std::isfinite(v) ? nlohmann::ordered_json(v) : nlohmann::ordered_json(nullptr);
                else slot = v;
            },
            value);
    }
    // Never pretty-printed: a line break inside a value is escaped, so one object is one line.
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

JsonLinesFile::~JsonLinesFile() { close(); }

bool JsonLinesFile::open(const std::string& path) {
    close();
    path_ = path;
    // Cleared for each opened file, so append() warns once per opening rather than for each lost
    // line.
    writeErrorReported_ = false;
    DirCheck dir = Paths::ensureDir(Paths::parentOf(path));
    if (!dir.writable) {
        Log::warning("Cannot write the log " + path + ": " + dir.error);
        return false;
    }
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        Log::warning("Cannot open the log " + path + " for appending: " + std::strerror(errno));
        return false;
    }
    return true;
}

void JsonLinesFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool JsonLinesFile::append(const JsonLine& line) {
    if (fd_ < 0) return false;
    std::string text = line.text();
    text += '\n';
    // O_APPEND makes each write land at the end as a whole; a short write (disk full) is
    // finished off so the line stays complete if it can be.
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing sets no errno, so it is reported as a full disk; treating it
        // as progress would loop here for ever.
        if (n <= 0) {
            if (!writeErrorReported_) {
                writeErrorReported_ = true;
                Log::warning("Cannot append to the log " + path_ + ": " + std::strerror(n < 0 ? errno : ENOSPC));
            }
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

std::string isoUtcTime(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count();
    // Division rounds towards zero, so times before 1970 are shifted to round down and keep the
    // milliseconds within 0 to 999. For -1 ms, (-1 - 999) / 1000 gives second -1 and milli 999,
    // which prints as 23:59:59.999 on the last day of 1969.
    std::time_t secs = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    int milli = static_cast<int>(ms - static_cast<long long>(secs) * 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[40];
    size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    std::snprintf(buf + n, sizeof buf - n, ".%03dZ", milli);
    return buf;
}

} // namespace eng
