// The content validator on a copy of the game's content: clean as shipped, and broken in the ways
// a designer breaks it, each reported on a line that names the file and what is wrong.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The -1 stays when the command can't be started or doesn't exit normally, so such a run matches
// neither the 0 nor the 1 that the tests expect.
struct RunResult {
    int code = -1;
    std::string out;
};

// Runs the built validator through the shell. The quotes keep a path with spaces one argument, and
// 2>&1 puts stdout and stderr into the same text, so a failed expectation prints both.
RunResult validate(const fs::path& content) {
    std::string cmd = std::string(RS_BINARY_DIR) + "/tools/validate-content --content '" + content.string() + "' 2>&1";
    RunResult r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // The pipe is read to its end before this. Closing it earlier would cut the report short and
    // could kill the validator by a signal while it is still writing.
    int status = pclose(p);
    // pclose gives a wait status, not the exit code itself, so the code has to be unpacked. If the
    // shell can't find the tool, it exits with 127, and that arrives here as 127.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string read(const fs::path& f) {
    std::ifstream in(f);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The temporary stream is closed at the end of the statement, so the text is on disk before the
// validator starts. The old content is truncated.
void write(const fs::path& f, const std::string& text) { std::ofstream(f) << text; }

// Replaces the first occurrence of `from` (which must be there) in a file.
void edit(const fs::path& f, const std::string& from, const std::string& to) {
    std::string text = read(f);
    size_t at = text.find(from);
    // A fatal assertion returns from this function only, which is why it returns void. The file
    // then stays as it was and the test goes on, with the text that wasn't found in the failure
    // message.
    ASSERT_NE(at, std::string::npos) << from << " not in " << f;
    text.replace(at, from.size(), to);
    write(f, text);
}

// Gives each test its own copy of the content in a temporary directory, so the breakages are made
// there and not in the source tree.
struct ContentCopy : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "rs-content-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable string. It also creates the
        // directory, and the copy below then fills it with what the content directory holds.
        dir = mkdtemp(pattern.data());
        fs::copy(RS_SOURCE_CONTENT_DIR, dir, fs::copy_options::recursive);
    }
    void TearDown() override {
        // With an error code, a failed removal doesn't throw out of the teardown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // A line of the report that mentions every part.
    static bool reported(const std::string& out, const std::vector<std::string>& parts) {
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            bool all = true;
            // The parts may stand in any order, but all on the same line: a file named in one
            // message and a fault named in another don't add up to a match.
            for (auto& p : parts) all &= line.find(p) != std::string::npos;
            if (all) return true;
        }
        return false;
    }
};

// Also the ground for the cases below: exit code 1 after a breakage means something only if the
// unbroken copy gives 0.
TEST_F(ContentCopy, TheShippedContentIsClean) {
    RunResult r = validate(dir);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("is clean"), std::string::npos) << r.out;
}

TEST_F(ContentCopy, EachBreakageFailsWithALineNamingTheFileAndTheFault) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> breakIt;
        std::vector<std::string> line; // all of these on one line of the report
    };
    // The report names the file where the fault shows, which need not be the one edited: 51 levels
    // are written to loader.json, and the line is expected to name gameplay.json.
    const Case cases[] = {
        {"a missing obstacle template",
         [](const fs::path& d) { fs::remove(d / "templates/obstacles/hammer.json"); },
         {"stages/level01.json", "/obstacles/0", "templates/obstacles/hammer.json", "does not exist"}},
        {"a missing skin",
         [](const fs::path& d) { fs::remove(d / "templates/skins/robot.json"); },
         {"scenes/gameplay.json", "SkinController._skins[5]", "templates/skins/robot.json"}},
        {"a reference to no object",
         [](const fs::path& d) {
             // Only the reference loses its last letter. Searching with the "_node" key in front
             // keeps the edit to a reference held by that field.
             edit(d / "scenes/gameplay.json", "\"_node\": \"@finishNode\"", "\"_node\": \"@finishNod\"");
         },
         {"scenes/gameplay.json", "_node", "broken reference", "finishNod"}},
        {"a stage whose finish is too close to the start",
         [](const fs::path& d) { edit(d / "stages/level02.json", "\"length\": 120", "\"length\": 3.5"); },
         {"stages/level02.json", "/length", "not more than 2 ahead of the start"}},
        {"a friend group off the track",
         [](const fs::path& d) {
             edit(d / "stages/level04.json", "{\"z\": 12, \"x\": 0, \"count\": 3}",
                  "{\"z\": 12, \"x\": 2.5, \"count\": 3}");
         },
         {"stages/level04.json", "/friends/0", "outside the track"}},
        {"two friends closer than 1",
         [](const fs::path& d) {
             edit(d / "stages/level01.json", "{\"z\": 26, \"x\": 1.5, \"count\": 3",
                  "{\"z\": 14.7, \"x\": 0.3, \"count\": 3");
         },
         {"stages/level01.json", "/friends/1", "(0.3, 14.7)", "less than 1 apart"}},
        {"an edge blocked all the way to the finish",
         [](const fs::path& d) {
             // The text found is the end of an existing entry, so the wall is added right after it
             // in the same list. The report is expected to name the friend group left without
             // room, not the wall.
             edit(d / "stages/level01.json", "\"duration\": 1.6}",
                  "\"duration\": 1.6}, {\"kind\": \"wall\", \"z\": 90, \"x\": -1.8, \"width\": 0.4, \"depth\": 22}");
         },
         {"stages/level01.json", "/friends/4", "finds no free spot at its edge"}},
        {"a run speed that differs from its stage",
         [](const fs::path& d) { edit(d / "stages/level05.json", "\"speed\": 6.0", "\"speed\": 6.5"); },
         {"scenes/gameplay.json", "_followSpeed[4]", "stages/level05.json"}},
        {"more levels than stages",
         [](const fs::path& d) { edit(d / "scenes/loader.json", "\"_levelsCount\": 50", "\"_levelsCount\": 51"); },
         {"scenes/gameplay.json", "_levelsCount is 51"}},
        {"too few cameras",
         [](const fs::path& d) { edit(d / "scenes/gameplay.json", ", \"@bossCam:VirtualCamera\"]", "]"); },
         {"scenes/gameplay.json", "at least 4"}},
        {"an obstacle collider without its tag",
         [](const fs::path& d) {
             edit(d / "templates/obstacles/wall.json", "\"tag\": \"Obstacle\"", "\"tag\": \"Wall\"");
         },
         {"templates/obstacles/wall.json", "tagged \"Wall\"", "\"Obstacle\""}},
        {"the highest marker below the module's top",
         [](const fs::path& d) {
             edit(d / "scenes/gameplay.json", "\"position\": [0, 8.0, 0]", "\"position\": [0, 9.0, 0]");
         },
         {"scenes/gameplay.json", "highest multiplier marker", "below the module's top"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a fresh copy, or the breakages would pile up and an earlier fault
        // could answer for a later one. The copy of the last case is removed by the fixture's own
        // teardown.
        TearDown();
        SetUp();
        c.breakIt(dir);
        RunResult r = validate(dir);
        // Exactly 1, so that a crash (-1) or a tool that wasn't found (127) doesn't pass for a
        // reported fault.
        EXPECT_EQ(r.code, 1) << r.out;
        EXPECT_TRUE(reported(r.out, c.line)) << "expected a line with all of the parts; got:\n" << r.out;
    }
}

} // namespace
