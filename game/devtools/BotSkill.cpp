#include "game/devtools/BotSkill.h"

#include <array>
#include <cmath>

namespace game {

namespace {
// Reaction: simple visual reaction times of adults are about 0.2 to 0.25 s; reacting to a hazard
// in a moving scene and choosing a side takes longer, and more so for someone new to the game.
// Aim: a thumb on a phone lands within about a centimetre of the point it means, which at the
// crosshair's distance is a few tenths of a unit for a practised player, close to a unit for a
// beginner. Drag: a relaxed thumb swipe turns the aim by 60 to 150 degrees per second. Look:
// an expert reads the road further ahead; below about 1.1 s a 0.45 s reaction could not get
// round a block in the middle at all, and beginners are late, not blind.
const std::array<BotSkill, 4>& table() {
    static const std::array<BotSkill, 4> skills{{
        {"idle", false, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {"novice", true, 0.45f, 0.9f, 85.0f, 50.0f, 1.2f},
        {"average", true, 0.30f, 0.5f, 100.0f, 65.0f, 1.2f},
        {"expert", true, 0.15f, 0.2f, 150.0f, 90.0f, 1.4f},
    }};
    return skills;
}
} // namespace

std::optional<BotSkill> BotSkill::named(const std::string& name) {
    for (const BotSkill& s : table())
        if (s.name == name) return s;
    return std::nullopt;
}

const BotSkill& BotSkill::expert() { return table()[3]; }

std::string BotSkill::names() {
    std::string out;
    for (const BotSkill& s : table()) out += (out.empty() ? "" : ", ") + s.name;
    return out;
}

uint64_t BotRandom::next() {
    // splitmix64
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

float BotRandom::uniform() { return static_cast<float>(next() >> 40) / static_cast<float>(1ull << 24); }

float BotRandom::normal() {
    // Box-Muller; 1 - u keeps the logarithm away from 0.
    float u = 1.0f - uniform(), v = uniform();
    return std::sqrt(-2.0f * std::log(u)) * std::cos(6.2831853f * v);
}

} // namespace game
