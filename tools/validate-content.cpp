// validate-content: loads every scene of the build list and every template in a fresh engine,
// resolves every reference, and checks the rules the game relies on in its content (tags, names,
// the track of every stage, cameras, the finale's column, lists that must be long enough, sound
// names, where friends stand and where shots land).
//
//   validate-content [--content DIR]
//
// Exit code 0 when the content is clean; 1 with one line per problem, each naming the file and
// what is wrong; 2 for a bad command line.
#include "eng/anim/Animator.h"
#include "eng/camera/CameraBrain.h"
#include "eng/camera/VirtualCamera.h"
#include "eng/core/Content.h"
#include "eng/core/Engine.h"
#include "eng/core/Json.h"
#include "eng/core/Layers.h"
#include "eng/core/Log.h"
#include "eng/core/SceneLoader.h"
#include "eng/fx/ParticleEffect.h"
#include "eng/audio/AudioSource.h"
#include "eng/motion/ParabolaFollower.h"
#include "eng/motion/PathFollower.h"
#include "eng/motion/SplinePath.h"
#include "eng/nav/NavAgent.h"
#include "eng/nav/NavObstacle.h"
#include "eng/nav/NavSurface.h"
#include "eng/physics/Collider.h"
#include "eng/physics/RigidBody.h"
#include "eng/render/MeshRenderer.h"
#include "eng/ui/Button.h"
#include "eng/ui/Image.h"
#include "eng/ui/Text.h"
#include "game/core/FxService.h"
#include "game/core/GameEvents.h"
#include "game/core/GameFlowService.h"
#include "game/core/LevelManager.h"
#include "game/core/PlayerService.h"
#include "game/core/SaveData.h"
#include "game/core/UIService.h"
#include "game/crowd/CheckDistanceFromWood.h"
#include "game/crowd/FriendAi.h"
#include "game/crowd/FriendDistanceController.h"
#include "game/crowd/PlayerFollower.h"
#include "game/crowd/TrigerFriend.h"
#include "game/devtools/ClickHandler.h"
#include "game/devtools/CollisionHandler.h"
#include "game/devtools/KeyHandler.h"
#include "game/finale/PostLevel.h"
#include "game/finale/TriggerKing.h"
#include "game/finale/WoodTrigger.h"
#include "game/fx/MixerController.h"
#include "game/fx/SfxManager.h"
#include "game/fx/VfXContoller.h"
#include "game/fx/VfxManager.h"
#include "game/player/PlayerInput.h"
#include "game/ui/UiWinMenuArrow.h"
#include "game/gun/Gun.h"
#include "game/gun/GunBooster.h"
#include "game/gun/HeartScaler.h"
#include "game/gun/ProjectileController.h"
#include "game/gun/ProjectileTrigger.h"
#include "game/obstacles/HammerObstacle.h"
#include "game/obstacles/MoverObstacle.h"
#include "game/obstacles/ObstacleController.h"
#include "game/obstacles/ObstacleRotator.h"
#include "game/obstacles/RandomEnabler.h"
#include "game/player/InputController.h"
#include "game/player/PlayerStateMachine.h"
#include "game/player/triggerPlayer.h"
#include "game/store/SkinController.h"
#include "game/store/Store.h"
#include "game/track/CameraAdjuster.h"
#include "game/track/CameraController.h"
#include "game/track/PathController.h"
#include "game/track/StageGenerator.h"
#include "game/track/path.h"
#include "game/ui/UiManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using eng::GameObject;
using eng::Vec3;

namespace {

// ---- the report --------------------------------------------------------------------------

struct Report {
    std::vector<std::string> lines;
    std::set<std::string> seen;
    void add(const std::string& file, const std::string& what) {
        // Locations from the file itself already start with its name.
        std::string line = what.rfind(file + ": ", 0) == 0 ? what : file + ": " + what;
        if (seen.insert(line).second) lines.push_back(line);
    }
};

std::string full(const std::string& relative) { return eng::Content::path(relative); }

// A number as people write it: "1.5", "-0.35", "12".
std::string num(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

// ---- scene walking -------------------------------------------------------------------------

void walk(GameObject* o, const std::function<void(GameObject&)>& fn) {
    if (!o) return;
    fn(*o);
    for (eng::Transform* c : o->transform().children()) walk(&c->gameObject(), fn);
}
void walkAll(const std::vector<GameObject*>& roots, const std::function<void(GameObject&)>& fn) {
    for (GameObject* r : roots) walk(r, fn);
}

template <class T>
std::vector<T*> all(const std::vector<GameObject*>& roots) {
    std::vector<T*> out;
    walkAll(roots, [&](GameObject& o) {
        for (auto& c : o.components())
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    });
    return out;
}

bool isAncestor(const GameObject* ancestor, const GameObject* o) {
    for (const eng::Transform* t = o ? &o->transform() : nullptr; t; t = t->parent())
        if (&t->gameObject() == ancestor) return true;
    return false;
}

// Whether o would be active in the scene once `stage` is switched on and the other stage roots
// stay off (the level set-up switches on one stage, nothing else).
bool activeWith(const GameObject& o, const std::vector<GameObject*>& stages, const GameObject* stage) {
    for (const eng::Transform* t = &o.transform(); t; t = t->parent()) {
        const GameObject& g = t->gameObject();
        bool isStage = std::find(stages.begin(), stages.end(), &g) != stages.end();
        if (isStage) {
            if (&g != stage) return false;
            continue;
        }
        if (!g.activeSelf()) return false;
    }
    return true;
}

std::string nameOf(const GameObject* o) { return o ? "\"" + o->path() + "\"" : "(none)"; }

bool hasParam(const eng::Animator& a, const std::string& name) {
    for (auto& p : a.parameters)
        if (p.name == name) return true;
    if (a.useDefaultParameters)
        for (auto& p : eng::Animator::defaultParameters())
            if (p.name == name) return true;
    return false;
}

// World-space bounds of a collider in x and z (its shape's box, turned and scaled).
struct Area {
    float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
    bool contains(float x, float z, float margin = 0) const {
        return x >= minX - margin && x <= maxX + margin && z >= minZ - margin && z <= maxZ + margin;
    }
};
Area areaOf(const eng::Collider& c) {
    eng::ShapeDesc s = c.localShape();
    Vec3 half = s.type == eng::ColliderShape::Box ? s.size * 0.5f
              : s.type == eng::ColliderShape::Sphere ? Vec3(s.radius)
                                                      : Vec3(s.radius, s.height * 0.5f, s.radius);
    Area a{1e9f, -1e9f, 1e9f, -1e9f};
    const eng::Transform& t = c.transform();
    for (int i = 0; i < 8; ++i) {
        Vec3 corner = s.center + Vec3((i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? half.z : -half.z);
        Vec3 w = t.transformPoint(corner);
        a.minX = std::min(a.minX, w.x);
        a.maxX = std::max(a.maxX, w.x);
        a.minZ = std::min(a.minZ, w.z);
        a.maxZ = std::max(a.maxZ, w.z);
    }
    return a;
}

// ---- action lists --------------------------------------------------------------------------

struct Bound {
    const eng::ActionList::Action* action;
    std::string owner; // the object that holds the list
};

std::vector<Bound> actionsOf(const std::vector<GameObject*>& roots) {
    std::vector<Bound> out;
    auto take = [&](const eng::ActionList& l, const GameObject& o) {
        for (auto& a : l.actions()) out.push_back({&a, o.path()});
    };
    walkAll(roots, [&](GameObject& o) {
        for (auto& c : o.components()) {
            if (auto* b = dynamic_cast<eng::Button*>(c.get())) take(b->onClick, o);
            if (auto* r = dynamic_cast<game::RandomEnabler*>(c.get())) take(r->OnRandomTimeFinished, o);
            if (auto* h = dynamic_cast<game::CollisionHandler*>(c.get())) {
                for (auto& e : h->collisions) {
                    take(e.onCollisionEnter, o);
                    take(e.onCollisionStay, o);
                    take(e.onCollisionExit, o);
                }
                for (auto& e : h->triggers) {
                    take(e.onTriggerEnter, o);
                    take(e.onTriggerStay, o);
                    take(e.onTriggerExit, o);
                }
            }
            if (auto* k = dynamic_cast<game::KeyHandler*>(c.get())) {
                take(k->onKeyDown, o);
                take(k->onKey, o);
                take(k->onKeyUp, o);
            }
            if (auto* k = dynamic_cast<game::ClickHandler*>(c.get()))
                for (auto* l : {&k->onMouseUpAsButton, &k->onMouseDown, &k->onMouseUp, &k->onMouseEnter, &k->onMouseOver,
                                &k->onMouseDrag, &k->onMouseExit})
                    take(*l, o);
        }
    });
    return out;
}

bool bound(const std::vector<Bound>& actions, const std::string& call) {
    for (auto& b : actions)
        if (b.action->call == call) return true;
    return false;
}

// ---- the sound bank and the mixer -----------------------------------------------------------

std::set<std::string> soundNames(Report& r) {
    std::set<std::string> names;
    try {
        auto doc = eng::JsonDocument::load(full("audio/sounds.json"));
        eng::JsonView list = doc->root().get("sounds");
        for (size_t i = 0; i < list.size(); ++i) names.insert(list[i].get("name").asString());
    } catch (const std::exception& e) {
        r.add(full("audio/sounds.json"), e.what());
    }
    return names;
}

void checkMixer(Report& r) {
    const std::string file = full("audio/mixer.json");
    try {
        auto doc = eng::JsonDocument::load(file);
        eng::JsonView root = doc->root().get("root");
        if (!root.valid() || root.get("name").asString() != "Master")
            r.add(file, "the mixer's root group must be named \"Master\"");
        else if (!root.get("children").valid() || root.get("children").size() < 2)
            r.add(file, "\"Master\" needs at least 2 sub-groups (entry 1 effects, entry 2 ambient)");
        bool exposed = false;
        eng::JsonView ex = doc->root().get("exposed");
        for (size_t i = 0; ex.valid() && i < ex.size(); ++i) exposed |= ex[i].get("name").asString() == "Volume";
        if (!exposed) r.add(file, "the mixer must expose a parameter \"Volume\"");
    } catch (const std::exception& e) {
        r.add(file, e.what());
    }
}

// ---- building files ---------------------------------------------------------------------------

struct Built {
    std::unique_ptr<eng::Engine> engine;
    std::vector<GameObject*> roots;
    bool ok = false;
};

Built build(const std::string& relative, const std::string* text, Report& r) {
    Built b;
    eng::SceneLoader::clearCache();
    eng::EngineOptions o;
    o.headless = true;
    b.engine = std::make_unique<eng::Engine>(o);
    b.engine->beginBuild();
    try {
        b.roots = text ? eng::SceneLoader::buildSceneText(*text, full(relative)) : eng::SceneLoader::buildScene(full(relative));
        // Objects built on their first activation ("lazy" stages) are checked like the rest.
        std::function<void(GameObject*)> buildAll = [&](GameObject* o) {
            o->buildDeferredChildren();
            for (eng::Transform* c : o->transform().children()) buildAll(&c->gameObject());
        };
        for (GameObject* root : b.roots) buildAll(root);
        b.ok = true;
    } catch (const std::exception& e) {
        r.add(full(relative), std::string("does not load: ") + e.what());
    }
    b.engine->endBuild();
    return b;
}

// ---- rules shared by scenes and templates --------------------------------------------------------

struct Rules {
    Report& r;
    std::string file;
    std::set<std::string> sounds;

    void problem(const std::string& what) { r.add(file, what); }

    // Every collider of an obstacle is tagged "Obstacle"; every obstacle steers friends round itself.
    void obstacles(const std::vector<GameObject*>& roots) {
        auto isObstacle = [](const GameObject& o) {
            return o.getComponent<game::ObstacleController>() || o.getComponent<game::HammerObstacle>() ||
                   o.getComponent<game::MoverObstacle>() || o.getComponent<game::ObstacleRotator>();
        };
        walkAll(roots, [&](GameObject& o) {
            if (!o.getComponent<eng::Collider>()) return;
            for (const eng::Transform* t = &o.transform(); t; t = t->parent())
                if (isObstacle(t->gameObject())) {
                    if (o.tag != "Obstacle")
                        problem("collider of the obstacle " + nameOf(&t->gameObject()) + " on " + nameOf(&o) + " is tagged \"" +
                                o.tag + "\"; every obstacle collider must be tagged \"Obstacle\"");
                    break;
                }
        });
        for (auto* c : all<game::ObstacleController>(roots))
            if (!c->navigationObstacle)
                problem("ObstacleController on " + nameOf(&c->gameObject()) + " has no navigationObstacle");
    }

    // The friend's make-up: tag, follower, colliders, agent, obstacle, children, animations.
    void friendObject(game::PlayerFollower& f) {
        GameObject& o = f.gameObject();
        const std::string who = "friend " + nameOf(&o);
        if (o.tag != "Friend") problem(who + " must be tagged \"Friend\" (it is \"" + o.tag + "\")");
        for (const char* t : {"TrigerFriend", "FriendDistanceController", "VfXContoller"}) {
            bool has = false;
            for (auto& c : o.components()) has |= c->typeName() == t;
            if (!has) problem(who + " has no " + t);
        }
        auto* anim = o.getComponent<eng::Animator>();
        if (!anim) problem(who + " has no Animator");
        else {
            for (const char* p : {"Run", "Jump", "Dance", "PanicRun", "Dive"})
                if (!hasParam(*anim, p)) problem(who + ": its Animator has no parameter \"" + p + "\"");
            if (f._parametrName.empty()) problem(who + ": PlayerFollower._parametrName is empty");
            for (auto& n : f._parametrName)
                if (!hasParam(*anim, n)) problem(who + ": idle pose \"" + n + "\" is not a parameter of its Animator");
        }
        auto* agent = o.getComponent<eng::NavAgent>();
        if (!agent || !agent->enabled()) problem(who + " needs an enabled NavAgent");
        auto* nob = o.getComponent<eng::NavObstacle>();
        if (!nob || !nob->enabled()) problem(who + " needs an enabled NavObstacle");
        auto* rb = o.getComponent<eng::RigidBody>();
        if (!rb || !rb->isKinematic) problem(who + " needs a kinematic RigidBody");
        bool trigger = false;
        std::vector<eng::Collider*> cs;
        o.getComponents(cs);
        for (auto* c : cs) trigger |= c->isTrigger;
        if (!trigger) problem(who + " needs a trigger collider on its own object");
        if (!f._boxcollider) problem(who + ": PlayerFollower._boxcollider is not set");
        else if (f._boxcollider->isTrigger) problem(who + ": PlayerFollower._boxcollider must be solid");
        if (!f._rb) problem(who + ": PlayerFollower._rb is not set");
        if (!f._cube) problem(who + ": PlayerFollower._cube is not set");
        else {
            if (f._cube->activeSelf()) problem(who + ": _cube must be inactive in the scene");
            auto* cc = f._cube->getComponent<eng::Collider>();
            if (!cc || !cc->isTrigger) problem(who + ": _cube needs a trigger collider");
        }
        if (!f._CubeForControlDistanceOFFriends) problem(who + ": _CubeForControlDistanceOFFriends is not set");
        else if (f._CubeForControlDistanceOFFriends->activeSelf())
            problem(who + ": _CubeForControlDistanceOFFriends must be inactive in the scene");
        if (auto* d = o.getComponent<game::FriendDistanceController>()) {
            if (d->_limitOfPlatforms.size() != 2 || !(d->_limitOfPlatforms[0] > d->_limitOfPlatforms[1]))
                problem(who + ": FriendDistanceController._limitOfPlatforms must be [+x edge, -x edge]");
            if (!(d->_forceAmountX > 0)) problem(who + ": FriendDistanceController._forceAmountX must be above 0");
            if (d->_collider.empty()) problem(who + ": FriendDistanceController._collider is empty");
        }
        if (auto* v = o.getComponent<game::VfXContoller>())
            if (!v->_bloodSplatParticle || !v->_bloodGrowParticle || !v->_friendTriggereParticle)
                problem(who + ": VfXContoller needs _bloodSplatParticle, _bloodGrowParticle and _friendTriggereParticle");
        std::vector<game::HeartScaler*> hearts;
        o.getComponentsInChildren(hearts, true);
        if (hearts.empty()) problem(who + " has no HeartScaler heart");
        for (auto* h : hearts) {
            if (h->_parent.get() != &o) problem(who + ": its HeartScaler._parent must be the friend itself");
            if (auto* m = h->gameObject().getComponent<eng::MeshRenderer>(); m && m->enabled())
                problem(who + ": the heart's MeshRenderer must be disabled in the scene");
        }
    }

    void friends(const std::vector<GameObject*>& roots) {
        for (auto* f : all<game::PlayerFollower>(roots)) friendObject(*f);
        // A collider tagged "Friend" sits on an object with a PlayerFollower.
        walkAll(roots, [&](GameObject& o) {
            if (o.tag == "Friend" && o.getComponent<eng::Collider>() && !o.getComponent<game::PlayerFollower>())
                problem("collider on " + nameOf(&o) + " is tagged \"Friend\" but its object has no PlayerFollower");
        });
    }

    void ground(const std::vector<GameObject*>& roots) {
        walkAll(roots, [&](GameObject& o) {
            if (o.tag == "Ground" && o.getComponent<eng::Collider>() && eng::Layers::layerToName(o.layer) != "Ground")
                problem("ground collider on " + nameOf(&o) + " must be on the layer \"Ground\"");
        });
    }

    void projectileTemplate(const std::vector<GameObject*>& roots) {
        if (roots.empty()) return;
        GameObject& p = *roots[0];
        if (!p.getComponent<game::ProjectileController>()) problem("the projectile has no ProjectileController");
        auto* t = p.getComponent<game::ProjectileTrigger>();
        if (!t) problem("the projectile has no ProjectileTrigger");
        else {
            if (!t->_explosionParticle) problem("ProjectileTrigger._explosionParticle is not set");
            else if (!isAncestor(&p, t->_explosionParticle.get())) problem("ProjectileTrigger._explosionParticle must be a child of the projectile");
            if (!t->vfXContoller) problem("ProjectileTrigger.vfXContoller is not set");
            else if (!t->vfXContoller->_groundTriggered) problem("the projectile's VfXContoller needs _groundTriggered");
        }
        auto* pf = p.getComponent<eng::ParabolaFollower>();
        if (!pf || !(pf->speed > 0)) problem("the projectile needs a ParabolaFollower with a speed above 0");
        std::vector<eng::Collider*> cs;
        p.getComponentsInChildren(cs, true);
        bool trigger = false;
        for (auto* c : cs) trigger |= c->isTrigger;
        if (!trigger) problem("the projectile needs a trigger collider to notice the ground");
    }

    void audioSources(const std::vector<GameObject*>& roots) {
        for (auto* a : all<eng::AudioSource>(roots))
            if (!a->clip.empty() && !sounds.count(a->clip))
                problem("AudioSource on " + nameOf(&a->gameObject()) + " plays \"" + a->clip + "\", which is not in audio/sounds.json");
    }
};

// ---- stages ---------------------------------------------------------------------------------------

struct StageSource {
    std::string id, file, where;
};

// The generated stages of a scene file: {"generate": "stage", "id": ..., "file": ...} anywhere in it.
void findStages(const eng::JsonView& j, std::vector<StageSource>& out) {
    if (j.isObject()) {
        if (j.has("generate") && j.get("generate").isString() && j.get("generate").asString() == "stage" &&
            j.get("id").isString() && j.get("file").isString())
            out.push_back({j.get("id").asString(), j.get("file").asString(), j.where()});
        for (const std::string& k : j.keys()) findStages(j.get(k), out);
    } else if (j.isArray()) {
        for (size_t i = 0; i < j.size(); ++i) findStages(j[i], out);
    }
}

// The ref texts of LevelManager._stage in the scene file, in order.
void findStageRefs(const eng::JsonView& j, std::vector<std::string>& out) {
    if (j.isObject()) {
        if (j.has("type") && j.get("type").isString() && j.get("type").asString() == "LevelManager" && j.has("_stage")) {
            eng::JsonView s = j.get("_stage");
            for (size_t i = 0; i < s.size(); ++i)
                if (s[i].isString()) out.push_back(s[i].asString());
            return;
        }
        for (const std::string& k : j.keys()) findStageRefs(j.get(k), out);
    } else if (j.isArray()) {
        for (size_t i = 0; i < j.size(); ++i) findStageRefs(j[i], out);
    }
}

struct Obstruction {
    Area area;
    std::string what;
};

struct Track {
    float edgeRight = game::StageTrack::kEdgeX, edgeLeft = -game::StageTrack::kEdgeX;
    float startZ = 0, finishZ = 0;
};

// Where friends stand and whether each has a free spot at its nearer edge. The friends come with
// their location in the stage file (or the scene), the obstructions with what they are.
void checkFriends(Report& r, const std::string& file, const std::vector<std::pair<Vec3, std::string>>& friends,
                  const std::vector<Obstruction>& obstructions, const Track& t) {
    std::vector<std::pair<float, std::string>> zs;
    for (auto& [p, where] : friends) {
        zs.push_back({p.z, where});
        if (!(p.x < t.edgeRight && p.x > t.edgeLeft))
            r.add(file, where + ": a friend at x " + num(p.x) + " stands outside the edges (" +
                            num(t.edgeLeft) + " to " + num(t.edgeRight) + ")");
        if (p.z <= t.startZ + 1.0f || p.z >= t.finishZ) {
            r.add(file, where + ": a friend at z " + num(p.z) + " must stand ahead of the start (" +
                            num(t.startZ) + ") and before the finish (" + num(t.finishZ) + ")");
            continue;
        }
        for (auto& o : obstructions)
            if (o.area.contains(p.x, p.z, 0.4f))
                r.add(file, where + ": a friend at (" + num(p.x) + ", " + num(p.z) + ") stands in the way of " + o.what);
        // The panic run: the nearer edge (a tie goes to the -x edge), spots at steps of 1 ahead.
        float edge = std::fabs(p.x - t.edgeRight) < std::fabs(p.x - t.edgeLeft) ? t.edgeRight : t.edgeLeft;
        bool free = false;
        for (int i = 0; i < game::FriendDistanceController::kMaxSearchSteps && !free; ++i) {
            float z = p.z + static_cast<float>(i);
            if (z > t.finishZ) break;
            bool blocked = false;
            for (auto& o : obstructions) blocked |= o.area.contains(edge, z, 0.5f);
            free = !blocked;
        }
        if (!free)
            r.add(file, where + ": the friend at (" + num(p.x) + ", " + num(p.z) +
                            ") finds no free spot at its edge (x " + num(edge) + ") before the finish");
    }
    std::sort(zs.begin(), zs.end());
    for (size_t i = 1; i < zs.size(); ++i)
        if (!(zs[i].first - zs[i - 1].first > game::StageTrack::kMinFriendGap))
            r.add(file, zs[i].second + ": friends at z " + num(zs[i - 1].first) + " and " + num(zs[i].first) +
                            " stand less than " + num(game::StageTrack::kMinFriendGap) + " apart in z");
}

// ---- the gameplay scene ---------------------------------------------------------------------------

struct Gameplay {
    Report& r;
    std::string file; // full path
    std::string relative;
    const std::vector<GameObject*>& roots;
    std::set<std::string> sounds;
    int32_t levelsCount = -1; // from the loader scene

    void problem(const std::string& what) { r.add(file, what); }
    template <class T>
    T* one(const char* type, bool required = true) {
        auto v = all<T>(roots);
        if (v.empty()) {
            if (required) problem(std::string("there is no ") + type);
            return nullptr;
        }
        return v[0];
    }

    void run() {
        Rules rules{r, file, sounds};
        rules.obstacles(roots);
        rules.friends(roots);
        rules.ground(roots);
        rules.audioSources(roots);
        registries();
        auto actions = actionsOf(roots);
        for (auto& b : actions) {
            const auto& a = *b.action;
            if (!a.target) problem("an action on \"" + b.owner + "\" has no target");
            if (a.call.rfind("SfxManager.Play", 0) == 0) {
                const std::string* name = std::get_if<std::string>(&a.arg);
                auto* sfx = a.target ? a.target->getComponent<game::SfxManager>() : nullptr;
                bool found = false;
                if (sfx && name)
                    for (auto& s : sfx->soundsArray) found |= s.name == *name;
                if (!found)
                    problem("the action " + a.call + " on \"" + b.owner + "\" plays \"" + (name ? *name : std::string("?")) +
                            "\", which is not a sound of the SfxManager it targets");
            }
        }
        player(actions);
        finale();
        cameras();
        sound(actions);
        ui(actions);
        stages();
    }

    void registries() {
        auto flows = all<game::GameFlowService>(roots);
        if (flows.size() != 1) problem("there must be exactly one GameFlowService (there are " + std::to_string(flows.size()) + ")");
        if (!flows.empty()) {
            auto* f = flows[0];
            auto need = [&](bool set, const char* field) {
                if (!set) problem(std::string("GameFlowService.") + field + " is not set");
            };
            need(bool(f->CameraController), "CameraController");
            need(bool(f->InputController), "InputController");
            need(bool(f->gameEvents), "gameEvents");
            need(bool(f->PlayerStateMachine), "PlayerStateMachine");
            need(bool(f->FriendAi), "FriendAi");
            need(bool(f->PostLevel), "PostLevel");
            need(bool(f->LevelManager), "LevelManager");
            need(bool(f->UiManager), "UiManager");
            need(bool(f->Store), "Store");
        }
        if (auto* u = one<game::UIService>("UIService"); u && !u->uiManager) problem("UIService.uiManager is not set");
        if (auto* x = one<game::FxService>("FxService"); x && !x->vfxManager) problem("FxService.vfxManager is not set");
        if (auto* p = one<game::PlayerService>("PlayerService"); p && !p->playerInput) problem("PlayerService.playerInput is not set");
        auto events = all<game::GameEvents>(roots);
        if (events.size() != 1) problem("there must be exactly one GameEvents (there are " + std::to_string(events.size()) + ")");
        if (auto* in = one<game::InputController>("InputController"); in && in->gameObject().activeInHierarchy())
            problem("the InputController's object must be inactive until the store closes");
    }

    void player(const std::vector<Bound>& actions) {
        auto* p = one<game::PlayerStateMachine>("PlayerStateMachine");
        if (!p) return;
        GameObject& o = p->gameObject();
        if (!p->_Rb || !p->_Rb->isKinematic) problem("PlayerStateMachine._Rb must be a kinematic RigidBody");
        if (!p->collider || !p->collider->isTrigger) problem("PlayerStateMachine.collider must be a trigger collider");
        if (!p->Gun) problem("PlayerStateMachine.Gun is not set");
        if (!p->_character) problem("PlayerStateMachine._character is not set");
        else if (std::fabs(p->_character->transform().position().x) > 1e-4f)
            problem("the character must start at world x 0 (it is at " + num(p->_character->transform().position().x) + ")");
        if (p->_angleToPoseRatio == 0) problem("PlayerStateMachine._angleToPoseRatio must not be 0");
        if (!(p->_leftLimit < p->_rightLimit)) problem("PlayerStateMachine._leftLimit must be below _rightLimit");
        if (!(p->StaticShootTime > 0)) problem("PlayerStateMachine.StaticShootTime must be above 0");
        if (!o.transform().parent()) problem("the player object needs a parent (the player root the loss hides)");
        if (!o.getComponent<game::triggerPlayer>()) problem("the player object has no triggerPlayer");
        auto* v = o.getComponent<game::VfXContoller>();
        if (!v || !v->_bloodSplatParticle || !v->_bloodGrowParticle)
            problem("the player object needs a VfXContoller with _bloodSplatParticle and _bloodGrowParticle");
        if (!p->_animator) problem("PlayerStateMachine._animator is not set");
        else
            for (const char* n : {"Jump", "Dance"})
                if (!hasParam(*p->_animator, n)) problem(std::string("the player's Animator has no parameter \"") + n + "\"");
        if (auto* s = o.getComponent<game::SkinController>()) {
            if (!s->_stickTransform || !s->_parent) problem("SkinController needs _stickTransform and _parent");
            for (size_t i = 0; i < s->_skins.size(); ++i)
                if (!s->_skins[i].empty() && !eng::Content::exists(s->_skins[i].path))
                    problem("SkinController._skins[" + std::to_string(i) + "] names \"" + s->_skins[i].path + "\", which does not exist");
        } else {
            problem("the player object has no SkinController");
        }
        gun(*p);
        // Upgrades keep the shoot time at or above the rage interval.
        if (auto* store = one<game::Store>("Store")) {
            const float base = p->StaticShootTime;
            const int maxTime = store->_maxUpgrade.size() > 1 ? store->_maxUpgrade[1] : 0;
            const float a = base - store->_upgrade_BaseTime * maxTime, b = base * (1 - store->_upgrade_BaseTime * maxTime);
            if (std::min(a, b) < 0.3f - 1e-4f)
                problem("StaticShootTime " + num(base) + " falls to " + num(std::min(a, b)) +
                        " s after " + std::to_string(maxTime) + " shoot-time upgrades; keep it at or above the rage interval 0.3 s");
            if (auto* g = p->Gun.get()) {
                const int maxScale = store->_maxUpgrade.empty() ? 0 : store->_maxUpgrade[0];
                Vec3 need = g->_normalModeScale * (1.0f + store->_upgrade_BaseScale * maxScale);
                for (int k = 0; k < 3; ++k)
                    if (g->_rageModeScale[k] < need[k] - 1e-4f) {
                        problem("Gun._rageModeScale is below the fully upgraded crosshair (" + num(need[k]) + " on axis " +
                                std::to_string(k) + "); rage would shrink it");
                        break;
                    }
            }
        }
        (void)actions;
    }

    void gun(game::PlayerStateMachine& p) {
        game::Gun* g = p.Gun.get();
        if (!g) return;
        if (!(g->_forwardSense > 0)) problem("Gun._forwardSense must be above 0");
        GameObject* cross = g->_crosshair.get();
        if (!cross) problem("Gun._crosshair is not set");
        else {
            eng::Transform* parent = cross->transform().parent();
            if (!parent) problem("the crosshair needs a parent 0.35 above the ground");
            else if (std::fabs(parent->position().y - 0.35f) > 0.02f)
                problem("the crosshair's parent stands at world y " + num(parent->position().y) +
                        "; it must stand 0.35 above the ground so that the crosshair lies on it");
            if (g->Centre && g->Centre->transform().parent() != parent)
                problem("Gun.Centre must share the crosshair's parent");
        }
        if (!g->Sphere) problem("Gun.Sphere is not set");
        if (!g->Centre) problem("Gun.Centre is not set");
        if (!g->_pathFollower) problem("Gun._pathFollower is not set");
        if (!g->_spawnpose) problem("Gun._spawnpose is not set");
        if (!g->_parabola || g->_parabola->transform().childCount() < 3) problem("Gun._parabola needs a rig with 3 points");
        if (g->_parabolaPoints.size() != 3) problem("Gun._parabolaPoints must hold the rig's 3 points");
        if (!g->_damageArea) problem("Gun._damageArea is not set");
        else if (g->_pathFollower && g->_damageArea->transform().parent() != &g->_pathFollower->transform())
            problem("the damage-area marker must be a child of the object the path follower moves");
        if (g->_projectileTemplate.empty() || !eng::Content::exists(g->_projectileTemplate.path))
            problem("Gun._projectileTemplate \"" + g->_projectileTemplate.path + "\" does not exist");
        if (g->_spawnpose && g->_forwardSense > 0) {
            float shortest = 10.0f / g->_forwardSense;
            if (shortest * g->_yRatio <= g->_spawnpose->transform().position().y)
                problem("Gun._yRatio " + num(g->_yRatio) + " puts the apex of the shortest shot below the muzzle");
        }
    }

    void finale() {
        auto* f = one<game::PostLevel>("PostLevel");
        if (!f) return;
        auto need = [&](bool set, const char* field) {
            if (!set) problem(std::string("PostLevel.") + field + " is not set");
            return set;
        };
        need(bool(f->FinishNode), "FinishNode");
        need(bool(f->CameraBrain), "CameraBrain");
        if (!(f->_maxFriend > 0)) problem("PostLevel._maxFriend must be above 0");
        if (!(f->_timeToGoUp > 0)) problem("PostLevel._timeToGoUp must be above 0");
        if (!(f->ExChangeRatio > 0)) problem("PostLevel.ExChangeRatio must be above 0");
        if (f->_offset < -2) problem("PostLevel._offset must be at least -2, or the run stops before the finish");
        if (need(bool(f->_wood), "_wood")) {
            bool wood = false, trigger = false;
            walk(f->_wood.get(), [&](GameObject& o) {
                for (auto& c : o.components()) {
                    auto* col = dynamic_cast<eng::Collider*>(c.get());
                    if (col && !col->isTrigger && o.tag == "Wood") {
                        auto* body = o.getComponentInParent<eng::RigidBody>();
                        wood |= body && body->isKinematic;
                    }
                    if (col && col->isTrigger && o.getComponent<game::WoodTrigger>()) trigger = true;
                }
            });
            if (!wood) problem("the lever (PostLevel._wood) needs a solid collider tagged \"Wood\" on a kinematic body");
            if (!trigger) problem("the lever needs a trigger volume with a WoodTrigger");
        }
        if (need(bool(f->_module), "_module") && need(bool(f->MaxYOfINM), "MaxYOfINM")) {
            if (f->MaxYOfINM->transform().parent() != f->_module->transform().parent())
                problem("the top marker (MaxYOfINM) must share the module's parent");
            if (f->MultipliersTransform.empty()) problem("PostLevel.MultipliersTransform is empty");
            float prev = -1e9f, highest = -1e9f;
            for (size_t i = 0; i < f->MultipliersTransform.size(); ++i) {
                GameObject* m = f->MultipliersTransform[i].get();
                if (!m) {
                    problem("PostLevel.MultipliersTransform[" + std::to_string(i) + "] is not set");
                    continue;
                }
                float y = m->transform().position().y;
                if (y <= prev) problem("the multiplier markers must go from the bottom up (marker " + std::to_string(i) + ")");
                prev = y;
                highest = std::max(highest, y);
            }
            if (highest < f->MaxYOfINM->transform().position().y - 1e-4f)
                problem("the highest multiplier marker (y " + num(highest) + ") lies below the module's top (y " +
                        num(f->MaxYOfINM->transform().position().y) + ")");
        }
        if (f->_textMultipliers.size() < f->MultipliersTransform.size())
            problem("PostLevel._textMultipliers holds " + std::to_string(f->_textMultipliers.size()) + " labels for " +
                    std::to_string(f->MultipliersTransform.size()) + " markers");
        float value = 1.0f;
        for (size_t i = 0; i < f->_textMultipliers.size(); ++i, value += 0.1f) {
            GameObject* l = f->_textMultipliers[i].get();
            if (!l) {
                problem("PostLevel._textMultipliers[" + std::to_string(i) + "] is not set");
                continue;
            }
            char want[16];
            std::snprintf(want, sizeof want, "%.1f", value);
            bool shows = l->name.find(want) != std::string::npos;
            walk(l, [&](GameObject& o) {
                if (auto* t = o.getComponent<eng::Text>()) shows |= t->text.find(want) != std::string::npos;
                if (auto* p = o.getComponent<eng::ParticleEffect>()) shows |= p->material.find(want) != std::string::npos;
            });
            if (!shows) problem("multiplier label " + nameOf(l) + " must show " + want);
        }
        need(bool(f->_poseX), "_poseX");
        if (!(f->_offsetText > 0)) problem("PostLevel._offsetText must be above 0");
        if (!(f->RotateTime > 0)) problem("PostLevel.RotateTime must be above 0");
        if (need(bool(f->_king), "_king")) {
            GameObject& k = *f->_king;
            auto* a = k.getComponent<eng::Animator>();
            if (!a || !hasParam(*a, "Fall") || !hasParam(*a, "Pain")) problem("the king needs an Animator with \"Fall\" and \"Pain\"");
            auto* pf = k.getComponent<eng::ParabolaFollower>();
            if (!pf || !(pf->speed > 0)) problem("the king needs a ParabolaFollower with a speed above 0");
            if (f->_parabolaFollower.get() != pf) problem("PostLevel._parabolaFollower must be the king's ParabolaFollower");
            auto* tk = k.getComponent<game::TriggerKing>();
            if (!tk || !tk->Target) problem("the king needs a TriggerKing with its Target");
            std::vector<eng::Collider*> cs;
            k.getComponents(cs);
            bool trigger = false;
            for (auto* c : cs) trigger |= c->isTrigger;
            if (!trigger) problem("the king needs a trigger collider to notice the ground");
            if (need(bool(f->_target), "_target")) {
                Vec3 kt = f->_target->transform().position(), kp = k.transform().position();
                if (kt.z >= kp.z) problem("the king's landing point (_target) must lie on the -z side of the king");
                if (tk && tk->Target && glm::length(tk->Target->transform().position() - kt) >= 3.0f)
                    problem("TriggerKing.Target must lie within 3 of PostLevel._target");
            }
        }
        if (!f->parabolaRoot || f->parabolaRoot->transform().childCount() < 3) problem("PostLevel.parabolaRoot needs a rig with 3 points");
        if (f->_parabolaPoints.size() < 3) problem("PostLevel._parabolaPoints must hold at least 3 points");
        if (auto* v = f->gameObject().getComponent<game::VfXContoller>(); !v || !v->_conffetiParticle)
            problem("the finale's root needs a VfXContoller with _conffetiParticle");
        if (f->FinishNode && isAncestor(&f->gameObject(), f->FinishNode.get()))
            problem("PostLevel.FinishNode must not lie under the finale's root (the root is moved after the node)");
        // The crowd: one landing point for the jump, the size shift and the arrival test.
        auto* ai = one<game::FriendAi>("FriendAi");
        auto* check = one<game::CheckDistanceFromWood>("CheckDistanceFromWood");
        if (ai) {
            if (!ai->_parent) problem("FriendAi._parent (the crowd parent) is not set");
            else {
                GameObject& c = *ai->_parent;
                if (!c.getComponent<eng::ParabolaFollower>()) problem("the crowd parent needs a ParabolaFollower");
                if (!c.getComponent<game::CheckDistanceFromWood>()) problem("the crowd parent needs CheckDistanceFromWood");
                bool crowd = false;
                walk(&c, [&](GameObject& o) { crowd |= o.tag == "Crowd" && o.getComponent<eng::Collider>(); });
                if (!crowd) problem("the crowd parent needs a collider tagged \"Crowd\" (it fires the lever with no friends)");
                auto* pfw = one<game::PathController>("PathController");
                if (pfw && c.transform().parent() != &pfw->transform())
                    problem("the crowd parent must be a child of the object the path follower moves");
            }
            if (!ai->parabolaRoot || ai->parabolaRoot->transform().childCount() < 3) problem("FriendAi.parabolaRoot needs a rig with 3 points");
            if (ai->_parabolaPoints.size() != 3) problem("FriendAi._parabolaPoints must hold 3 points");
            if (!ai->_target) problem("FriendAi._target is not set");
            if (ai->_target.get() != f->_jumptarget.get())
                problem("FriendAi._target and PostLevel._jumptarget must be one object");
            if (check && check->_target.get() != ai->_target.get())
                problem("CheckDistanceFromWood._target and FriendAi._target must be one object");
        }
        if (auto* pc = one<game::PathController>("PathController")) {
            if (pc->_node.get() != f->FinishNode.get()) problem("PathController._node and PostLevel.FinishNode must be one object");
            if (!pc->gameObject().getComponent<eng::PathFollower>()) problem("PathController must sit on the object with the PathFollower");
        }
    }

    void cameras() {
        auto* cc = one<game::CameraController>("CameraController");
        if (!cc) return;
        if (cc->virtualCameras.size() < 4)
            problem("CameraController.virtualCameras holds " + std::to_string(cc->virtualCameras.size()) +
                    " cameras; the finale uses 0 to 3, so at least 4 are needed");
        std::set<const eng::VirtualCamera*> listed;
        for (size_t i = 0; i < cc->virtualCameras.size(); ++i) {
            if (!cc->virtualCameras[i]) problem("CameraController.virtualCameras[" + std::to_string(i) + "] is not set");
            listed.insert(cc->virtualCameras[i].get());
        }
        if (!cc->virtualCameras.empty() && cc->virtualCameras[0]) {
            const eng::VirtualCamera& run = *cc->virtualCameras[0];
            for (size_t i = 1; i < cc->virtualCameras.size(); ++i)
                if (cc->virtualCameras[i] && cc->virtualCameras[i]->priority >= run.priority)
                    problem("the run camera (virtualCameras[0]) must start with the highest priority");
            if (auto* pc = one<game::PathController>("PathController", false))
                if (isAncestor(&pc->gameObject(), &run.gameObject()))
                    problem("the run camera must follow the player root, not hang under it");
        }
        for (auto* v : all<eng::VirtualCamera>(roots))
            if (!listed.count(v) && v->priority > 1)
                problem("the virtual camera " + nameOf(&v->gameObject()) + " is not in CameraController.virtualCameras and outranks priority 1");
        auto brains = all<eng::CameraBrain>(roots);
        if (brains.empty()) problem("there is no CameraBrain");
        for (auto* b : brains)
            if (!(b->defaultBlend > 0)) problem("CameraBrain.defaultBlend must be above 0");
        if (auto* adj = one<game::CameraAdjuster>("CameraAdjuster"))
            if (adj->_virtualCameras.empty() || !(adj->horizontalFoV > 0 && adj->horizontalFoV < 180))
                problem("CameraAdjuster needs its cameras and a horizontalFoV between 0 and 180");
    }

    void sound(const std::vector<Bound>& actions) {
        auto* sfx = one<game::SfxManager>("SfxManager");
        if (!sfx) return;
        std::set<std::string> names;
        for (auto& s : sfx->soundsArray) {
            if (!names.insert(s.name).second) problem("SfxManager has two sounds named \"" + s.name + "\"");
            if (!sounds.count(s.Clip)) problem("SfxManager sound \"" + s.name + "\" plays \"" + s.Clip + "\", which is not in audio/sounds.json");
            if (s.Volume < 0 || s.Volume > 1) problem("SfxManager sound \"" + s.name + "\" has a volume outside 0 to 1");
            if (s.Pitch < 0.1f || s.Pitch > 3) problem("SfxManager sound \"" + s.name + "\" has a pitch outside 0.1 to 3");
        }
        for (const char* n : {"shot", "recruit", "hit", "lever", "rise", "coin", "win", "lose", "click", "ambient"})
            if (!names.count(n) && !sounds.count(n)) problem(std::string("the sound \"") + n + "\" is missing");
        auto* mix = sfx->mixerController.get();
        if (!mix) problem("SfxManager.mixerController is not set");
        else if (mix->masterMixer != "Master") problem("MixerController.masterMixer must be \"Master\"");
        if (!bound(actions, "SfxManager.RestrictSounds") && !bound(actions, "SfxManager.ToggleSound") &&
            !bound(actions, "SfxManager.SetSoundSetting"))
            problem("no control switches the sound (SfxManager.ToggleSound, SetSoundSetting or RestrictSounds)");
    }

    void ui(const std::vector<Bound>& actions) {
        auto* u = one<game::UiManager>("UiManager");
        auto* store = one<game::Store>("Store");
        if (!u) return;
        auto set = [&](bool ok, const char* field) {
            if (!ok) problem(std::string("UiManager.") + field + " is not set");
        };
        set(bool(u->hudPanel), "hudPanel");
        set(bool(u->winPanel), "winPanel");
        set(bool(u->losePanel), "losePanel");
        set(bool(u->_storePanel), "_storePanel");
        set(bool(u->_pageTutorial), "_pageTutorial");
        set(bool(u->_HeartRageBar), "_HeartRageBar");
        set(bool(u->_gageBtn), "_gageBtn");
        set(bool(u->SkipBtn), "SkipBtn");
        set(bool(u->uiWinMenu), "uiWinMenu");
        set(bool(u->_centreOfScreen), "_centreOfScreen");
        set(bool(u->_particle), "_particle");
        set(bool(u->_particleText), "_particleText");
        set(bool(u->txtCollectibleCoin), "txtCollectibleCoin");
        set(bool(u->txtCollectibleFriend), "txtCollectibleFriend");
        for (auto [o, what] : {std::pair{u->winPanel.get(), "the win panel"}, {u->losePanel.get(), "the lose panel"},
                               {u->_storePanel.get(), "the store panel"}, {u->_pageTutorial.get(), "the tutorial page"},
                               {u->_HeartRageBar.get(), "the heart rage bar"}, {u->SkipBtn.get(), "the skip button"},
                               {u->_gageBtnLocker.get(), "the claim locker"}})
            if (o && o->activeSelf()) problem(std::string(what) + " must be inactive in the scene");
        if (u->_materials.size() < 2) problem("UiManager._materials needs at least 2 word pictures");
        if (u->_materialsLost.size() < 2) problem("UiManager._materialsLost needs at least 2 word pictures");
        if (u->_cloudMaterial.size() < 2) problem("UiManager._cloudMaterial needs at least 2 pictures");
        if (u->_coin.empty()) problem("UiManager._coin needs at least 1 coin picture");
        if (u->_target.size() != 2) problem("UiManager._target needs the 2 fly-in targets");
        if (store) {
            if (u->_storePanel.get() != &store->gameObject()) problem("the Store must sit on the store panel (UiManager._storePanel)");
            if (store->ShopItems.size() < static_cast<size_t>(std::max(0, store->_count)))
                problem("Store._count is " + std::to_string(store->_count) + " but ShopItems holds " + std::to_string(store->ShopItems.size()));
            if (auto* skins = one<game::SkinController>("SkinController", false);
                skins && skins->_skins.size() < static_cast<size_t>(std::max(0, store->_count)))
                problem("SkinController._skins holds " + std::to_string(skins->_skins.size()) + " skins for " +
                        std::to_string(store->_count) + " shop items");
            for (size_t i = 0; i < store->ShopItems.size(); ++i) {
                const std::string& pic = store->ShopItems[i].Sprite;
                if (pic.size() > 4 && pic.substr(pic.size() - 4) == ".png" && !eng::Content::exists(pic))
                    problem("Store.ShopItems[" + std::to_string(i) + "] shows \"" + pic + "\", which does not exist");
            }
            for (auto* list : {&store->_LockBTn, &store->_fullUpgradeLock})
                for (auto& o : *list)
                    if (o && o->activeSelf()) problem("the store's lock overlay " + nameOf(o.get()) + " must be inactive in the scene");
            if (store->_skinPage && store->_skinPage->activeSelf()) problem("the store's skin page must be inactive in the scene");
            if (store->_costUpgrade.size() < 2 || store->_maxUpgrade.size() < 2)
                problem("Store._costUpgrade and _maxUpgrade need 2 entries each");
        }
        for (const char* call : {"Store.DeactiveStore", "LevelManager.Restart", "UiManager.SetCoin", "GameEvents.StartRound"})
            if (!bound(actions, call)) problem(std::string("no control is bound to ") + call);
        bool retry = false;
        if (GameObject* lose = u->losePanel.get())
            for (auto& b : actions) retry |= b.action->call == "LevelManager.Restart" && b.owner.rfind(lose->path(), 0) == 0;
        if (!retry) problem("the lose panel needs a button bound to LevelManager.Restart");
        auto boosters = all<game::GunBooster>(roots);
        if (boosters.empty()) problem("there is no GunBooster (the rage bar)");
        for (auto* g : boosters) {
            if (!g->_barImage) problem("GunBooster._barImage is not set");
            if (u->_HeartRageBar && g->transform().parent() != &u->_HeartRageBar->transform())
                problem("GunBooster must sit on a child of the heart rage bar (UiManager._HeartRageBar)");
        }
    }

    void stages() {
        auto* lm = one<game::LevelManager>("LevelManager");
        if (!lm) return;
        std::vector<GameObject*> stageRoots;
        for (size_t i = 0; i < lm->_stage.size(); ++i) {
            GameObject* s = lm->_stage[i].get();
            if (!s) {
                problem("LevelManager._stage[" + std::to_string(i) + "] is not set");
                continue;
            }
            if (s->activeSelf()) problem("stage root " + nameOf(s) + " must be inactive in the scene");
            stageRoots.push_back(s);
        }
        if (lm->_stage.empty()) problem("LevelManager._stage is empty");
        for (size_t i = 0; i < lm->_followSpeed.size(); ++i)
            if (!(lm->_followSpeed[i] > 0)) problem("LevelManager._followSpeed[" + std::to_string(i) + "] must be above 0");
        if (lm->color.size() < 2) problem("LevelManager.color needs 2 fog colours (even and odd levels)");
        if (lm->_background.size() < 2) problem("LevelManager._background needs 2 backgrounds (even and odd levels)");
        for (auto& b : lm->_background)
            if (b && b->activeSelf()) problem("background " + nameOf(b.get()) + " must be inactive in the scene");
        if (lm->_chooseStagePAge && lm->_chooseStagePAge->activeSelf()) problem("LevelManager._chooseStagePAge must be inactive");
        const size_t playable = std::min(lm->_stage.size(), lm->_followSpeed.size());
        if (levelsCount >= 0 && (levelsCount < 1 || static_cast<size_t>(levelsCount) > playable))
            problem("SaveData._levelsCount is " + std::to_string(levelsCount) + " but there are " + std::to_string(lm->_stage.size()) +
                    " stages and " + std::to_string(lm->_followSpeed.size()) + " run speeds");

        // The stage files behind the generated roots.
        std::vector<StageSource> sources;
        std::vector<std::string> refs;
        try {
            auto doc = eng::JsonDocument::load(file);
            findStages(doc->root(), sources);
            findStageRefs(doc->root(), refs);
        } catch (const std::exception&) {
        }
        auto* post = one<game::PostLevel>("PostLevel", false);
        auto fds = all<game::FriendDistanceController>(roots);
        Track base;
        if (!fds.empty() && fds[0]->_limitOfPlatforms.size() == 2) {
            base.edgeRight = fds[0]->_limitOfPlatforms[0];
            base.edgeLeft = fds[0]->_limitOfPlatforms[1];
        }
        auto* psm = one<game::PlayerStateMachine>("PlayerStateMachine", false);
        game::Gun* gun = psm ? psm->Gun.get() : nullptr;

        for (size_t i = 0; i < lm->_stage.size(); ++i) {
            GameObject* stage = lm->_stage[i].get();
            if (!stage) continue;
            std::string label = "stage " + std::to_string(i + 1) + " " + nameOf(stage);
            // Exactly one active "Path" once this stage is on.
            std::vector<GameObject*> paths;
            walkAll(roots, [&](GameObject& o) {
                if (o.name == "Path" && activeWith(o, stageRoots, stage)) paths.push_back(&o);
            });
            if (paths.size() != 1) {
                problem(label + ": there must be exactly one active object named \"Path\" with this stage on (there are " +
                        std::to_string(paths.size()) + ")");
                if (paths.empty()) continue;
            }
            GameObject* path = paths[0];
            auto* spline = path->getComponent<eng::SplinePath>();
            if (!path->getComponent<eng::NavSurface>()) problem(label + ": its \"Path\" has no NavSurface");
            if (!path->getComponent<game::path>()) problem(label + ": its \"Path\" has no path component (it rebuilds the walkable mesh)");
            if (!spline || spline->pointCount() < 3) {
                problem(label + ": its \"Path\" needs a SplinePath of at least 3 points");
                continue;
            }
            for (int k = 1; k < spline->pointCount(); ++k)
                if (!(spline->worldPoint(k).z > spline->worldPoint(k - 1).z))
                    problem(label + ": the spline must run toward +z (point " + std::to_string(k) + ")");
            Track t = base;
            t.startZ = spline->worldPoint(0).z;
            const float endZ = spline->worldPoint(spline->pointCount() - 1).z;
            const float offset = post ? post->_offset : 0;
            t.finishZ = spline->worldPoint(2).z - offset;

            std::string stageFile = file;
            std::optional<game::Stage> model;
            std::string ref = i < refs.size() ? refs[i] : "";
            for (auto& s : sources)
                if ("@" + s.id == ref) {
                    stageFile = full(s.file);
                    try {
                        model = game::StageGenerator::load(s.file);
                    } catch (const std::exception& e) {
                        r.add(full(s.file), e.what());
                    }
                }
            // The finish: more than 2 ahead of the start, within reach of the spline's end.
            if (!(t.finishZ - t.startZ > 2.0f))
                r.add(stageFile, (model ? model->lengthWhere + ": " : "") + std::string("the finish node lands at z ") +
                                     num(t.finishZ) + ", not more than 2 ahead of the start (z " + num(t.startZ) +
                                     "): the level would finish in its first frame");
            if (t.finishZ > endZ + 2.0f)
                r.add(stageFile, "the finish node lands at z " + num(t.finishZ) + ", more than 2 past the spline's end (z " +
                                     num(endZ) + "): the run would never finish");
            if (model && i < lm->_followSpeed.size() && std::fabs(model->speed - lm->_followSpeed[i]) > 1e-4f)
                problem("LevelManager._followSpeed[" + std::to_string(i) + "] is " + num(lm->_followSpeed[i]) + " but " +
                        model->file + " runs at " + num(model->speed));

            // Friends and what stands in their way.
            std::vector<std::pair<Vec3, std::string>> friends;
            std::vector<Obstruction> obstructions;
            if (model) {
                for (auto& f : model->friends) friends.push_back({f.position, f.where});
                for (auto& o : model->obstacles)
                    obstructions.push_back({{o.minX, o.maxX, o.minZ, o.maxZ},
                                            std::string("the ") + game::StageGenerator::kindName(o.kind) + " at " + o.where});
            } else {
                walk(stage, [&](GameObject& o) {
                    if (o.getComponent<game::PlayerFollower>() && activeWith(o, stageRoots, stage))
                        friends.push_back({o.transform().position(), label + " friend " + nameOf(&o)});
                    if (o.tag == "Obstacle")
                        if (auto* c = o.getComponent<eng::Collider>()) obstructions.push_back({areaOf(*c), "the obstacle " + nameOf(&o)});
                });
            }
            checkFriends(r, stageFile, friends, obstructions, t);
            if (model) {
                int built = 0;
                walk(stage, [&](GameObject& o) { built += o.getComponent<game::PlayerFollower>() ? 1 : 0; });
                if (built != static_cast<int>(model->friends.size()))
                    problem(label + " holds " + std::to_string(built) + " friends but " + model->file + " places " +
                            std::to_string(model->friends.size()));
            }
            // Every shot lands on ground: the crosshair's reach at full yaw from both limits, plus the lead.
            if (gun && psm && gun->_forwardSense > 0) landings(label, stageFile, stage, stageRoots, *psm, *gun, t, lm, i);
        }
    }

    void landings(const std::string& label, const std::string& stageFile, GameObject* stage, const std::vector<GameObject*>& stageRoots,
                  game::PlayerStateMachine& psm, game::Gun& gun, const Track& t, game::LevelManager* lm, size_t index) {
        std::vector<Area> ground;
        walkAll(roots, [&](GameObject& o) {
            if (o.tag != "Ground" || !activeWith(o, stageRoots, stage)) return;
            // The finale's ground moves with the finale when the level starts; only the stage's counts.
            if (!isAncestor(stage, &o)) return;
            if (auto* c = o.getComponent<eng::Collider>()) ground.push_back(areaOf(*c));
        });
        const float speed = index < lm->_followSpeed.size() ? lm->_followSpeed[index] : 0;
        const float projectileSpeed = gun._parabolaSpeed;
        const float nearZ = 10.0f / gun._forwardSense, farZ = 45.0f / gun._forwardSense;
        const float muzzleY = gun._spawnpose ? gun._spawnpose->transform().position().y : 1.0f;
        for (float z = t.startZ; z <= t.finishZ; z += 2.0f)
            for (float px : {psm._leftLimit, 0.0f, psm._rightLimit})
                for (float yaw : {-25.0f, 0.0f, 25.0f})
                    for (float reach : {nearZ, farZ}) {
                        float cx = px + std::sin(yaw * eng::kDeg2Rad) * reach, cz = z + std::cos(yaw * eng::kDeg2Rad) * reach;
                        float d = std::sqrt(reach * reach + muzzleY * muzzleY);
                        float lead = d * gun.IncreaseZOfTargetRatio * speed * projectileSpeed;
                        for (float lz : {cz, cz + lead}) {
                            bool on = false;
                            for (auto& a : ground) on |= a.contains(cx, lz);
                            if (!on) {
                                r.add(stageFile, label + ": a shot from (" + num(px) + ", " + num(z) +
                                                     ") can land at (" + num(cx) + ", " + num(lz) +
                                                     "), where there is no ground tagged \"Ground\"");
                                return;
                            }
                        }
                    }
    }
};

// The projectile's follower speed, for the lead (the gun reads it on its first frame): read from
// the template file, so that no second engine is made while the scene is built.
float projectileSpeedOf(const std::string& tmpl) {
    if (tmpl.empty() || !eng::Content::exists(tmpl)) return 0;
    try {
        auto doc = eng::JsonDocument::load(full(tmpl));
        eng::JsonView root = doc->root();
        if (root.has("root")) root = root.get("root");
        eng::JsonView comps = root.get("components");
        for (size_t i = 0; comps.valid() && i < comps.size(); ++i)
            if (comps[i].get("type").isString() && comps[i].get("type").asString() == "ParabolaFollower")
                return comps[i].has("speed") ? comps[i].get("speed").asFloat() : 10.0f;
    } catch (const std::exception&) {
    }
    return 0;
}

std::vector<std::string> templates() {
    std::vector<std::string> out;
    std::error_code ec;
    fs::path dir = fs::path(eng::Content::root()) / "templates";
    if (!fs::exists(dir, ec)) return out;
    for (auto& e : fs::recursive_directory_iterator(dir, ec))
        if (e.is_regular_file() && e.path().extension() == ".json")
            out.push_back(fs::relative(e.path(), eng::Content::root()).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--content" && i + 1 < argc) {
            eng::Content::setRoot(argv[++i]);
        } else if (a == "--help") {
            std::puts("usage: validate-content [--content DIR]");
            return 0;
        } else {
            std::fprintf(stderr, "validate-content: unknown argument \"%s\"\nusage: validate-content [--content DIR]\n", a.c_str());
            return 2;
        }
    }
    eng::Log::setConsoleEnabled(false);
    Report report;
    std::vector<std::string> scenes;
    try {
        scenes = eng::Content::loadBuildList();
        if (scenes.size() < 2)
            report.add(full("build.json"), "the build list names only the loader scene; the gameplay scene must follow it");
    } catch (const std::exception& e) {
        report.add(full("build.json"), e.what());
    }
    const std::set<std::string> sounds = soundNames(report);
    checkMixer(report);
    if (eng::Layers::nameToLayer("Ground") < 0) report.add(full("build.json"), "the layer \"Ground\" is not named");

    // Every template on its own.
    for (const std::string& t : templates()) {
        std::string text = R"({"objects": [{"template": ")" + t + R"("}]})";
        Built b = build(t, &text, report);
        if (!b.ok) continue;
        Rules rules{report, full(t), sounds};
        rules.obstacles(b.roots);
        rules.friends(b.roots);
        rules.ground(b.roots);
        rules.audioSources(b.roots);
        if (t == "templates/projectile.json") rules.projectileTemplate(b.roots);
    }
    // Every stage a scene generates, on its own: a broken stage is named even when it keeps its
    // scene from loading.
    for (const std::string& scene : scenes) {
        std::vector<StageSource> sources;
        try {
            auto doc = eng::JsonDocument::load(full(scene));
            findStages(doc->root(), sources);
        } catch (const std::exception&) {
            continue; // reported with the scene
        }
        for (const StageSource& src : sources) {
            if (!eng::Content::exists(src.file)) {
                report.add(full(scene), src.where + ": the stage file \"" + src.file + "\" does not exist");
                continue;
            }
            std::string text;
            try {
                text = "{\"objects\": [" + game::StageGenerator::expand(game::StageGenerator::load(src.file), src.id, "") + "]}";
            } catch (const std::exception& e) {
                report.add(full(src.file), e.what());
                continue;
            }
            Built b = build(src.file, &text, report);
            if (!b.ok) continue;
            Rules rules{report, full(src.file), sounds};
            rules.obstacles(b.roots);
            rules.friends(b.roots);
            rules.ground(b.roots);
        }
    }
    // Every scene of the build list; scene 0 gives the level count, scene 1 is the gameplay scene.
    int32_t levels = -1;
    for (size_t i = 0; i < scenes.size(); ++i) {
        Built b = build(scenes[i], nullptr, report);
        if (!b.ok) continue;
        Rules rules{report, full(scenes[i]), sounds};
        rules.obstacles(b.roots);
        rules.ground(b.roots);
        rules.audioSources(b.roots);
        if (i == 0) {
            auto saves = all<game::SaveData>(b.roots);
            if (saves.empty()) report.add(full(scenes[i]), "the loader scene has no SaveData");
            else levels = saves[0]->_levelsCount;
        }
        if (i == 1) {
            if (auto psm = all<game::PlayerStateMachine>(b.roots); !psm.empty() && psm[0]->Gun)
                psm[0]->Gun->_parabolaSpeed = projectileSpeedOf(psm[0]->Gun->_projectileTemplate.path);
            Gameplay g{report, full(scenes[i]), scenes[i], b.roots, sounds, levels};
            g.run();
        }
    }
    if (scenes.size() < 2) report.add(full("build.json"), "the build list needs the loader scene and the gameplay scene");
    for (auto& l : report.lines) std::printf("%s\n", l.c_str());
    if (!report.lines.empty()) {
        std::printf("validate-content: %zu problem%s in %s\n", report.lines.size(), report.lines.size() == 1 ? "" : "s",
                    eng::Content::root().c_str());
        return 1;
    }
    std::printf("validate-content: %s is clean (%zu scenes, %zu templates)\n", eng::Content::root().c_str(), scenes.size(),
                templates().size());
    return 0;
}
