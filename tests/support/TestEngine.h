#pragma once
// Helpers for tests that need a running engine.
#include "eng/core/Engine.h"
#include "eng/core/SceneLoader.h"

#include <string>
#include <vector>

namespace test {

// An engine at a fixed 1/60 s frame, headless, seeded.
struct EngineFixture {
    eng::Engine engine{makeOptions()};
    static eng::EngineOptions makeOptions() {
        eng::EngineOptions o;
        o.headless = true;
        o.fixedFrameTime = 1.0f / 60.0f;
        o.seed = 1;
        return o;
    }
    // Builds a scene from JSON text and starts it as a scene load does.
    std::vector<eng::GameObject*> load(const std::string& json, const std::string& name = "test.json") {
        engine.beginBuild();
        std::vector<eng::GameObject*> roots;
        try {
            roots = eng::SceneLoader::buildSceneText(json, name);
        } catch (...) {
            engine.endBuild();
            throw;
        }
        engine.endBuild();
        engine.startObjects(roots);
        return roots;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.runFrame();
    }
};

} // namespace test
