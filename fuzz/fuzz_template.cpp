// Template files from arbitrary bytes: each input is written as a template in the scratch
// content folder, copied at run time, and copied by scenes (plain copies with references into
// them, and a copy whose inner objects are overridden). LoadErrors are normal outcomes; a failed
// copy must leave nothing behind.
#include "fuzz/FuzzSupport.h"

#include "eng/core/Content.h"
#include "eng/core/SceneLoader.h"

namespace {

const char* kTemplate = "templates/input.json";

// The copies differ in how they are placed: a has its own transform, b is inactive and c sits
// under a plain parent object. The probe refers to all three, and its first-frame check ends the
// run if a reference that was resolved has died by then.
const char* kPlainCopies = R"({"objects": [
  {"template": "templates/input.json", "id": "a", "name": "CopyA", "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": 2},
  {"template": "templates/input.json", "id": "b", "active": false},
  {"name": "Holder", "children": [{"template": "templates/input.json", "id": "c", "tag": "Copy"}]},
  {"id": "probe", "components": [{"type": "FuzzProbe", "target": "@a", "others": ["@b", "@c"]}]}
]})";

// The references form a circle: d points at probe, while probe points at d and at d.child. The
// object extra comes only from the override, and d's list names two ids twice. When d's first
// frame invokes its actions, Poke adds 1 and Count adds 2, so probe's pokes go from 0 to 3.
const char* kOverriddenCopy = R"({"objects": [
  {"template": "templates/input.json", "id": "d", "layer": 8,
   "components": [{"type": "FuzzProbe", "others": ["@probe", "@d", "@probe", "@extra", "@d"], "level": 3,
                   "actions": [{"target": "@probe", "call": "FuzzProbe.Poke"}, {"target": "@d", "call": "GameObject.SetActive", "arg": true},
                               {"target": "@probe", "call": "FuzzProbe.Count", "arg": 2}]}],
   "overrides": {"child": {"name": "Changed", "active": true, "position": [0, 1, 0], "scale": 0.5,
                           "components": [{"type": "FuzzProbe", "target": "@extra", "names": ["a", "b", "c"]}],
                           "children": [{"id": "extra", "name": "Extra"}]}}},
  {"id": "probe", "components": [{"type": "FuzzProbe", "target": "@d.child", "others": ["@d", "@extra"]}]}
]})";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::writeFile(fuzz::contentDir() + "/" + kTemplate, fuzz::bytes(data, size));
    fuzz::guarded("template copy at run time", [&] {
        // Each EngineRun clears the scene loader's cache on construction, which matters here
        // because every input reuses the same template path.
        fuzz::EngineRun run;
        size_t before = run.engine().objectCount();
        // guarded turns a LoadError that reaches it into a finding, so the expected one has to be
        // caught here. In the two scenes below, loadScene does this itself.
        try {
            eng::SceneLoader::instantiate(eng::AssetRef{kTemplate}, eng::Vec3(0, 0, 5), eng::Quat(1, 0, 0, 0));
        } catch (const eng::LoadError& e) {
            fuzz::checkLoadError(e, eng::Content::path(kTemplate));
            if (run.engine().objectCount() != before)
                fuzz::finding("a template copy that failed left objects behind: " + std::string(e.what()));
            // This leaves only the lambda, so both scene checks still run on the same template.
            return;
        }
        run.frames(2);
    });
    fuzz::guarded("scene with copies", [&] {
        fuzz::EngineRun run;
        if (run.loadScene(kPlainCopies, "fuzz-copies.json")) run.frames(2);
    });
    fuzz::guarded("scene with an overridden copy", [&] {
        fuzz::EngineRun run;
        if (run.loadScene(kOverriddenCopy, "fuzz-override.json")) run.frames(2);
    });
    return 0;
}
