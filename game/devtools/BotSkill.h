#pragma once
// How well the built-in player plays: a few human limits applied to the same bot. A person
// reacts a moment after something appears, misses the exact point they aim at, can swipe only
// so fast, and notices an obstacle only when it is near. docs/balance.md explains the values.
#include <cstdint>
#include <optional>
#include <string>

namespace game {

struct BotSkill {
    std::string name;
    // Off: taps PLAY and the panels' buttons but never drags during the run.
    bool drags = true;
    // Seconds between what the screen shows and the finger acting on it.
    float reactionSeconds = 0;
    // Spread (standard deviation, world units, along x and along z) of the point the crosshair
    // is put on around the friend it is meant for; one draw per target.
    float aimErrorUnits = 0;
    // The fastest drag, in degrees of aim per second.
    float maxYawPerSecond = 150;
    float maxPitchPerSecond = 90;
    // How far ahead an obstacle in the runner's lane is noticed, in seconds of running.
    float obstacleLookSeconds = 1.3f;

    // idle, novice, average, expert (the default).
    static std::optional<BotSkill> named(const std::string& name);
    static const BotSkill& expert();
    static std::string names(); // "idle, novice, average, expert"
};

// A small seeded generator of its own, so that the bot's draws leave the game's random
// numbers (mover starts, random obstacles) the same for every skill.
class BotRandom {
public:
    explicit BotRandom(uint64_t seed = 1) : state_(seed) {}
    uint64_t next();
    float uniform(); // [0, 1)
    float normal(); // mean 0, deviation 1

private:
    uint64_t state_;
};

} // namespace game
