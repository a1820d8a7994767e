// rallyshot: command line, picks headless or window, runs the frame loop.
#include "engine/app/CommandLine.h"
#include "engine/core/Content.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "game/Startup.h"

#include <cstdio>
#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    eng::CommandLine cl = eng::CommandLine::parse(args);
    if (cl.error.empty() && !cl.help && !cl.version) cl.error = cl.checkFiles();
    if (!cl.error.empty()) {
        std::fprintf(stderr, "rallyshot: %s\n%s", cl.error.c_str(), eng::CommandLine::usage().c_str());
        return 2;
    }
    if (cl.help) {
        std::fputs(eng::CommandLine::usage().c_str(), stdout);
        return 0;
    }
    if (cl.version) {
        std::printf("rallyshot %s\n", RS_VERSION);
        return 0;
    }
    return game::run(cl);
}
