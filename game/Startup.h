#pragma once
// Starts the game for a parsed command line and runs it to the end. Returns the exit code.
#include "eng/platform/WindowState.h"
#include "game/CommandLine.h"

namespace game {

int run(const game::CommandLine& cl);

// Where the window opens: the remembered place, unless --size asks for a size (then that size,
// centred, not full screen); --fullscreen starts full screen either way.
eng::WindowPlacement windowPlacementFor(const game::CommandLine& cl, const eng::WindowPlacement& remembered);

} // namespace game
