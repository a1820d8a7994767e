#pragma once
// The scene's light and fog, as set in a scene file: when enabled it writes them into the
// scene's look (RenderScene::environment()), where code can change them afterwards. A scene
// file can also set them directly: "settings": {"render": {"fog": true, "fogColor": ...}}.
#include "eng/core/Component.h"
#include "eng/core/Math.h"

namespace eng {

class RenderSettings : public Component {
public:
    bool fog = false;
    Color fogColor{0.75f, 0.85f, 0.95f, 1};
    float fogStart = 30.0f;
    float fogEnd = 120.0f;
    Color ambientColor{0.45f, 0.45f, 0.5f, 1};
    // The way the sunlight travels.
    Vec3 lightDirection{0.3f, -1.0f, 0.5f};
    Color lightColor{1, 1, 1, 1};
    float lightIntensity = 1.0f;

    // Writes the fields into the scene's look.
    void apply() const;
    void onEnable() override { apply(); }
};

} // namespace eng
