// A copy of a template that sets a list again (a button's actions, a list of references) gets the
// copy's list, resolved in the copy's file. The template's own entries were waiting to be resolved
// into storage the new list replaced; the loader drops that work (under the sanitizer build this
// test fails on the old behaviour with a use after free).
#include "support/TestEngine.h"

#include "eng/camera/VirtualCamera.h"
#include "eng/ui/Button.h"
#include "game/track/CameraController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct CopyOverride : test::EngineFixture, ::testing::Test {
    fs::path dir;
    CopyOverride() {
        std::string pattern = (fs::temp_directory_path() / "rs-copy-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        // A panel whose button starts three things of its own, and a camera rig that lists four cameras.
        std::ofstream(dir / "panel.json") << R"({"id": "panel", "children": [
            {"id": "a"}, {"id": "b"}, {"id": "c"},
            {"id": "button", "components": [{"type": "Button", "onClick": [
                {"target": "@a", "call": "GameObject.SetActive", "arg": false},
                {"target": "@b", "call": "GameObject.SetActive", "arg": false},
                {"target": "@c", "call": "GameObject.SetActive", "arg": false}]}]}]})";
        std::ofstream(dir / "rig.json") << R"({"id": "rig",
            "components": [{"type": "CameraController", "virtualCameras": ["@c0", "@c1", "@c2", "@c3"]}],
            "children": [{"id": "c0", "components": [{"type": "VirtualCamera"}]}, {"id": "c1", "components": [{"type": "VirtualCamera"}]},
                         {"id": "c2", "components": [{"type": "VirtualCamera"}]}, {"id": "c3", "components": [{"type": "VirtualCamera"}]}]})";
    }
    ~CopyOverride() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

TEST_F(CopyOverride, TheCopysListReplacesTheTemplatesAndPointsIntoTheCopysFile) {
    auto roots = load(R"({"objects": [
        {"id": "outside"},
        {"template": ")" +
                      (dir / "panel.json").string() + R"(", "id": "p",
         "overrides": {"button": {"components": [{"type": "Button", "onClick": [
             {"target": "@outside", "call": "GameObject.SetActive", "arg": false}]}]}}},
        {"id": "cam", "components": [{"type": "VirtualCamera"}]},
        {"template": ")" +
                      (dir / "rig.json").string() + R"(", "id": "r",
         "components": [{"type": "CameraController", "virtualCameras": ["@cam", "@r.c2"]}]}]})");
    eng::GameObject* outside = roots[0];
    auto* button = roots[1]->transform().findChild("button")->gameObject().getComponent<eng::Button>();
    ASSERT_EQ(button->onClick.size(), 1u);
    EXPECT_EQ(button->onClick.actions()[0].target.get(), outside);
    button->onClick.invoke();
    EXPECT_FALSE(outside->activeSelf());
    EXPECT_TRUE(roots[1]->transform().findChild("a")->gameObject().activeSelf()) << "the template's actions are gone";

    auto* rig = roots[3]->getComponent<game::CameraController>();
    ASSERT_EQ(rig->virtualCameras.size(), 2u);
    EXPECT_EQ(&rig->virtualCameras[0]->gameObject(), roots[2]);
    EXPECT_EQ(rig->virtualCameras[1]->gameObject().name, "c2");
}

} // namespace
