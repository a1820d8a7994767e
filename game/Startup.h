#pragma once
// Starts the game for a parsed command line and runs it to the end. Returns the exit code.
#include "engine/app/CommandLine.h"

namespace game {

int run(const eng::CommandLine& cl);

} // namespace game
