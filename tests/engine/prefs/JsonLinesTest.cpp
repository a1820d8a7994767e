/*
 * Checks the writer of one-object-per-line JSON, mostly by reading its output back with nlohmann's
 * parser, so that escaping is judged by separate code. JsonLine builds an object through chained
 * add calls and text() gives the line; JsonLinesFile appends such lines to a file, which the tests
 * then read from disk. The last test covers time stamps, before 1970 as well.
 */
#include "eng/core/Log.h"
#include "eng/platform/JsonLines.h"
#include "Scratch.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <sstream>

using eng::JsonLine;
using eng::JsonLinesFile;

namespace {

// A final newline adds no empty entry: "a\nb\n" gives two lines.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(JsonLines, StringsRoundTripThroughEscaping) {
    // The text with a NUL inside passes its length, 3 + 1 + 4 = 8, because a plain literal would
    // end at the NUL.
    const std::vector<std::string> texts = {
        "plain",
        "say \"hi\"",
        "back\\slash",
        "line\nbreak\r\n",
        "tab\there",
        std::string("nul\0byte", 8),
        "\x01\x1f control",
        "caf\xc3\xa9 \xe2\x82\xac",
        "</script>",
    };
    for (const std::string& t : texts) {
        std::string line = JsonLine().add("name", t).text();
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        EXPECT_EQ(nlohmann::json::parse(line).at("name").get<std::string>(), t) << line;
    }
    // Keys are escaped too.
    EXPECT_EQ(nlohmann::json::parse(JsonLine().add("a\"b", 1).text()).at("a\"b"), 1);
}

TEST(JsonLines, BadUtf8AndNonFiniteNumbersStillMakeValidJson) {
    // The bytes ff and fe never occur in UTF-8; each becomes its own replacement character, ef bf
    // bd. JSON cannot express NaN, so null stands in for it.
    std::string line = JsonLine().add("name", "ab\xff\xfe").add("x", std::nan("")).add("y", 1.5).text();
    auto parsed = nlohmann::json::parse(line);
    EXPECT_EQ(parsed.at("name").get<std::string>(), "ab\xef\xbf\xbd\xef\xbf\xbd");
    EXPECT_TRUE(parsed.at("x").is_null());
    EXPECT_EQ(parsed.at("y"), 1.5);
}

TEST(JsonLines, FieldsKeepTheirOrderAndTypes) {
    std::string line =
        JsonLine().add("status", "start").add("level", int32_t(3)).add("won", false).addNull("note").text();
    EXPECT_EQ(line, R"({"status":"start","level":3,"won":false,"note":null})");
}

TEST(JsonLines, AppendsOneLinePerObjectAcrossReopens) {
    test::ScratchDir dir;
    std::string path = dir / "logs/progression.jsonl";
    {
        JsonLinesFile file(path);
        ASSERT_TRUE(file.isOpen());
        EXPECT_TRUE(file.append(JsonLine().add("n", 1)));
        EXPECT_TRUE(file.append(JsonLine().add("text", "two\nlines")));
        // Already on disk before the file is closed.
        EXPECT_EQ(linesOf(test::readFile(path)).size(), 2u);
    }
    // Opening an existing file must add to it: truncating would leave one line here, not three.
    JsonLinesFile again(path);
    EXPECT_TRUE(again.append(JsonLine().add("n", 3)));
    auto lines = linesOf(test::readFile(path));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(nlohmann::json::parse(lines[0]).at("n"), 1);
    EXPECT_EQ(nlohmann::json::parse(lines[1]).at("text"), "two\nlines");
    EXPECT_EQ(nlohmann::json::parse(lines[2]).at("n"), 3);
}

TEST(JsonLines, UnwritablePathIsReportedOnce) {
    test::ScratchDir dir;
    test::writeFile(dir / "file", "x");
    // Set up before the file is opened, so that messages from the constructor and from the failed
    // append are counted together.
    eng::LogCapture log;
    JsonLinesFile file(dir / "file/progression.jsonl");
    EXPECT_FALSE(file.isOpen());
    EXPECT_FALSE(file.append(JsonLine().add("n", 1)));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].text.find(dir / "file"), std::string::npos) << log.lines()[0].text;
}

TEST(JsonLines, IsoUtcTime) {
    using namespace std::chrono;
    EXPECT_EQ(eng::isoUtcTime(system_clock::time_point{}), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(eng::isoUtcTime(system_clock::time_point{milliseconds(1709647629123)}), "2024-03-05T14:07:09.123Z");
    // One millisecond before the epoch has to round down to second -1 with 999 ms left; rounding
    // toward zero would give second 0 and -1 ms.
    EXPECT_EQ(eng::isoUtcTime(system_clock::time_point{milliseconds(-1)}), "1969-12-31T23:59:59.999Z");
}

} // namespace
