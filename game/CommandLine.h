#pragma once
// The game's command line. parse() never exits: it reports a bad flag or value in `error`.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace game {

struct CommandLine {
    bool help = false;
    bool version = false;
    bool headless = false;
    bool autoplay = false;
    bool monkey = false; // random swipes and taps (reliability runs)
    bool dev = false;
    bool verbose = false; // info lines on the terminal too (the log file always has them)
    bool fixedDt = false; // fixed frame time even in a window
    float fixedDtValue = 1.0f / 60.0f;
    int64_t frames = -1; // -1: until quit
    bool untilStore = false; // end after the first frame drawn with the store on screen
    int levels = -1; // autoplay: levels to play
    std::string bot = "expert"; // autoplay: the bot's skill (BotSkill::named)
    bool botGiven = false;
    int startLevel = -1; // autoplay: the level to begin at (-1: the saved one)
    uint64_t seed = 1;
    bool seedGiven = false;
    std::string dataDir;
    std::string contentDir;
    int width = 540, height = 960;
    bool sizeGiven = false; // --size: the remembered window size is not used
    bool fullscreen = false; // --fullscreen
    std::string screenshotPath;
    int64_t screenshotAt = -1;
    std::string recordPath;
    std::string replayPath;
    std::string csvPath;
    std::string tourDir; // --tour DIR: the screenshot tour (implies --autoplay)
    std::string error; // empty when the line was good

    static CommandLine parse(const std::vector<std::string>& args);
    // Checks the files and folders the line names: the content folder holds build.json, the
    // replay file can be read, and the folders that output files go to exist. Returns the first
    // problem in one line, or an empty text.
    std::string checkFiles() const;
    static std::string usage();
};

} // namespace game
