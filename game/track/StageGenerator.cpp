/*
 * Turns a stage's JSON description into the scene JSON that the scene loader builds from. The
 * loader calls generate or shape with the scene's parameters; both check them with readParams,
 * read the stage file through load and parse into a Stage, and hand that to writeStage. Reading
 * throws a LoadError naming the place of the first broken rule, so the writing half can rely on
 * the ranges. For a lazy stage, shape gives the root's keys and the object and component counts
 * without writing every piece, which works only while pieces of one form really make the same
 * objects.
 */
#include "game/track/StageGenerator.h"

#include "eng/core/Content.h"
#include "eng/core/Json.h"
#include "eng/core/SceneLoader.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <initializer_list>
#include <map>

namespace game {

namespace {

// ---- reading ------------------------------------------------------------------------------

// Shortest text that reads back as the same float ("1.35", not "1.350000").
// Six significant digits: a limit worked out in floats reads "1.6", not "1.5999999".
std::string num(float v) {
    // Negative zero compares equal to 0 as well, so it is written "0" where %g would give "-0".
    if (v == 0) return "0";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

// A rule the value breaks, said as it is ("\"count\" must be 1 to 20 (it is 30)", "unknown key
// \"x\"; expected one of ..."), after where it stands.
[[noreturn]] void bad(const eng::JsonView& v, const std::string& what) {
    throw eng::LoadError(v.where() + ": " + what);
}

// Throws at the first key outside the known ones, so a misspelt optional key stops the load
// instead of quietly leaving its default in force.
void checkKeys(const eng::JsonView& j, std::initializer_list<const char*> known) {
    for (const std::string& k : j.keys()) {
        bool ok = false;
        std::string list;
        for (const char* n : known) {
            ok |= k == n;
            list += (list.empty() ? "" : ", ") + std::string(n);
        }
        if (!ok) bad(j.get(k), "unknown key \"" + k + "\"; expected one of " + list);
    }
}

// Only a missing key gives the fallback; a key that is present is read whatever it holds. The
// result is not range-checked here, so callers wrap it in ranged or positive where limits matter.
float number(const eng::JsonView& j, const char* key, float fallback) {
    eng::JsonView v = j.get(key);
    if (!v.valid()) return fallback;
    return v.asFloat();
}

float required(const eng::JsonView& j, const char* key) {
    eng::JsonView v = j.get(key);
    if (!v.valid()) j.fail(std::string("the key \"") + key + "\"");
    return v.asFloat();
}

// Values outside a range name the key and the range.
float ranged(const eng::JsonView& j, const char* key, float value, float lo, float hi) {
    // The negated test also turns away NaN, which fails both comparisons. When the key is absent
    // and a default is being checked, there is no view of the value, so the error points at the
    // enclosing object.
    if (!(value >= lo && value <= hi)) {
        eng::JsonView v = j.get(key);
        bad(v.valid() ? v : j,
            std::string("\"") + key + "\" must lie in [" + num(lo) + ", " + num(hi) + "] (it is " + num(value) + ")");
    }
    return value;
}

// Strictly above 0, unlike ranged, whose bounds are inclusive. The two are nested where a value
// must lie above 0 and at or below a maximum.
float positive(const eng::JsonView& j, const char* key, float value) {
    if (!(value > 0)) {
        eng::JsonView v = j.get(key);
        bad(v.valid() ? v : j, std::string("\"") + key + "\" must be above 0 (it is " + num(value) + ")");
    }
    return value;
}

// Sane bounds for what a stage may hold; the content validator checks the game's finer rules.
constexpr size_t kMaxFriends = 500;
constexpr size_t kMaxObstacles = 200;

// Somewhere along the longest track; whether it is on this stage's track (before its finish) is
// the content validator's check, with a message that says so.
float alongTrack(const eng::JsonView& j, const char* key, float value, const Stage&) {
    return ranged(j, key, value, -StageTrack::kBehindStart, StageTrack::kMaxLength + StageTrack::kBeyondEnd);
}

// The place of a value below the one at `where` (a view works its place out by walking the
// whole document, which for every friend of a crowd stage was most of the stage's reading).
std::string below(const std::string& where, const std::string& step) {
    // The root's place ends in " /", so its step is joined without another slash: "f.json /" and
    // "speed" give "f.json /speed", while "f.json /friends" and "3" give "f.json /friends/3".
    const bool top = where.size() >= 2 && where.compare(where.size() - 2, 2, " /") == 0;
    return where + (top ? "" : "/") + step;
}

// Unrolls each group into single friends with finished positions, so the later steps never deal
// with shapes or rows. A missing list leaves the stage without friends; a present one must be an
// array.
void readFriends(const eng::JsonView& list, Stage& s) {
    if (!list.valid()) return;
    if (!list.isArray()) list.fail("an array of friend groups");
    // Friends' middles keep 0.2 inside the track's edge. Twice this reach is also the widest a
    // shape may be.
    const float reach = StageTrack::kEdgeX - 0.2f;
    const std::string listWhere = list.where();
    for (size_t g = 0; g < list.size(); ++g) {
        eng::JsonView j = list[g];
        const std::string where = below(listWhere, std::to_string(g));
        if (!j.isObject()) j.fail("a friend group {\"z\": ..., \"x\": ..., \"count\": ...}");
        checkKeys(j, {"z", "x", "count", "shape", "width", "spacing", "across", "poses"});
        const float z = alongTrack(j, "z", required(j, "z"), s);
        const float x = number(j, "x", 0);
        eng::JsonView av = j.get("across");
        const int32_t across = av.valid() ? av.asInt() : 1;
        if (across < 1 || across > StageTrack::kMaxAcross)
            bad(av, "\"across\" must be 1 to " + std::to_string(StageTrack::kMaxAcross) + " (it is " +
                        std::to_string(across) + ")");
        eng::JsonView cv = j.get("count");
        const int32_t count = cv.valid() ? cv.asInt() : 1;
        // Twenty rows at most, however wide: a group with across 3 may hold up to 60 friends.
        const int32_t maxCount = 20 * across;
        if (count < 1 || count > maxCount)
            bad(cv, "\"count\" must be 1 to " + std::to_string(maxCount) +
                        (across > 1 ? " with \"across\" " + std::to_string(across) : "") + " (it is " +
                        std::to_string(count) + ")");
        // Rounds up so that a part-filled last row counts: 7 friends at 3 abreast give (7 + 2) / 3
        // = 3 rows.
        const int32_t rows = (count + across - 1) / across;
        std::string shape = j.has("shape") ? j.get("shape").asString() : "line";
        const float width = ranged(j, "width", number(j, "width", 1.0f), 0.0f, 2.0f * reach);
        const float spacing = ranged(j, "spacing", number(j, "spacing", StageTrack::kFriendSpacing), 0.0f, 20.0f);
        // The range above admits 0 and up; this adds the stricter lower limit, which spacing must
        // exceed and not merely equal.
        if (!(spacing > StageTrack::kMinFriendGap))
            bad(j.get("spacing"), "\"spacing\" must be above " + num(StageTrack::kMinFriendGap) +
                                      " (friends stand more than that apart along z)");
        std::vector<std::string> poses;
        if (eng::JsonView p = j.get("poses"); p.valid()) {
            if (!p.isArray() || p.size() == 0) p.fail("a non-empty array of idle pose names");
            for (size_t i = 0; i < p.size(); ++i) poses.push_back(p[i].asString());
        }
        for (int32_t n = 0; n < count; ++n) {
            // Rows of `across` friends abreast, the shape placing each row's middle.
            const int32_t k = n / across, inRow = std::min(across, count - k * across);
            // Centres the row on the friends it really has. With count 7 and across 3, the full
            // rows stand at -1, 0 and 1 times kAbreast, and the last row's single friend stands at
            // 0 instead of at the left.
            const float abreast =
                (static_cast<float>(n % across) - 0.5f * static_cast<float>(inRow - 1)) * StageTrack::kAbreast;
            float fx = x;
            // Runs from 0 at the first row to 1 at the last. A single row takes 0.5, which avoids
            // a division by zero and puts a diagonal or an arc at its middle, x.
            const float t = rows > 1 ? static_cast<float>(k) / static_cast<float>(rows - 1) : 0.5f;
            // For x 0, width 2 and five rows, a diagonal gives -1, -0.5, 0, 0.5, 1; a zigzag gives
            // -1, 1, -1, 1, -1; an arc gives about 1, 0.71, 0, -0.71, -1, so it starts on the
            // opposite side from the diagonal. An unknown shape is caught here because count is at
            // least 1 and the loop runs.
            if (shape == "line") fx = x;
            else if (shape == "diagonal") fx = x - width * 0.5f + width * t;
            else if (shape == "zigzag") fx = x + ((k % 2) ? 0.5f : -0.5f) * width;
            else if (shape == "arc") fx = x + width * 0.5f * std::cos(t * eng::kPi);
            else
                bad(j.get("shape"),
                    "\"shape\" must be \"line\", \"diagonal\", \"zigzag\" or \"arc\" (it is \"" + shape + "\")");
            fx += abreast;
            StageFriend f;
            f.position = eng::Vec3(fx, 0, z + spacing * static_cast<float>(k));
            f.poses = poses;
            // Friends of a group share the group's place, so a later message about one of them
            // points at the entry to edit.
            f.where = where;
            // Tested on each finished position, since x, width and the abreast offset can each be
            // in range and still add up to a place off the track.
            if (std::fabs(fx) > reach)
                bad(j, "friend " + std::to_string(n + 1) + " of this group stands at x " + num(fx) +
                           ", outside the track (|x| at most " + num(reach) + ")");
            if (s.friends.size() >= kMaxFriends)
                bad(j, "a stage holds at most " + std::to_string(kMaxFriends) + " friends");
            s.friends.push_back(std::move(f));
        }
    }
}

// Fills in the fields of the obstacle's own kind and, for all four kinds, the rectangle minX to
// maxX and minZ to maxZ that it can take up on the ground. The defaults given here are those of a
// stage entry that leaves the key out.
void readObstacles(const eng::JsonView& list, Stage& s) {
    if (!list.valid()) return;
    if (!list.isArray()) list.fail("an array of obstacles");
    const float half = StageTrack::kWalkHalfWidth;
    const std::string listWhere = list.where();
    for (size_t i = 0; i < list.size(); ++i) {
        eng::JsonView j = list[i];
        if (!j.isObject()) j.fail("an obstacle {\"kind\": ..., \"z\": ...}");
        eng::JsonView kv = j.get("kind");
        if (!kv.valid()) j.fail("the key \"kind\"");
        std::string kind = kv.asString();
        StageObstacle o;
        o.where = below(listWhere, std::to_string(i));
        o.z = alongTrack(j, "z", required(j, "z"), s);
        if (s.obstacles.size() >= kMaxObstacles)
            bad(j, "a stage holds at most " + std::to_string(kMaxObstacles) + " obstacles");
        // -1 stands for no "enable" key. A negative number in the file is refused just below, so a
        // negative enableAfter can only mean an obstacle that is there from the start, while 0
        // still means a hidden one.
        o.enableAfter = j.has("enable") ? j.get("enable").asFloat() : -1.0f;
        if (o.enableAfter > 600) bad(j.get("enable"), "\"enable\" must be at most 600 seconds");
        if (j.has("enable") && o.enableAfter < 0) bad(j.get("enable"), "\"enable\" must be 0 or more seconds");
        if (kind == "wall") {
            checkKeys(j, {"kind", "z", "x", "width", "height", "depth", "enable"});
            o.kind = StageObstacleKind::Wall;
            o.x = number(j, "x", 0);
            o.width = positive(j, "width", number(j, "width", 1.2f));
            // positive runs first to shut out 0, which the inclusive lower bound of ranged would
            // let through; the height ends up above 0 and at most 10.
            o.height = ranged(j, "height", positive(j, "height", number(j, "height", 1.2f)), 0.0f, 10.0f);
            o.depth = ranged(j, "depth", positive(j, "depth", number(j, "depth", 0.5f)), 0.0f, 40.0f);
            // The wall's x and z are its middle: at x 1 with the default width 1.2 it covers 0.4
            // to 1.6.
            o.minX = o.x - o.width * 0.5f;
            o.maxX = o.x + o.width * 0.5f;
            o.minZ = o.z - o.depth * 0.5f;
            o.maxZ = o.z + o.depth * 0.5f;
        } else if (kind == "hammer") {
            checkKeys(j, {"kind", "z", "x", "width", "length", "swing", "duration", "rest", "enable"});
            o.kind = StageObstacleKind::Hammer;
            o.x = number(j, "x", 0);
            o.width = positive(j, "width", number(j, "width", 1.2f));
            o.length = ranged(j, "length", number(j, "length", 2.4f), 0.5f, 6.0f);
            o.swing = ranged(j, "swing", number(j, "swing", 90.0f), -120.0f, 120.0f);
            o.duration = ranged(j, "duration", number(j, "duration", 1.0f), 0.05f, 30.0f);
            o.rest = ranged(j, "rest", number(j, "rest", 0.0f), -60.0f, 60.0f);
            // The punch swings the head both ways about the rest angle, up to the handle's reach.
            const float reachZ = o.length + 0.4f;
            o.minX = o.x - o.width * 0.5f;
            o.maxX = o.x + o.width * 0.5f;
            // With the default length of 2.4 this covers 2.8 before and behind the hammer's z.
            o.minZ = o.z - reachZ;
            o.maxZ = o.z + reachZ;
        } else if (kind == "mover") {
            checkKeys(j, {"kind", "z", "from", "to", "width", "speed", "wait", "enable"});
            o.kind = StageObstacleKind::Mover;
            // A mover has no "x" key; o.x holds the end it starts from. Both ends are required
            // because no default would suit them.
            o.x = required(j, "from");
            o.to = required(j, "to");
            o.width = positive(j, "width", number(j, "width", 1.0f));
            // Must be above 0, because obstacleCopy divides by it.
            o.speed = ranged(j, "speed", positive(j, "speed", number(j, "speed", 1.2f)), 0.0f, 50.0f);
            o.wait = ranged(j, "wait", number(j, "wait", 0.5f), 0.0f, 10.0f);
            // The ends may come in either order: from 2 to -1 with width 1 covers -1.5 to 2.5.
            o.minX = std::min(o.x, o.to) - o.width * 0.5f;
            o.maxX = std::max(o.x, o.to) + o.width * 0.5f;
            o.minZ = o.z - 0.4f;
            o.maxZ = o.z + 0.4f;
        } else if (kind == "rotator") {
            checkKeys(j, {"kind", "z", "x", "radius", "speed", "enable"});
            o.kind = StageObstacleKind::Rotator;
            o.x = number(j, "x", 0);
            o.radius = ranged(j, "radius", number(j, "radius", 1.0f), 0.3f, 3.0f);
            o.speed = ranged(j, "speed", number(j, "speed", 90.0f), -3600.0f, 3600.0f);
            // Negative speeds are allowed and turn it the other way, so 0 lies inside the range
            // and needs a check of its own.
            if (o.speed == 0) bad(j.get("speed"), "\"speed\" must not be 0 (a rotator turns)");
            // The square around the full circle, since the bar sweeps through every angle.
            o.minX = o.x - o.radius;
            o.maxX = o.x + o.radius;
            o.minZ = o.z - o.radius;
            o.maxZ = o.z + o.radius;
        } else {
            bad(kv, "\"kind\" must be \"wall\", \"hammer\", \"mover\" or \"rotator\" (it is \"" + kind + "\")");
        }
        // An obstacle may overhang the walkable strip by up to 1 on either side. This uses the
        // whole reach, so a mover is judged by its farthest ends and not by where it starts.
        if (o.minX < -half - 1.0f || o.maxX > half + 1.0f)
            bad(j, "the obstacle reaches x " + num(o.minX) + " to " + num(o.maxX) +
                       ", too far beyond the track (|x| at most " + num(half + 1.0f) + ")");
        s.obstacles.push_back(o);
    }
}

// ---- writing ------------------------------------------------------------------------------

std::string quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        // Quotes and backslashes get a backslash in front and then fall through to be added
        // themselves.
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", c);
            out += hex;
            continue;
        }
        out += c;
    }
    return out + "\"";
}

std::string vec(float x, float y, float z) { return "[" + num(x) + ", " + num(y) + ", " + num(z) + "]"; }

// The items must already be JSON text, for they are joined as they stand; quoted is the variant
// for plain strings.
std::string list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
    return out + "]";
}

std::string quoted(const std::vector<std::string>& names) {
    std::vector<std::string> q;
    for (auto& n : names) q.push_back(quote(n));
    return list(q);
}

// Obstacles play "hit" through the scene's sound manager when a friend runs into them.
std::string hitRelay(const std::string& sfxRef) {
    // Without a sound target there is no handler to write. The empty result is dropped by
    // components, or tested by the caller where it is joined by hand.
    if (sfxRef.empty()) return "";
    return R"({"type": "CollisionHandler", "triggers": [{"otherTransformTag": "Friend", "onTriggerEnter": [{"target": )" +
           quote(sfxRef) + R"(, "call": "SfxManager.PlayOneShot", "arg": "hit"}]}]})";
}

// A "components" key from the entries that are not empty ("" when none are).
std::string components(std::initializer_list<std::string> entries) {
    std::vector<std::string> kept;
    for (const std::string& e : entries)
        if (!e.empty()) kept.push_back(e);
    // The leading comma belongs to the result, so it can follow another key directly and leaves no
    // stray comma when there is nothing to write.
    return kept.empty() ? "" : ", \"components\": " + list(kept);
}

// The pieces of one list of a stage. The build writes every piece; the count told at the load
// writes only the first piece of each form (pieces of one form make the same objects and
// components) and counts how many of each form there are.
class Pieces {
public:
    explicit Pieces(bool all) : all_(all) {}
    template <class Make>
    void add(size_t form, Make&& make) {
        // The form is counted even when its piece is then skipped. make is called at once and only
        // for a piece that is kept, so the count costs little text and a lambda may refer to loop
        // variables.
        auto [it, first] = forms_.try_emplace(form);
        ++it->second.n;
        if (!all_ && !first) return;
        // Remembers where the form's first piece stands in items_, for countLeftOut to measure it.
        if (first) it->second.item = items_.size();
        items_.push_back(make());
    }
    std::string text() const { return list(items_); }
    // Adds what the pieces left out make.
    bool countLeftOut(const std::string& where, uint64_t& objects, uint64_t& components) const {
        for (const auto& [form, f] : forms_) {
            // Nothing is left out when all pieces were written or when the form has just one.
            if (all_ || f.n < 2) continue;
            uint64_t o = 0, c = 0;
            if (!eng::SceneLoader::countObjects(items_[f.item], where, o, c)) return false;
            // The first piece is already counted as part of the stage's text, hence n - 1: five
            // friends of one form add four times what one friend makes.
            objects += (f.n - 1) * o;
            components += (f.n - 1) * c;
        }
        return true;
    }

private:
    struct Form {
        size_t n = 0, item = 0;
    };
    bool all_;
    std::map<size_t, Form> forms_;
    std::vector<std::string> items_;
};

// How far each grass strip reaches under the road, so that no gap shows along its edge.
constexpr float kGrassUnderRoad = 0.1f;

void groundPieces(const Stage& s, Pieces& pieces) {
    // The ground starts behind the runner's start and goes on past the finish, so neither end of
    // it lies at the track's own ends.
    const float start = -StageTrack::kBehindStart, end = s.length + StageTrack::kBeyondEnd;
    int index = 0;
    // The 0.01 margin keeps rounding in the repeated addition from adding a sliver of ground at
    // the end.
    for (float z0 = start; z0 < end - 0.01f; z0 += StageTrack::kSegment, ++index) {
        // The last segment is cut to what remains, so its length and middle are worked out from z0
        // and z1 and not from kSegment.
        const float z1 = std::min(end, z0 + StageTrack::kSegment);
        const float len = z1 - z0, zc = (z0 + z1) * 0.5f;
        // One piece: a wide ground collider and, along the middle, the walkable strip. The grass
        // is a strip on each side, reaching a little under the road: one wide box under the road
        // would be painted and then painted over on a quarter of the screen.
        const bool odd = index % 2 != 0;
        const std::string grassColor = odd ? "#7cc45a" : "#72bb51";
        const float grassInner = StageTrack::kWalkHalfWidth - kGrassUnderRoad;
        // Each strip runs from just under the road to the ground's outer edge. If the walkable
        // half were 3 and the ground half 10, it would go from 2.9 to 10: width 7.1, middle at
        // 6.45.
        const float grassWidth = StageTrack::kGroundHalfWidth - grassInner;
        auto grass = [&](const char* name, float side) {
            return std::string(R"({"name": ")") + name + R"(", "position": )" +
                   vec(side * (grassInner + grassWidth * 0.5f), 0, 0) + R"(, "scale": )" + vec(grassWidth, 0.5f, len) +
                   R"(, "components": [{"type": "MeshRenderer", "mesh": "box", "color": ")" + grassColor + R"("}]})";
        };
        // Segments differ only in numbers and colours, so one form serves them all: a ground
        // object with two grass strips and a road. The ground's middle is at -0.25 with a height
        // of 0.5, which puts its top at 0; the road is raised by 0.01 to show above the grass it
        // overlaps.
        pieces.add(0, [&] {
            return
            R"({"name": "Ground", "tag": "Ground", "layer": "Ground", "position": )" + vec(0, -0.25f, zc) +
            R"(, "components": [{"type": "BoxCollider", "size": )" + vec(StageTrack::kGroundHalfWidth * 2, 0.5f, len) +
            R"(}, {"type": "NavGround", "size": )" + vec(StageTrack::kWalkHalfWidth * 2, 0.5f, len) +
            R"(}], "children": [)" + grass("GrassLeft", -1) + ", " + grass("GrassRight", 1) +
            R"(, {"name": "Road", "position": [0, 0.01, 0], "scale": )" +
            vec(StageTrack::kWalkHalfWidth * 2, 0.5f, len) +
            R"(, "components": [{"type": "MeshRenderer", "mesh": "box", "color": ")" + (odd ? "#6e7688" : "#687082") +
            R"("}]}]})";
        });
    }
}

std::string edges(const Stage& s) {
    const float start = -StageTrack::kBehindStart, end = s.length + StageTrack::kBeyondEnd;
    // One strip per side runs the whole length, so the edges need no pieces: from -10 to 110 it
    // would be 120 long with its middle at 50.
    const float zc = (start + end) * 0.5f, len = end - start;
    const float x = StageTrack::kWalkHalfWidth + 0.05f;
    auto edge = [&](const char* name, float ex) {
        return std::string(R"({"name": ")") + name + R"(", "position": )" + vec(ex, 0.06f, zc) + R"(, "scale": )" +
               vec(0.12f, 0.12f, len) +
               R"(, "components": [{"type": "MeshRenderer", "mesh": "box", "color": "#ffffff"}]})";
    };
    return "[" + edge("EdgeRight", x) + ", " + edge("EdgeLeft", -x) + "]";
}

// Used both when the templates are checked and when copies are written, so the path found to exist
// is the path the scene asks for.
const char* templateOf(StageObstacleKind kind) {
    switch (kind) {
    case StageObstacleKind::Wall: return "templates/obstacles/wall.json";
    case StageObstacleKind::Hammer: return "templates/obstacles/hammer.json";
    case StageObstacleKind::Mover: return "templates/obstacles/mover.json";
    case StageObstacleKind::Rotator: return "templates/obstacles/rotator.json";
    }
    return "";
}
const char* const kFriendTemplate = "templates/friend.json";

// Writes a template reference with the stage's sizes as overrides of the template's named parts.
// The names "hit", "pivot", "handle", "end" and "rail" must therefore match the ids within the
// templates. The sound handler goes on the parts a friend can run into.
std::string obstacleCopy(const StageObstacle& o, const std::string& id, const std::string& sfxRef) {
    const std::string relay = hitRelay(sfxRef);
    std::string copy;
    switch (o.kind) {
    case StageObstacleKind::Wall:
        // The part is lifted by half its height so that it stands on the ground and is not sunk
        // into it.
        copy = R"({"template": ")" + std::string(templateOf(StageObstacleKind::Wall)) + R"(", "id": )" + quote(id) +
               R"(, "position": )" + vec(o.x, 0, o.z) + R"(, "overrides": {"hit": {"position": )" +
               vec(0, o.height * 0.5f, 0) + R"(, "scale": )" + vec(o.width, o.height, o.depth) + components({relay}) +
               "}}}";
        break;
    case StageObstacleKind::Hammer: {
        // The blocked area reaches half a head beyond the handle at both ends: for length 2.4 it
        // is 2 * (2.4 + 0.35) = 5.5 deep. The target angle is written as rest plus swing, so a
        // rest of -30 and a swing of 90 give 60.
        const float headDepth = 0.7f;
        copy =
            R"({"template": ")" + std::string(templateOf(StageObstacleKind::Hammer)) + R"(", "id": )" + quote(id) +
            R"(, "position": )" + vec(o.x, 0, o.z) + R"(, "components": [{"type": "NavObstacle", "size": )" +
            vec(o.width, 1.0f, 2.0f * (o.length + headDepth * 0.5f)) + R"(}], "overrides": {"pivot": {"rotation": )" +
            vec(o.rest, 0, 0) + R"(, "components": [{"type": "HammerObstacle", "_targetZ": )" + num(o.rest + o.swing) +
            R"(, "_duration": )" + num(o.duration) + R"(}]}, "hit": {"position": )" + vec(0, o.length, 0) +
            R"(, "scale": )" + vec(o.width, 0.7f, headDepth) + components({relay}) + R"(}, "handle": {"position": )" +
            vec(0, o.length * 0.5f, 0) + R"(, "scale": )" + vec(0.2f, o.length, 0.2f) + components({relay}) + "}}}";
        break;
    }
    case StageObstacleKind::Mover:
        // The copy itself stays at x 0, so "from" and "to" can be used directly as positions of
        // its parts. _ratio is the inverse of the speed, about 0.83 for 1.2. The rail spans both
        // ends plus the width: from 2 to -1 with width 1 it is 4 long with its middle at 0.5.
        copy = R"({"template": ")" + std::string(templateOf(StageObstacleKind::Mover)) + R"(", "id": )" + quote(id) +
               R"(, "position": )" + vec(0, 0, o.z) + R"(, "overrides": {"hit": {"position": )" + vec(o.x, 0.5f, 0) +
               R"(, "scale": )" + vec(o.width, 1.0f, 0.8f) +
               R"(, "components": [{"type": "MoverObstacle", "_ratio": )" + num(1.0f / o.speed) + R"(, "_wait": )" +
               num(o.wait) + "}" + (relay.empty() ? "" : ", " + relay) + R"(]}, "end": {"position": )" +
               vec(o.to, 0.5f, 0) + R"(}, "rail": {"position": )" + vec((o.x + o.to) * 0.5f, 0.03f, 0) +
               R"(, "scale": )" + vec(std::fabs(o.to - o.x) + o.width, 0.06f, 0.3f) + "}}}";
        break;
    case StageObstacleKind::Rotator:
        // The bar is as long as the circle is wide, so its ends reach the radius that is blocked
        // for navigation.
        copy = R"({"template": ")" + std::string(templateOf(StageObstacleKind::Rotator)) + R"(", "id": )" + quote(id) +
               R"(, "position": )" + vec(o.x, 0, o.z) + R"(, "components": [{"type": "NavObstacle", "radius": )" +
               num(o.radius) + R"(}], "overrides": {"hit": {"scale": )" + vec(o.radius * 2.0f, 0.3f, 0.3f) +
               R"(, "components": [{"type": "ObstacleRotator", "_speedY": )" + num(o.speed) + "}" +
               (relay.empty() ? "" : ", " + relay) + "]}}}";
        break;
    }
    if (o.enableAfter < 0) return copy;
    // A hidden obstacle: a random enabler on a wrapper shows it after a random delay.
    const std::string hidden = id + "-hidden";
    std::string inner = copy;
    // The wrapper takes over the obstacle's id and the copy gets the "-hidden" one, so "s-o3"
    // becomes "s-o3-hidden" inside "s-o3". Each kind writes its id near the front, and the first
    // quoted match is the one replaced; the inactive flag goes in right behind it.
    inner.replace(inner.find(quote(id)), quote(id).size(), quote(hidden) + R"(, "active": false)");
    // The wrapper stays active, since its enabler has to run while the obstacle inside is still
    // off.
    return R"({"id": )" + quote(id) +
           R"(, "name": "RandomObstacle", "components": [{"type": "RandomEnabler", "Duration": )" + num(o.enableAfter) +
           R"(, "OnRandomTimeFinished": [{"target": )" + quote("@" + hidden) +
           R"(, "call": "GameObject.SetActive", "arg": true}]}], "children": [)" + inner + "]}";
}

// Shirts of the friends, in turn along the stage, so that a crowd is colourful.
const char* const kShirts[] = {"#f2b632", "#2fb34a", "#e8590c", "#be4bdb", "#15aabf", "#fa5252", "#82c91e", "#f783ac"};

std::string friendCopy(const StageFriend& f, size_t index) {
    std::string out =
        std::string(R"({"template": ")") + kFriendTemplate + R"(", "position": )" + vec(f.position.x, 0, f.position.z);
    // Without poses the follower entry is left out, and the friend keeps what its template says.
    if (!f.poses.empty())
        out += R"(, "components": [{"type": "PlayerFollower", "_parametrName": )" + quoted(f.poses) + "}]";
    // The index runs over the whole stage, not one group, so the eight colours repeat with friends
    // 0, 8, 16 and so on.
    out += std::string(R"(, "overrides": {"body": {"components": [{"type": "Figure", "shirtColor": ")") +
           kShirts[index % (sizeof kShirts / sizeof kShirts[0])] + R"("}]}})";
    return out + "}";
}

// Trees along both sides of the track, every so often: they show the speed.
void scenery(const Stage& s, Pieces& trees) {
    const float end = s.length + StageTrack::kBeyondEnd;
    int k = 0;
    for (float z = -StageTrack::kBehindStart + 4; z < end; z += 9.0f, ++k) {
        // At k 0 the right tree gets 4.2 + 3 * 0.9 = 6.9 from the middle, height 1.25 and 3
        // further along z; the left one gets 4.2, height 1 and 1 further. No random numbers are
        // used, so a stage looks the same at each load.
        for (int side = -1; side <= 1; side += 2) {
            // A fixed pattern: distance from the road and size vary with the index.
            const float x = side * (4.2f + static_cast<float>((k * 7 + (side > 0 ? 3 : 0)) % 5) * 0.9f);
            const float h = 1.0f + static_cast<float>((k * 5 + (side > 0 ? 1 : 4)) % 4) * 0.25f;
            const float zz = z + static_cast<float>((k * 3 + side + 2) % 4);
            // Each tree is three objects with two renderers, whatever its size or colour, which is
            // why all of them share form 0.
            trees.add(0, [&] {
                return R"({"name": "Tree", "position": )" + vec(x, 0, zz) +
                            R"(, "children": [{"name": "Trunk", "position": )" + vec(0, 0.5f * h, 0) +
                            R"(, "scale": )" + vec(0.25f, 0.5f * h, 0.25f) +
                            R"(, "components": [{"type": "MeshRenderer", "mesh": "cylinder", "color": "#8a5a32"}]}, )" +
                            R"({"name": "Crown", "position": )" + vec(0, 1.3f * h + 0.4f, 0) + R"(, "scale": )" +
                            vec(1.3f * h, 1.5f * h, 1.3f * h) +
                            R"(, "components": [{"type": "MeshRenderer", "mesh": "sphere", "color": ")" +
                            ((k + side) % 3 == 0 ? "#4f9d3a" : ((k + side) % 3 == 1 ? "#5cb845" : "#3e8a31")) +
                            R"("}]}]})";
            });
        }
    }
}

} // namespace

const char* StageGenerator::kindName(StageObstacleKind kind) {
    switch (kind) {
    case StageObstacleKind::Wall: return "wall";
    case StageObstacleKind::Hammer: return "hammer";
    case StageObstacleKind::Mover: return "mover";
    case StageObstacleKind::Rotator: return "rotator";
    }
    return "?";
}

Stage StageGenerator::parse(const eng::JsonView& root, const std::string& relativePath) {
    if (!root.isObject())
        root.fail("a stage object {\"speed\": ..., \"length\": ..., \"friends\": [...], \"obstacles\": [...]}");
    // "notes" is accepted here and not read further.
    checkKeys(root, {"name", "speed", "length", "friends", "obstacles", "notes"});
    Stage s;
    s.file = relativePath;
    s.name = root.has("name") ? root.get("name").asString() : relativePath;
    // The speed must be above 0 and at most 100.
    s.speed = ranged(root, "speed", positive(root, "speed", required(root, "speed")), 0.0f, 100.0f);
    const std::string rootWhere = root.where();
    s.speedWhere = below(rootWhere, "speed");
    // A short track is caught by the content validator, which knows where the finish lands.
    s.length = positive(root, "length", required(root, "length"));
    // Called for its check alone; the value is already stored.
    ranged(root, "length", s.length, 0.0f, StageTrack::kMaxLength);
    s.lengthWhere = below(rootWhere, "length");
    // Obstacles are read first, so a stage with mistakes in both lists reports the obstacle's.
    readObstacles(root.get("obstacles"), s);
    readFriends(root.get("friends"), s);
    return s;
}

Stage StageGenerator::load(const std::string& relativePath) {
    if (!eng::Content::exists(relativePath))
        throw eng::LoadError(eng::Content::path(relativePath) + ": the stage file does not exist");
    // The document is held here until parse has finished with the views into it.
    auto doc = eng::JsonDocument::load(eng::Content::path(relativePath));
    return parse(doc->root(), relativePath);
}

namespace {

void checkTemplates(const Stage& s) {
    // Missing templates are named here, with the stage line that wants them.
    for (const StageObstacle& o : s.obstacles)
        if (!eng::Content::exists(templateOf(o.kind)))
            throw eng::LoadError(o.where + ": the " + StageGenerator::kindName(o.kind) + " template \"" +
                                 templateOf(o.kind) + "\" does not exist");
    // All friends share one template, so one check is enough and the first friend gives the place
    // to name.
    if (!s.friends.empty() && !eng::Content::exists(kFriendTemplate))
        throw eng::LoadError(s.friends.front().where + ": the friend template \"" + kFriendTemplate +
                             "\" does not exist");
}

// The root's own keys.
std::string rootKeys(const Stage& s, const std::string& id, bool lazy) {
    // Keys without the enclosing braces, since writeStage goes on with "children" while shape
    // closes the object straight away. Both must describe the same root, so a new root key belongs
    // here. The stage starts inactive.
    return R"("id": )" + quote(id) + R"(, "name": )" + quote(s.name) + R"(, "active": false)" +
           (lazy ? R"(, "lazy": true)" : "");
}

// The stage's root OBJECT, every piece of its lists written when `all`, else one of each form.
struct StageText {
    // The finished text comes with the pieces it was made of, because countChildren still needs
    // their tallies.
    std::string text;
    Pieces ground, trees, obstacles, friends;
    explicit StageText(bool all) : ground(all), trees(all), obstacles(all), friends(all) {}
};

// With `all` false the text is a cut-down stage good only for counting. An obstacle's form is its
// kind times 2, plus 1 when hidden, so plain and hidden ones of a kind are tallied apart. The
// sound reference is the same for the whole stage and so needs no form of its own.
StageText writeStage(const Stage& s, const std::string& id, const std::string& sfxRef, bool lazy, bool all) {
    const float L = s.length;
    StageText t(all);
    // Done before anything is written, so a missing template is reported against the stage's entry
    // and not from within generated text.
    checkTemplates(s);
    groundPieces(s, t.ground);
    scenery(s, t.trees);
    // An obstacle's copy makes what its kind's template makes, and a wrapper when it is hidden.
    for (size_t i = 0; i < s.obstacles.size(); ++i)
        t.obstacles.add(static_cast<size_t>(s.obstacles[i].kind) * 2 + (s.obstacles[i].enableAfter >= 0),
                        [&] { return obstacleCopy(s.obstacles[i], id + "-o" + std::to_string(i + 1), sfxRef); });
    // A friend that names its poses is written in a form of its own.
    for (size_t i = 0; i < s.friends.size(); ++i)
        t.friends.add(s.friends[i].poses.empty() ? 0 : 1, [&] { return friendCopy(s.friends[i], i); });
    // Obstacles come before the friends: a contact reaches the side made first first, so an
    // obstacle hears a friend's touch before the friend is knocked out.
    t.text = "{" + rootKeys(s, id, lazy) + R"(, "children": [
  {"name": "Path", "components": [
    {"type": "SplinePath", "points": [)" +
             vec(0, 0, 0) + ", " + vec(0, 0, L * 0.5f) + ", " + vec(0, 0, L) + R"(]},
    {"type": "NavSurface", "agentRadius": 0.3, "agentHeight": 1.8, "cellSize": 0.3, "buildOnEnable": false},
    {"type": "path"}],
   "children": )" +
             t.ground.text() +
             R"(},
  {"name": "Edges", "children": )" +
             edges(s) + R"(},
  {"name": "Scenery", "children": )" +
             t.trees.text() + R"(},
  {"name": "Obstacles", "children": )" +
             t.obstacles.text() + R"(},
  {"name": "Friends", "children": )" +
             t.friends.text() + R"(}]})";
    return t;
}

// The generator's parameters, checked.
struct StageParams {
    std::string path, id, sfx;
    bool lazy = false;
};

// Shared by generate and shape, so both accept and refuse the same parameters. "generate" is let
// through as a known key although the message lists only the other four.
StageParams readParams(const eng::JsonView& params) {
    for (const std::string& k : params.keys())
        if (k != "generate" && k != "id" && k != "file" && k != "sfx" && k != "lazy")
            bad(params.get(k),
                "unknown key \"" + k + "\" for the stage generator; expected \"id\", \"file\", \"sfx\" and \"lazy\"");
    eng::JsonView file = params.get("file");
    if (!file.valid()) params.fail("the key \"file\" (the stage file, e.g. \"stages/level01.json\")");
    eng::JsonView id = params.get("id");
    if (!id.valid()) params.fail("the key \"id\" (the stage root's id in the scene)");
    StageParams p;
    p.path = file.asString();
    // Checked here as well as in load, so the error points at the scene's "file" key.
    if (!eng::Content::exists(p.path)) bad(file, "the stage file \"" + p.path + "\" does not exist");
    p.sfx = params.has("sfx") ? params.get("sfx").asString() : "";
    // An empty or missing "sfx" means no hit sound; anything else has to be a reference to an
    // object.
    if (!p.sfx.empty() && p.sfx[0] != '@') bad(params.get("sfx"), "\"sfx\" must be a reference \"@id\"");
    eng::JsonView lazy = params.get("lazy");
    // A missing "lazy" counts as false, but a present one of another type is refused rather than
    // converted.
    if (lazy.valid() && !lazy.isBool()) bad(lazy, "\"lazy\" must be true or false");
    p.lazy = lazy.valid() && lazy.asBool();
    p.id = id.asString();
    return p;
}

} // namespace

std::string StageGenerator::expand(const Stage& s, const std::string& id, const std::string& sfxRef, bool lazy) {
    return writeStage(s, id, sfxRef, lazy, true).text;
}

bool StageGenerator::countChildren(const Stage& s, const std::string& id, const std::string& sfxRef,
                                   uint64_t& objects, uint64_t& components) {
    // Lazy is passed as false because it adds only a key to the root and changes no count.
    const StageText t = writeStage(s, id, sfxRef, false, false);
    // A count of 0 objects is treated as a failure; without that test the subtraction below would
    // wrap round to a huge unsigned number.
    uint64_t o = 0, c = 0;
    // The root itself is one object without components.
    if (!eng::SceneLoader::countObjects(t.text, s.file, o, c) || o == 0) return false;
    o -= 1;
    for (const Pieces* p : {&t.ground, &t.trees, &t.obstacles, &t.friends})
        if (!p->countLeftOut(s.file, o, c)) return false;
    // The results are handed over only after every step has worked, so a false return leaves the
    // caller's values as they were.
    objects = o;
    components = c;
    return true;
}

std::optional<eng::SceneLoader::Shape> StageGenerator::shape(const eng::JsonView& params) {
    const StageParams p = readParams(params);
    // Decided before the stage file is read, so a stage that is not lazy costs nothing here.
    if (!p.lazy) return std::nullopt;
    const Stage stage = load(p.path);
    eng::SceneLoader::Shape out;
    // A failed count gives no shape, the same answer as for a stage that is not lazy.
    if (!countChildren(stage, p.id, p.sfx, out.objects, out.components)) return std::nullopt;
    // p.lazy is true by now, so these are the same keys that generate writes for this stage.
    out.head = "{" + rootKeys(stage, p.id, true) + "}";
    return out;
}

std::string StageGenerator::generate(const eng::JsonView& params) {
    const StageParams p = readParams(params);
    return expand(load(p.path), p.id, p.sfx, p.lazy);
}

namespace {
// The constant exists so that its initialiser runs during static initialisation and registers both
// functions under "stage" without a call from elsewhere.
const bool kRegistered = [] {
    eng::SceneLoader::registerGenerator("stage", &StageGenerator::generate, true, &StageGenerator::shape);
    return true;
}();
} // namespace

} // namespace game
