/*
 * Checks which folders are chosen for data and state, and what is reported when a folder cannot be
 * used. The first tests steer Paths through environment variables, which EnvVar puts back at the
 * end of its scope, and through an override held by Paths, which the test itself has to clear. The
 * ensureDir tests use real folders and look at both the verdict and the error text.
 */
#include "eng/platform/Paths.h"
#include "Scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using eng::Paths;
using test::ScratchDir;

namespace {

// Sets (or unsets) an environment variable for the lifetime of the object.
class EnvVar {
public:
    EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
        // Copied into a string before setenv runs, because changing the environment may invalidate
        // the pointer getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~EnvVar() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass literals.
    const char* name_;
    // No value means the variable was unset before, which is restored differently from one set to
    // empty text.
    std::optional<std::string> old_;
};

TEST(Paths, FoldersFollowTheBaseDirectoryVariables) {
    struct Case {
        const char* name;
        std::optional<std::string> dataHome, stateHome;
        std::string data, state;
    };
    // An empty or relative value counts as unset and falls back to the folder under HOME; the
    // slash ending "/s/" must not be doubled.
    const std::vector<Case> cases = {
        {"unset", std::nullopt, std::nullopt, "/home/p/.local/share/rallyshot", "/home/p/.local/state/rallyshot"},
        {"set", "/d", "/s/", "/d/rallyshot", "/s/rallyshot"},
        {"empty", "", "", "/home/p/.local/share/rallyshot", "/home/p/.local/state/rallyshot"},
        {"relative is ignored", "rel/data", "rel/state", "/home/p/.local/share/rallyshot",
         "/home/p/.local/state/rallyshot"},
    };
    EnvVar home("HOME", "/home/p");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnvVar data("XDG_DATA_HOME", c.dataHome);
        EnvVar state("XDG_STATE_HOME", c.stateHome);
        EXPECT_EQ(Paths::dataDir(), c.data);
        EXPECT_EQ(Paths::stateDir(), c.state);
        EXPECT_EQ(Paths::prefsFile(), c.data + "/progress.db");
    }
}

TEST(Paths, DataDirFlagOverridesBoth) {
    EnvVar data("XDG_DATA_HOME", "/d");
    Paths::setOverride("/tmp/somewhere");
    EXPECT_EQ(Paths::dataDir(), "/tmp/somewhere");
    EXPECT_EQ(Paths::stateDir(), "/tmp/somewhere");
    Paths::setOverride("relative/dir"); // taken against the working folder
    EXPECT_EQ(Paths::dataDir(), std::filesystem::current_path().string() + "/relative/dir");
    // An empty override switches it off. Left in place, it would redirect later lookups in the
    // same process.
    Paths::setOverride("");
    EXPECT_EQ(Paths::dataDir(), "/d/rallyshot");
}

TEST(Paths, EnsureDirCreatesMissingFolders) {
    ScratchDir dir;
    std::string deep = dir / "a/b/c";
    auto check = Paths::ensureDir(deep);
    EXPECT_TRUE(check.writable) << check.error;
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    EXPECT_TRUE(Paths::ensureDir(deep).writable); // already there
}

TEST(Paths, EnsureDirReportsWhatAndWhere) {
    ScratchDir dir;
    test::writeFile(dir / "file", "x");
    auto blocked = Paths::ensureDir(dir / "file/sub");
    EXPECT_FALSE(blocked.writable);
    EXPECT_NE(blocked.error.find(dir / "file"), std::string::npos) << blocked.error;
    EXPECT_NE(blocked.error.find("not a folder"), std::string::npos) << blocked.error;

    std::string locked = dir / "locked";
    std::filesystem::create_directory(locked);
    chmod(locked.c_str(), 0555);
    // Mode bits do not normally hold root back, hence runUnprivileged. The callback returns what
    // went wrong, or empty text when all is well.
    std::string problem = test::runUnprivileged([&]() -> std::string {
        auto existing = Paths::ensureDir(locked);
        if (existing.writable) return "read-only folder reported writable";
        if (existing.error.find(locked) == std::string::npos) return "error lacks the path: " + existing.error;
        auto inside = Paths::ensureDir(locked + "/new");
        if (inside.writable || inside.error.find("cannot create folder " + locked + "/new") == std::string::npos)
            return "creating inside: " + inside.error;
        return {};
    });
    EXPECT_EQ(problem, "");
}

} // namespace
