/*
 * Shows and flips one setting whose state is held by the sound manager; the switch keeps no copy
 * of it. Toggle flips it there, then calls Refresh, which reads it back through On and repaints
 * the label and the tint. On and Toggle both reach the manager through findSfx.
 */
#include "game/ui/SettingSwitch.h"

#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/ui/Image.h"
#include "eng/ui/Text.h"
#include "game/fx/SfxManager.h"

namespace game {

namespace {
// The switch's sound manager, or the scene's first one, kept once found.
SfxManager* findSfx(eng::Ref<SfxManager>& ref) {
    // The manager found is written into the caller's reference, so _sfx is mutable: the const On
    // fills it too.
    if (!ref)
        if (auto* s = eng::Engine::get().findFirst<SfxManager>()) ref = eng::Ref<SfxManager>(s);
    return ref.get();
}
} // namespace

void SettingSwitch::onEnable() { Refresh(); }

// Again after every component's enabling step: the sound manager may write the first install's
// setting then.
void SettingSwitch::onFirstFrame() { Refresh(); }

bool SettingSwitch::On() const {
    SfxManager* sfx = findSfx(_sfx);
    // Without a manager the switch reads as on, while Toggle changes nothing.
    if (!sfx) return true;
    return setting == PrefKeys::Setting::Vibration ? sfx->VibrationOn() : sfx->SoundOn();
}

void SettingSwitch::Toggle() {
    SfxManager* sfx = findSfx(_sfx);
    if (!sfx) {
        eng::Log::error(gameObject().path() + ": SettingSwitch finds no SfxManager; the setting is not changed");
        return;
    }
    // Any value but Vibration counts as sound, here and in On; the two must branch alike, or the
    // switch would flip one setting and show another.
    if (setting == PrefKeys::Setting::Vibration) sfx->ToggleVibration();
    else sfx->ToggleSound();
    Refresh();
}

void SettingSwitch::Refresh() {
    const bool on = On();
    if (eng::Text* t = _stateLabel.get()) {
        t->setText(on ? onText : offText);
        t->color = on ? onTextColor : offTextColor;
    }
    if (eng::Image* i = _tint.get()) i->setColor(on ? onColor : offColor);
}

RS_ENUM(PrefKeys::Setting, {{"Joystick", 0}, {"Vibration", 1}, {"Sound", 2}});

RS_COMPONENT(SettingSwitch) {
    t.field("setting", &SettingSwitch::setting);
    t.field("_sfx", &SettingSwitch::_sfx);
    t.field("_stateLabel", &SettingSwitch::_stateLabel);
    t.field("_tint", &SettingSwitch::_tint);
    t.field("onText", &SettingSwitch::onText);
    t.field("offText", &SettingSwitch::offText);
    t.field("onColor", &SettingSwitch::onColor);
    t.field("offColor", &SettingSwitch::offColor);
    t.field("onTextColor", &SettingSwitch::onTextColor);
    t.field("offTextColor", &SettingSwitch::offTextColor);
    t.method("Toggle", &SettingSwitch::Toggle);
    t.method("Refresh", &SettingSwitch::Refresh);
}

} // namespace game
