/*
 * Writes fog, ambient light and directional light into the environment held by RenderScene, by two
 * routes. Scene files go through applySceneSettings, which changes just the keys present, while
 * RenderSettings::apply copies its whole set of fields. Both write to the same Environment, so
 * whichever runs later wins for the values they share.
 */
#include "eng/render/RenderSettings.h"

#include "eng/core/Reflection.h"
#include "eng/core/SceneLoader.h"
#include "eng/render/RenderScene.h"

namespace eng {

namespace {

// "settings": {"render": {"fog": true, "fogColor": "#bcd8f0", "fogStart": 30, "fogEnd": 120,
//   "ambient": [0.45, 0.45, 0.5, 1], "lightDirection": [0.3, -1, 0.5], "lightColor": "#ffffff",
//   "lightIntensity": 1, "background": "#78beeb"}}
void applySceneSettings(const JsonView& j) {
    if (!j.isObject()) j.fail("an object of render settings");
    Environment& e = RenderScene::get().environment();
    // Values are stored one at a time as the keys come, so those ahead of an unknown key have
    // already been applied when it fails.
    for (const std::string& k : j.keys()) {
        JsonView v = j.get(k);
        if (k == "fog") e.fog = v.asBool();
        else if (k == "fogColor") decodeColor(e.fogColor, v);
        else if (k == "fogStart") e.fogStart = v.asFloat();
        else if (k == "fogEnd") e.fogEnd = v.asFloat();
        else if (k == "ambient") decodeColor(e.ambient, v);
        else if (k == "lightDirection") decodeVec(&e.light.direction.x, 3, v);
        else if (k == "lightColor") decodeColor(e.light.color, v);
        else if (k == "lightIntensity") e.light.intensity = v.asFloat();
        else if (k == "background") decodeColor(e.clearColor, v);
        else
            v.fail("a render setting (fog, fogColor, fogStart, fogEnd, ambient, lightDirection, lightColor, "
                   "lightIntensity or background; \"" +
                   k + "\" is not one)");
    }
}

// The constant exists for its initialiser, which registers the "render" handler during static
// initialisation.
const bool kRegistered = [] {
    SceneLoader::registerSettings("render", applySceneSettings);
    return true;
}();

} // namespace

RS_COMPONENT(RenderSettings) {
    t.field("fog", &RenderSettings::fog);
    t.field("fogColor", &RenderSettings::fogColor);
    t.field("fogStart", &RenderSettings::fogStart);
    t.field("fogEnd", &RenderSettings::fogEnd);
    t.field("ambientColor", &RenderSettings::ambientColor);
    t.field("lightDirection", &RenderSettings::lightDirection);
    t.field("lightColor", &RenderSettings::lightColor);
    t.field("lightIntensity", &RenderSettings::lightIntensity);
}

// Leaves clearColor alone, which has no field here. Changing a field has no effect on the
// environment until this is called.
void RenderSettings::apply() const {
    Environment& e = RenderScene::get().environment();
    e.fog = fog;
    e.fogColor = fogColor;
    e.fogStart = fogStart;
    e.fogEnd = fogEnd;
    e.ambient = ambientColor;
    e.light.direction = lightDirection;
    e.light.color = lightColor;
    e.light.intensity = lightIntensity;
}

} // namespace eng
