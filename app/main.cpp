// rallyshot: command line, picks headless or window, runs the frame loop.
#include "game/CommandLine.h"
#include "eng/core/Content.h"
#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/platform/QuickExit.h"
#include "game/Startup.h"

#include <cstdio>
#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    game::CommandLine cl = game::CommandLine::parse(args);
    if (cl.error.empty() && !cl.help && !cl.version) cl.error = cl.checkFiles();
    if (!cl.error.empty()) {
        std::fprintf(stderr, "rallyshot: %s\n%s", cl.error.c_str(), game::CommandLine::usage().c_str());
        return 2;
    }
    if (cl.help) {
        std::fputs(game::CommandLine::usage().c_str(), stdout);
        return 0;
    }
    if (cl.version) {
        // The second line says which content the program found (an installed game finds its own).
        std::printf("rallyshot %s\ncontent: %s\n", RS_VERSION, eng::Content::root().c_str());
        return 0;
    }
    // A windowed run ends without the graphics driver's tear-down once its files are closed.
    return eng::QuickExit::leave(game::run(cl));
}
