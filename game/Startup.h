#pragma once
// Starts the game for a parsed command line and runs it to the end. Returns the exit code.
#include "game/CommandLine.h"

namespace game {

int run(const game::CommandLine& cl);

} // namespace game
