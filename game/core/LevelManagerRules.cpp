// The content rules of the levels (LevelManager): every stage switched off until its level, its
// track, its friends with room to run, ground wherever a shot can land.
#include "eng/core/Content.h"
#include "eng/core/ContentRules.h"
#include "eng/core/Json.h"
#include "eng/motion/SplinePath.h"
#include "eng/nav/NavSurface.h"
#include "eng/physics/Collider.h"
#include "game/core/ContentChecks.h"
#include "game/core/LevelManager.h"
#include "game/crowd/FriendDistanceController.h"
#include "game/crowd/PlayerFollower.h"
#include "game/finale/PostLevel.h"
#include "game/gun/Gun.h"
#include "game/player/PlayerStateMachine.h"
#include "game/track/StageGenerator.h"
#include "game/track/path.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace game {

namespace {

using eng::ContentCheck;
using eng::GameObject;
using eng::Vec3;

// A ground rectangle that friends must keep clear of, with the words that name it in a problem
// report.
struct Obstruction {
    Area area;
    std::string what;
};

// The limits one stage is checked against. The edges default to the StageTrack constants and may
// be replaced by the scene's platform limits; startZ and finishZ are filled in for each stage from
// its spline.
struct Track {
    float edgeRight = StageTrack::kEdgeX, edgeLeft = -StageTrack::kEdgeX;
    float startZ = 0, finishZ = 0;
};

// Where friends stand and whether each has a free spot at its nearer edge. The friends come with
// their location in the stage file (or the scene), the obstructions with what they are.
void checkFriends(const ContentCheck& check, const std::string& file,
                  const std::vector<std::pair<Vec3, std::string>>& friends,
                  const std::vector<Obstruction>& obstructions, const Track& t) {
    for (auto& [p, where] : friends) {
        // Standing exactly on an edge counts as outside. The test is written as a negation so that
        // a NaN position is reported too.
        if (!(p.x < t.edgeRight && p.x > t.edgeLeft))
            check.problemIn(file, where + ": a friend at x " + ContentCheck::num(p.x) + " stands outside the edges (" +
                                      ContentCheck::num(t.edgeLeft) + " to " + ContentCheck::num(t.edgeRight) + ")");
        // With the start at 0, a friend at z 1 is refused and one at 1.1 is accepted. A friend
        // outside the range skips the obstruction and free-spot checks, which would only add
        // follow-up problems, but it still takes part in the spacing check below.
        if (p.z <= t.startZ + 1.0f || p.z >= t.finishZ) {
            check.problemIn(file, where + ": a friend at z " + ContentCheck::num(p.z) +
                                      " must stand ahead of the start (" + ContentCheck::num(t.startZ) +
                                      ") and before the finish (" + ContentCheck::num(t.finishZ) + ")");
            continue;
        }
        for (auto& o : obstructions)
            if (o.area.contains(p.x, p.z, 0.4f))
                check.problemIn(file, where + ": a friend at (" + ContentCheck::num(p.x) + ", " +
                                          ContentCheck::num(p.z) + ") stands in the way of " + o.what);
        // The panic run: the nearer edge (a tie goes to the -x edge), spots at steps of 1 ahead.
        float edge = std::fabs(p.x - t.edgeRight) < std::fabs(p.x - t.edgeLeft) ? t.edgeRight : t.edgeLeft;
        // With edges at 3 and -3, a friend at x 1 is 2 from the right edge and 4 from the left, so
        // spots are tried at x 3. The search begins level with the friend, at i = 0, and ends at
        // the first spot that no obstruction covers.
        bool free = false;
        for (int i = 0; i < FriendDistanceController::kMaxSearchSteps && !free; ++i) {
            float z = p.z + static_cast<float>(i);
            // A spot exactly at the finish still counts; one beyond it does not, even if search
            // steps remain.
            if (z > t.finishZ) break;
            bool blocked = false;
            for (auto& o : obstructions) blocked |= o.area.contains(edge, z, 0.5f);
            free = !blocked;
        }
        if (!free)
            check.problemIn(file, where + ": the friend at (" + ContentCheck::num(p.x) + ", " + ContentCheck::num(p.z) +
                                      ") finds no free spot at its edge (x " + ContentCheck::num(edge) +
                                      ") before the finish");
    }
    // More than the gap apart: sorted along z, each friend against the ones less than the gap ahead.
    std::vector<std::pair<Vec3, std::string>> zs = friends;
    // Sorting a copy leaves the caller's list in its order. It also lets the inner loop stop at
    // the first friend more than the gap ahead in z, since the ones after it are at least as far
    // away.
    std::sort(zs.begin(), zs.end(), [](auto& a, auto& b) { return a.first.z < b.first.z; });
    const float gap = StageTrack::kMinFriendGap;
    for (size_t i = 0; i < zs.size(); ++i)
        for (size_t j = i + 1; j < zs.size() && zs[j].first.z - zs[i].first.z <= gap; ++j) {
            const Vec3 &a = zs[i].first, &b = zs[j].first;
            const float dx = a.x - b.x, dz = a.z - b.z;
            // Closeness in z alone is no problem, so the full ground distance decides. If the gap
            // were 2, friends 3 apart in x and 1 in z would pass with 9 + 1 = 10 against 4. The
            // squares avoid a root, and a distance equal to the gap is reported.
            if (!(dx * dx + dz * dz > gap * gap))
                check.problemIn(file, zs[j].second + ": friends at (" + ContentCheck::num(a.x) + ", " +
                                          ContentCheck::num(a.z) + ") and (" + ContentCheck::num(b.x) + ", " +
                                          ContentCheck::num(b.z) + ") stand less than " + ContentCheck::num(gap) +
                                          " apart");
        }
}

// The projectile's follower speed, read from the template file, so that no second engine is made
// while the scene is built.
float projectileSpeedOf(const std::string& tmpl) {
    // A result of 0 makes the lead in landings 0, so without a readable template only the
    // crosshair's own landing points are tested.
    if (tmpl.empty() || !eng::Content::exists(tmpl)) return 0;
    try {
        auto doc = eng::JsonDocument::load(eng::Content::path(tmpl));
        eng::JsonView root = doc->root();
        // The template may wrap its object in "root" or be that object itself; both forms are
        // read.
        if (root.has("root")) root = root.get("root");
        eng::JsonView comps = root.get("components");
        for (size_t i = 0; comps.valid() && i < comps.size(); ++i)
            if (comps[i].get("type").isString() && comps[i].get("type").asString() == "ParabolaFollower")
                return comps[i].has("speed") ? comps[i].get("speed").asFloat() : 10.0f;
    } catch (const std::exception&) {}
    // Reached when the file cannot be parsed or holds no ParabolaFollower. A follower that gives
    // no speed returns 10 above instead.
    return 0;
}

// Samples shots along the whole run and looks for ground under each landing point. Each z step
// tries 3 player positions, 3 yaws and 2 reaches, with and without the lead, which makes up to 36
// points. The caller must make sure that _forwardSense is above 0, because the reaches are divided
// by it.
void landings(const eng::ContentCheck& check, const std::string& label, const std::string& stageFile, GameObject* stage,
              const std::vector<GameObject*>& stageRoots, PlayerStateMachine& psm, Gun& gun, const Track& t,
              LevelManager* lm, size_t index) {
    // Gathered once for the stage, before the sampling loops, so that the objects are not searched
    // again for every shot. An object tagged Ground but without a collider adds no area.
    std::vector<Area> ground;
    check.forEachObject([&](GameObject& o) {
        if (o.tag != "Ground" || !activeWith(o, stageRoots, stage)) return;
        // The finale's ground moves with the finale when the level starts; only the stage's counts.
        if (!ContentCheck::isAncestor(stage, &o)) return;
        if (auto* c = o.getComponent<eng::Collider>()) ground.push_back(areaOf(*c));
    });
    // A stage without a run speed gets 0, which removes the lead; the rule compares the lengths of
    // the two lists only when it knows the level count.
    const float speed = index < lm->_followSpeed.size() ? lm->_followSpeed[index] : 0;
    // The projectile's follower speed, for the lead (the gun reads it on its first frame).
    const float projectileSpeed = projectileSpeedOf(gun._projectileTemplate.path);
    // A lower sense means a longer reach: at 0.5 the near and far distances become 20 and 90.
    const float nearZ = 10.0f / gun._forwardSense, farZ = 45.0f / gun._forwardSense;
    const float muzzleY = gun._spawnpose ? gun._spawnpose->transform().position().y : 1.0f;
    for (float z = t.startZ; z <= t.finishZ; z += 2.0f)
        for (float px : {psm._leftLimit, 0.0f, psm._rightLimit})
            for (float yaw : {-25.0f, 0.0f, 25.0f})
                for (float reach : {nearZ, farZ}) {
                    // Yaw 0 points along +z, so the sine moves the point sideways and the cosine
                    // forward. From x 0 and z 10, a yaw of 25 degrees with reach 20 lands near
                    // (8.45, 28.13).
                    float cx = px + std::sin(yaw * eng::kDeg2Rad) * reach,
                          cz = z + std::cos(yaw * eng::kDeg2Rad) * reach;
                    // The slanted distance from the muzzle, at height muzzleY, to the landing
                    // point: reach 20 from height 1 gives about 20.02.
                    float d = std::sqrt(reach * reach + muzzleY * muzzleY);
                    // The lead grows with the distance and both speeds. With a ratio of 0.01, a
                    // run speed of 5 and a projectile speed of 10, the factor is 0.5, so a
                    // distance of 20 adds 10 to z.
                    float lead = d * gun.IncreaseZOfTargetRatio * speed * projectileSpeed;
                    for (float lz : {cz, cz + lead}) {
                        // One area under the point is enough, so ground may be pieced together
                        // from several colliders.
                        bool on = false;
                        for (auto& a : ground) on |= a.contains(cx, lz);
                        if (!on) {
                            check.problemIn(stageFile, label + ": a shot from (" + ContentCheck::num(px) + ", " +
                                                           ContentCheck::num(z) + ") can land at (" +
                                                           ContentCheck::num(cx) + ", " + ContentCheck::num(lz) +
                                                           "), where there is no ground tagged \"Ground\"");
                            // Stops at the stage's first miss: one gap in the ground would
                            // otherwise be reported again for many neighbouring samples.
                            return;
                        }
                    }
                }
}

} // namespace

// Checks the manager's lists first, then each stage in turn: its path, its finish, its friends and
// its landing points. A stage whose path cannot be used is left early, since the later checks take
// their start and finish from the spline.
RS_CONTENT_RULE(stages, eng::kRulesGameplay) {
    // The value -1 stands for a note that is absent, and the comparison with the playable stages
    // is then skipped.
    const int32_t levelsCount = check.note("levelsCount").value_or(-1); // from the loader scene
    auto* lm = check.one<LevelManager>("LevelManager");
    if (!lm) return;
    std::vector<GameObject*> stageRoots;
    for (size_t i = 0; i < lm->_stage.size(); ++i) {
        GameObject* s = lm->_stage[i].get();
        if (!s) {
            check.problem("LevelManager._stage[" + std::to_string(i) + "] is not set");
            continue;
        }
        if (s->activeSelf()) check.problem("stage root " + ContentCheck::nameOf(s) + " must be inactive in the scene");
        // Holds only the roots that are set, so its indexes can differ from those of _stage. It is
        // passed on whole to activeWith, together with the one stage taken as switched on.
        stageRoots.push_back(s);
    }
    if (lm->_stage.empty()) check.problem("LevelManager._stage is empty");
    for (size_t i = 0; i < lm->_followSpeed.size(); ++i)
        if (!(lm->_followSpeed[i] > 0))
            check.problem("LevelManager._followSpeed[" + std::to_string(i) + "] must be above 0");
    // LevelManager picks the fog and the background by the level's parity, 0 or 1, so both indexes
    // must exist in each list.
    if (lm->color.size() < 2) check.problem("LevelManager.color needs 2 fog colours (even and odd levels)");
    if (lm->_background.size() < 2) check.problem("LevelManager._background needs 2 backgrounds (even and odd levels)");
    for (auto& b : lm->_background)
        if (b && b->activeSelf())
            check.problem("background " + ContentCheck::nameOf(b.get()) + " must be inactive in the scene");
    if (lm->_chooseStagePAge && lm->_chooseStagePAge->activeSelf())
        check.problem("LevelManager._chooseStagePAge must be inactive");
    // The same minimum that LevelManager plays by. With 5 stages and 4 speeds only 4 levels are
    // playable, so a level count of 5 is a problem.
    const size_t playable = std::min(lm->_stage.size(), lm->_followSpeed.size());
    if (levelsCount >= 0 && (levelsCount < 1 || static_cast<size_t>(levelsCount) > playable))
        check.problem("SaveData._levelsCount is " + std::to_string(levelsCount) + " but there are " +
                      std::to_string(lm->_stage.size()) + " stages and " + std::to_string(lm->_followSpeed.size()) +
                      " run speeds");

    // The stage files behind the generated roots.
    std::vector<StageSource> sources;
    // Filled from the scene file. If that file cannot be read, the lists may stay empty, and
    // stages without a matching source are checked by their scene objects instead.
    std::vector<std::string> refs;
    try {
        auto doc = eng::JsonDocument::load(check.file());
        findStages(doc->root(), sources);
        findStageRefs(doc->root(), refs);
    } catch (const std::exception&) {}
    auto* post = check.one<PostLevel>("PostLevel", false);
    auto fds = check.all<FriendDistanceController>();
    Track base;
    // Entry 0 is the edge on the +x side and entry 1 the one on the -x side. Any other list size
    // keeps the default edges.
    if (!fds.empty() && fds[0]->_limitOfPlatforms.size() == 2) {
        base.edgeRight = fds[0]->_limitOfPlatforms[0];
        base.edgeLeft = fds[0]->_limitOfPlatforms[1];
    }
    auto* psm = check.one<PlayerStateMachine>("PlayerStateMachine", false);
    Gun* gun = psm ? psm->Gun.get() : nullptr;

    for (size_t i = 0; i < lm->_stage.size(); ++i) {
        GameObject* stage = lm->_stage[i].get();
        if (!stage) continue;
        std::string label = "stage " + std::to_string(i + 1) + " " + ContentCheck::nameOf(stage);
        // Exactly one active "Path" once this stage is on.
        std::vector<GameObject*> paths;
        // Looks through all the objects and not just the stage's own, because a Path elsewhere in
        // the scene that is active at the same time would be a second one.
        check.forEachObject([&](GameObject& o) {
            if (o.name == "Path" && activeWith(o, stageRoots, stage)) paths.push_back(&o);
        });
        if (paths.size() != 1) {
            check.problem(label +
                          ": there must be exactly one active object named \"Path\" with this stage on (there are " +
                          std::to_string(paths.size()) + ")");
            // With several paths the checks go on with the first, so that its other problems show
            // up in the same pass; with none there is nothing to measure.
            if (paths.empty()) continue;
        }
        GameObject* path = paths[0];
        auto* spline = path->getComponent<eng::SplinePath>();
        if (!path->getComponent<eng::NavSurface>()) check.problem(label + ": its \"Path\" has no NavSurface");
        if (!path->getComponent<game::path>())
            check.problem(label + ": its \"Path\" has no path component (it rebuilds the walkable mesh)");
        // The third point is required because the finish is worked out from worldPoint(2) below.
        if (!spline || spline->pointCount() < 3) {
            check.problem(label + ": its \"Path\" needs a SplinePath of at least 3 points");
            continue;
        }
        // Each point must lie strictly further along z than the one before, so two points at the
        // same z are reported as well.
        for (int k = 1; k < spline->pointCount(); ++k)
            if (!(spline->worldPoint(k).z > spline->worldPoint(k - 1).z))
                check.problem(label + ": the spline must run toward +z (point " + std::to_string(k) + ")");
        Track t = base;
        t.startZ = spline->worldPoint(0).z;
        const float endZ = spline->worldPoint(spline->pointCount() - 1).z;
        const float offset = post ? post->_offset : 0;
        // The finish is the third spline point moved back by the PostLevel offset: a point at z
        // 100 with an offset of 15 gives 85. Without a PostLevel the offset is 0.
        t.finishZ = spline->worldPoint(2).z - offset;

        std::string stageFile = check.file();
        std::optional<Stage> model;
        // References are matched to stages by position, so the i-th one found must belong to
        // _stage[i]. An empty reference matches no source, because the compared text starts with
        // "@".
        std::string ref = i < refs.size() ? refs[i] : "";
        for (auto& s : sources)
            if ("@" + s.id == ref) {
                stageFile = eng::Content::path(s.file);
                try {
                    model = StageGenerator::load(s.file);
                } catch (const std::exception& e) {
                    // A stage file that fails to load is reported, and model stays empty, so
                    // friends and obstacles are then taken from the scene objects.
                    check.problemIn(eng::Content::path(s.file), e.what());
                }
            }
        // The finish: more than 2 ahead of the start, within reach of the spline's end.
        if (!(t.finishZ - t.startZ > 2.0f))
            check.problemIn(stageFile, (model ? model->lengthWhere + ": " : "") +
                                           std::string("the finish node lands at z ") + ContentCheck::num(t.finishZ) +
                                           ", not more than 2 ahead of the start (z " + ContentCheck::num(t.startZ) +
                                           "): the level would finish in its first frame");
        if (t.finishZ > endZ + 2.0f)
            check.problemIn(stageFile, "the finish node lands at z " + ContentCheck::num(t.finishZ) +
                                           ", more than 2 past the spline's end (z " + ContentCheck::num(endZ) +
                                           "): the run would never finish");
        // The speed is held both in the stage file and in the manager's list. The small tolerance
        // lets rounding differences through and still catches a change made in only one of them.
        if (model && i < lm->_followSpeed.size() && std::fabs(model->speed - lm->_followSpeed[i]) > 1e-4f)
            check.problem("LevelManager._followSpeed[" + std::to_string(i) + "] is " +
                          ContentCheck::num(lm->_followSpeed[i]) + " but " + model->file + " runs at " +
                          ContentCheck::num(model->speed));

        // Friends and what stands in their way.
        std::vector<std::pair<Vec3, std::string>> friends;
        std::vector<Obstruction> obstructions;
        // The model is preferred because its entries carry their place in the stage file, which
        // lets a problem point to it. The other branch can name only the scene object.
        if (model) {
            for (auto& f : model->friends) friends.push_back({f.position, f.where});
            for (auto& o : model->obstacles)
                obstructions.push_back({{o.minX, o.maxX, o.minZ, o.maxZ},
                                        std::string("the ") + StageGenerator::kindName(o.kind) + " at " + o.where});
        } else {
            ContentCheck::walk(stage, [&](GameObject& o) {
                if (o.getComponent<PlayerFollower>() && activeWith(o, stageRoots, stage))
                    friends.push_back({o.transform().position(), label + " friend " + ContentCheck::nameOf(&o)});
                if (o.tag == "Obstacle")
                    if (auto* c = o.getComponent<eng::Collider>())
                        obstructions.push_back({areaOf(*c), "the obstacle " + ContentCheck::nameOf(&o)});
            });
        }
        checkFriends(check, stageFile, friends, obstructions, t);
        if (model) {
            // Compares the friends in the scene with those in the file, which shows when the
            // generated stage no longer matches its source.
            int built = 0;
            ContentCheck::walk(stage, [&](GameObject& o) { built += o.getComponent<PlayerFollower>() ? 1 : 0; });
            if (built != static_cast<int>(model->friends.size()))
                check.problem(label + " holds " + std::to_string(built) + " friends but " + model->file + " places " +
                              std::to_string(model->friends.size()));
        }
        // Every shot lands on ground: the crosshair's reach at full yaw from both limits, plus the lead.
        if (gun && psm && gun->_forwardSense > 0)
            landings(check, label, stageFile, stage, stageRoots, *psm, *gun, t, lm, i);
    }
}

} // namespace game
