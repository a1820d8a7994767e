#pragma once
// Where the game's content (scenes, templates, stages) lives: the folder given by
// RALLYSHOT_CONTENT or --content, else beside the executable (../share/rallyshot/content),
// else the source tree the build came from, else the installed prefix.
#include <string>
#include <vector>

namespace eng {

class Content {
public:
    static const std::string& root();
    static void setRoot(const std::string& dir);
    // A content-relative path ("scenes/gameplay.json") made absolute.
    static std::string path(const std::string& relative);
    static bool exists(const std::string& relative);
    // Reads content/build.json: {"scenes": [...], "layers": {"8": "Ground", ...}}.
    static std::vector<std::string> loadBuildList();
    static std::string readText(const std::string& relative);
};

} // namespace eng
