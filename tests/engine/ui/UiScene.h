/*
 * Builds scene JSON from nested strings and drives the UI through the same input queue as platform
 * events. A test composes el() inside canvas() inside scene(), passes the result to show(), then
 * sends pointer steps and asks what was hit. Each step queues its events and runs one frame, so
 * their effects are in place when it returns.
 */
#pragma once
// A headless engine with a 1080 x 1920 screen and helpers to write UI scenes and poke them.
#include "support/TestEngine.h"

#include "eng/input/Input.h"
#include "eng/ui/RectTransform.h"
#include "eng/ui/UiSystem.h"

#include <gtest/gtest.h>
#include <sstream>

namespace uitest {

// An element placed by its top-left corner in its parent's units.
inline std::string el(const std::string& id, float x, float y, float w, float h, const std::string& components = "",
                      const std::string& children = "") {
    // Arguments are pasted in unescaped, so an id must not contain quotes or backslashes. With
    // both anchors and the pivot at 0, anchoredPosition is the corner itself and sizeDelta the
    // full size.
    std::ostringstream s;
    s << R"({"id": ")" << id << R"(", "name": ")" << id << R"(", "components": [{"type": "RectTransform", )"
      << R"("anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [)" << x << ", " << y
      << R"(], "sizeDelta": [)" << w << ", " << h << "]}" << (components.empty() ? "" : ", ") << components
      << R"(], "children": [)" << children << "]}";
    return s.str();
}

inline std::string canvas(const std::string& id, const std::string& children, const std::string& extra = "") {
    return R"({"id": ")" + id + R"(", "name": ")" + id + R"(", "components": [{"type": "Canvas")" +
           (extra.empty() ? "" : ", " + extra) + R"(}], "children": [)" + children + "]}";
}

inline std::string scene(const std::string& objects) { return R"({"objects": [)" + objects + "]}"; }

struct UiScene : test::EngineFixture, ::testing::Test {
    eng::Input& input = eng::Input::get();
    UiScene() { input.setScreenSize(1080, 1920); }
    eng::UiSystem& ui() { return eng::UiSystem::get(); }
    eng::GameObject* obj(const std::string& name) { return engine.find(name); }
    eng::RectTransform* rt(const std::string& name) {
        auto* o = obj(name);
        return o ? o->getComponent<eng::RectTransform>() : nullptr;
    }
    // Loads and runs one frame, so that the UI has been laid out and drawn once.
    void show(const std::string& json) {
        load(json);
        engine.runFrame();
    }
    // Events passed together are handled within the same frame; tap() instead spends one frame on
    // the press and another on the release.
    void step(std::initializer_list<eng::PlatformEvent> events) {
        for (const auto& e : events) input.push(e);
        engine.runFrame();
    }
    void press(eng::Vec2 p) { step({eng::PlatformEvent::mouseDown(1, p.x, p.y)}); }
    void moveTo(eng::Vec2 p) { step({eng::PlatformEvent::mouseMove(p.x, p.y)}); }
    void release(eng::Vec2 p) { step({eng::PlatformEvent::mouseUp(1, p.x, p.y)}); }
    void tap(eng::Vec2 p) {
        press(p);
        release(p);
    }
    // An empty string stands for no hit, so a miss can be compared like a name.
    std::string hitName(eng::Vec2 p) {
        auto* o = ui().hitTest(p);
        return o ? o->name : "";
    }
};

} // namespace uitest
