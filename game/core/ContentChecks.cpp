/*
 * Helpers for the rules that check scene content, and two such rules. Some helpers work on loaded
 * objects: their bounds, whether they would be active, their action lists. Others walk the scene's
 * JSON recursively, through objects and arrays alike, and append what they find to the caller's
 * vector. The rules at the end go through the objects or the collected actions and report each
 * mismatch as a problem.
 */
#include "game/core/ContentChecks.h"

#include "eng/anim/Animator.h"
#include "eng/core/Layers.h"
#include "eng/core/Transform.h"
#include "eng/physics/Collider.h"
#include "eng/ui/Button.h"
#include "game/devtools/ClickHandler.h"
#include "game/devtools/CollisionHandler.h"
#include "game/devtools/KeyHandler.h"
#include "game/obstacles/RandomEnabler.h"

#include <algorithm>

namespace game {

using eng::ContentCheck;
using eng::GameObject;
using eng::Vec3;

bool hasParam(const eng::Animator& a, const std::string& name) {
    for (auto& p : a.parameters)
        if (p.name == name) return true;
    // The built-in parameters count only when the animator opts in to them; otherwise a name
    // missing from its own list is unknown.
    if (a.useDefaultParameters)
        for (auto& p : eng::Animator::defaultParameters())
            if (p.name == name) return true;
    return false;
}

Area areaOf(const eng::Collider& c) {
    eng::ShapeDesc s = c.localShape();
    // Half the extents of the shape's local box. A sphere uses its radius on all axes; whatever is
    // neither box nor sphere is taken as upright, with half its height on y.
    Vec3 half = s.type == eng::ColliderShape::Box      ? s.size * 0.5f
                : s.type == eng::ColliderShape::Sphere ? Vec3(s.radius)
                                                       : Vec3(s.radius, s.height * 0.5f, s.radius);
    // Starts inside out, so the first corner replaces all four limits.
    Area a{1e9f, -1e9f, 1e9f, -1e9f};
    const eng::Transform& t = c.transform();
    // The three low bits of i choose the sign on x, y and z: i = 5 (binary 101) is +x, -y, +z. All
    // eight corners are needed because a tilt can bring any of them to the edge. A box of size (2,
    // 1, 4) turned 90 degrees about y reaches 2 either side of its centre in x and 1 in z.
    for (int i = 0; i < 8; ++i) {
        Vec3 corner =
            s.center + Vec3((i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? half.z : -half.z);
        Vec3 w = t.transformPoint(corner);
        a.minX = std::min(a.minX, w.x);
        a.maxX = std::max(a.maxX, w.x);
        a.minZ = std::min(a.minZ, w.z);
        a.maxZ = std::max(a.maxZ, w.z);
    }
    return a;
}

// Walks from the object up to the root, since one inactive ancestor is enough to hide it. With a
// null stage, anything under a stage root counts as inactive.
bool activeWith(const GameObject& o, const std::vector<GameObject*>& stages, const GameObject* stage) {
    for (const eng::Transform* t = &o.transform(); t; t = t->parent()) {
        const GameObject& g = t->gameObject();
        bool isStage = std::find(stages.begin(), stages.end(), &g) != stages.end();
        if (isStage) {
            if (&g != stage) return false;
            // The chosen stage's own active flag is skipped, because it is assumed to be switched
            // on; its ancestors are still tested.
            continue;
        }
        if (!g.activeSelf()) return false;
    }
    return true;
}

// Visits the components of each object and collects from the types known here, so a new component
// type with an action list must be added or its actions escape the rules. The pointers refer to
// entries inside the lists: use the result only while the components and their lists stay
// unchanged.
std::vector<Bound> actionsOf(const ContentCheck& check) {
    std::vector<Bound> out;
    auto take = [&](const eng::ActionList& l, const GameObject& o) {
        for (auto& a : l.actions()) out.push_back({&a, o.path()});
    };
    check.forEachObject([&](GameObject& o) {
        for (auto& c : o.components()) {
            if (auto* b = dynamic_cast<eng::Button*>(c.get())) take(b->onClick, o);
            if (auto* r = dynamic_cast<RandomEnabler*>(c.get())) take(r->OnRandomTimeFinished, o);
            if (auto* h = dynamic_cast<CollisionHandler*>(c.get())) {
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
            if (auto* k = dynamic_cast<KeyHandler*>(c.get())) {
                take(k->onKeyDown, o);
                take(k->onKey, o);
                take(k->onKeyUp, o);
            }
            if (auto* k = dynamic_cast<ClickHandler*>(c.get()))
                for (auto* l : {&k->onMouseUpAsButton, &k->onMouseDown, &k->onMouseUp, &k->onMouseEnter,
                                &k->onMouseOver, &k->onMouseDrag, &k->onMouseExit})
                    take(*l, o);
        }
    });
    return out;
}

// Exact comparison of the call text; the target plays no part.
bool bound(const std::vector<Bound>& actions, const std::string& call) {
    for (auto& b : actions)
        if (b.action->call == call) return true;
    return false;
}

void findStages(const eng::JsonView& j, std::vector<StageSource>& out) {
    if (j.isObject()) {
        // The type tests come before asString, so an entry with a missing or non-text id or file
        // is passed over without an error.
        if (j.has("generate") && j.get("generate").isString() && j.get("generate").asString() == "stage" &&
            j.get("id").isString() && j.get("file").isString())
            out.push_back({j.get("id").asString(), j.get("file").asString(), j.where()});
        // Also descends into an object that matched, so a stage nested in another one is found
        // too.
        for (const std::string& k : j.keys()) findStages(j.get(k), out);
    } else if (j.isArray()) {
        for (size_t i = 0; i < j.size(); ++i) findStages(j[i], out);
    }
}

// The ref texts of LevelManager._stage in the scene file, in order.
void findStageRefs(const eng::JsonView& j, std::vector<std::string>& out) {
    if (j.isObject()) {
        if (j.has("type") && j.get("type").isString() && j.get("type").asString() == "LevelManager" &&
            j.has("_stage")) {
            eng::JsonView s = j.get("_stage");
            for (size_t i = 0; i < s.size(); ++i)
                if (s[i].isString()) out.push_back(s[i].asString());
            // Nothing below a matching LevelManager is searched; several of them in one file would
            // all add to the same list.
            return;
        }
        for (const std::string& k : j.keys()) findStageRefs(j.get(k), out);
    } else if (j.isArray()) {
        for (size_t i = 0; i < j.size(); ++i) findStageRefs(j[i], out);
    }
}

// A collider tagged "Ground" lies on the layer "Ground" (the shots and the crowd find it there).
RS_CONTENT_RULE(ground, eng::kRulesTemplate | eng::kRulesStage | eng::kRulesScene) {
    check.forEachObject([&](GameObject& o) {
        // Works one way only: an object on the layer without the tag passes, and so does a tagged
        // object without a collider.
        if (o.tag == "Ground" && o.getComponent<eng::Collider>() && eng::Layers::layerToName(o.layer) != "Ground")
            check.problem("ground collider on " + ContentCheck::nameOf(&o) + " must be on the layer \"Ground\"");
    });
}

// Every action names an object to call.
RS_CONTENT_RULE(actionTargets, eng::kRulesGameplay) {
    for (auto& b : actionsOf(check))
        if (!b.action->target) check.problem("an action on \"" + b.owner + "\" has no target");
}

} // namespace game
