#pragma once
// What the game's content rules share (the rules themselves sit beside their components; see
// eng/core/ContentRules.h): where a collider lies on the track, which objects a stage switches
// on, the action lists of the scene, the stages a scene generates.
#include "eng/core/ActionList.h"
#include "eng/core/ContentRules.h"
#include "eng/core/Json.h"
#include "eng/core/SceneLoader.h"

#include <string>
#include <vector>

namespace eng {
class Animator;
class Collider;
} // namespace eng

namespace game {

// Whether the animator knows the parameter (its own list, or the built-in ranks).
bool hasParam(const eng::Animator& a, const std::string& name);

// World-space bounds of a collider in x and z (its shape's box, turned and scaled).
struct Area {
    float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
    bool contains(float x, float z, float margin = 0) const {
        return x >= minX - margin && x <= maxX + margin && z >= minZ - margin && z <= maxZ + margin;
    }
};
Area areaOf(const eng::Collider& c);

// Whether o would be active in the scene once `stage` is switched on and the other stage roots
// stay off (the level set-up switches on one stage, nothing else).
bool activeWith(const eng::GameObject& o, const std::vector<eng::GameObject*>& stages, const eng::GameObject* stage);

// Every action of every list in the scene (buttons, handlers, timers) with the object holding it.
struct Bound {
    const eng::ActionList::Action* action;
    std::string owner; // the object that holds the list
};
std::vector<Bound> actionsOf(const eng::ContentCheck& check);
bool bound(const std::vector<Bound>& actions, const std::string& call);

// The generated stages of a scene file: {"generate": "stage", "id": ..., "file": ...} anywhere in it.
struct StageSource {
    std::string id, file, where;
};
void findStages(const eng::JsonView& j, std::vector<StageSource>& out);
// The ref texts of LevelManager._stage in the scene file, in order.
void findStageRefs(const eng::JsonView& j, std::vector<std::string>& out);

} // namespace game
