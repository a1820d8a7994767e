#pragma once
// Builds scene objects from content files.
//
// A scene file: {"settings": {...}, "objects": [OBJECT, ...]}
// OBJECT:
//   {"id": "player", "name": "Player", "tag": "Player", "layer": "Default", "active": true,
//    "keep": false, "position": [x, y, z], "rotation": [x, y, z], "scale": [x, y, z] or s,
//    "components": [{"type": "PlayerStateMachine", "enabled": true, "<field>": value, ...}],
//    "children": [OBJECT, ...]}
// A copy of a template: {"template": "templates/friend.json", "id": "f1", ...the keys above,
//    "overrides": {"<id inside the template>": {keys above}}}. Components listed on a copy (or in
//    an override) change the fields of the template's component of the same type, or are added.
//    Ids inside a copy are reachable from the file as "f1.<inner id>".
// A generated object: {"generate": "<generator>", ...parameters}: a registered generator turns
//    the parameters into an OBJECT (stages are written this way).
// References: "@id" for an object, "@id:Type" for a component on it.
// Every error names the file, the JSON location and what was expected.
#include "eng/core/GameObject.h"
#include "eng/core/Json.h"
#include "eng/core/Math.h"
#include "eng/core/Reflection.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace eng {

class SceneLoader {
public:
    // The most objects one build (a scene, a template copy, a lazy object's children) may make;
    // the real gameplay scene makes a few thousand.
    static constexpr size_t kMaxObjectsPerLoad = 200000;
    // Builds every object of a scene file without running any moment. Returns the roots.
    static std::vector<GameObject*> buildScene(const std::string& path);
    // Builds from text (tests and tools); fileName is used in messages.
    static std::vector<GameObject*> buildSceneText(const std::string& text, const std::string& fileName);

    // A copy of a template file, built and then started (creation and enabling moments run
    // inside this call when the copy is active in the scene).
    static GameObject* instantiate(const AssetRef& ref, GameObject* parent = nullptr);
    static GameObject* instantiate(const AssetRef& ref, const Vec3& position, const Quat& rotation,
                                   GameObject* parent = nullptr);
    // A copy made "some frames later" on the main loop. When it is ready, done(copy) runs; if the
    // requester died meanwhile the copy is destroyed and nobody is called.
    static void instantiateAsync(const AssetRef& ref, const Vec3& position, const Quat& rotation, Component& requester,
                                 std::function<void(GameObject*)> done, int frames = 2);

    // Compact forms: a generator returns the JSON text of an OBJECT for its parameters.
    // With anyThread, the generator reads nothing but its parameters and files (no engine state):
    // the generated objects a scene file names are then made ahead on worker threads.
    using Generator = std::function<std::string(const JsonView& params)>;
    // What a generator's object will be, told without making its text: the root's own keys (a
    // JSON object without "children") and the objects and components its children make. For a
    // root that says "lazy": true and "active": false, the scene then holds the children's
    // creation numbers back and makes the text only when the root is first switched on. A shaper
    // checks the parameters as its generator does (a broken input is told at the load); it
    // returns nothing when it cannot tell, and the object is generated at once as usual.
    struct Shape {
        std::string head;
        uint64_t objects = 0, components = 0;
    };
    using Shaper = std::function<std::optional<Shape>(const JsonView& params)>;
    static void registerGenerator(const std::string& name, Generator g, bool anyThread = false, Shaper shaper = {});
    // The objects and components a build makes of the OBJECTs in `text` (one object or an array of
    // them), template copies counted from their files; false when that cannot be told for certain
    // (a generated object, a broken entry). `where` names the text in messages.
    static bool countObjects(const std::string& text, const std::string& where, uint64_t& objects,
                             uint64_t& components);
    // Scene settings: "settings": {"<key>": value} handled by whoever registered the key.
    using SettingsHandler = std::function<void(const JsonView& value)>;
    static void registerSettings(const std::string& key, SettingsHandler h);

    // Drops cached template files (the validator and tests reload edited files).
    static void clearCache();
};

} // namespace eng
