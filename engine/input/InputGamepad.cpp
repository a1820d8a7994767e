// The gamepad half of the input service: pads, their buttons and axes, the stick's finger and the
// actions keys and pads share.
#include "eng/input/Input.h"

#include "eng/core/Log.h"

#include <algorithm>
#include <cmath>

namespace eng {

Input::Pad& Input::padSlot(int32_t id) {
    for (Pad& p : pads_)
        if (p.id == id && !p.gone) return p;
    // A pad heard of before it was announced (a recording begun with the pad in hand) joins here.
    pads_.push_back(Pad{});
    pads_.back().id = id;
    return pads_.back();
}

void Input::releasePad(Pad& p) {
    for (KeyState& b : p.buttons) releaseKey(b);
    p.axes.fill(0.0f);
}

void Input::beginPadFrame() {
    std::erase_if(pads_, [](const Pad& p) { return p.gone; });
    for (Pad& p : pads_)
        for (KeyState& b : p.buttons) b.down = b.up = false;
}

void Input::applyPad(const PlatformEvent& e) {
    switch (e.type) {
    case PlatformEventType::PadAdded:
        padSlot(e.pad);
        Log::info("gamepad " + std::to_string(e.pad) + " connected");
        break;
    case PlatformEventType::PadRemoved:
        for (Pad& p : pads_)
            if (p.id == e.pad && !p.gone) {
                releasePad(p);
                p.gone = true;
                Log::info("gamepad " + std::to_string(e.pad) + " disconnected");
            }
        break;
    case PlatformEventType::PadButtonDown:
    case PlatformEventType::PadButtonUp: {
        PadButton b = padButtonFromName(e.key);
        if (b == PadButton::Count) return; // a button this game has no use for
        KeyState& s = padSlot(e.pad).buttons[static_cast<size_t>(b)];
        if (e.type == PlatformEventType::PadButtonDown) pressKey(s);
        else releaseKey(s);
        break;
    }
    case PlatformEventType::PadAxis: {
        PadAxis a = padAxisFromName(e.key);
        if (a == PadAxis::Count || !std::isfinite(e.x)) return;
        padSlot(e.pad).axes[static_cast<size_t>(a)] = std::clamp(e.x, -1.0f, 1.0f);
        break;
    }
    default: break;
    }
}

int32_t Input::padCount() const {
    return static_cast<int32_t>(std::count_if(pads_.begin(), pads_.end(), [](const Pad& p) { return !p.gone; }));
}

bool Input::anyPadButton(PadButton b, bool KeyState::*flag) const {
    size_t i = static_cast<size_t>(b);
    return i < static_cast<size_t>(PadButton::Count) &&
           std::any_of(pads_.begin(), pads_.end(), [i, flag](const Pad& p) { return p.buttons[i].*flag; });
}

bool Input::padButtonWentDown(PadButton b) const { return anyPadButton(b, &KeyState::down); }
bool Input::padButtonHeld(PadButton b) const { return anyPadButton(b, &KeyState::held); }
bool Input::padButtonWentUp(PadButton b) const { return anyPadButton(b, &KeyState::up); }

float Input::padAxis(PadAxis a) const {
    size_t i = static_cast<size_t>(a);
    float best = 0.0f;
    if (i >= static_cast<size_t>(PadAxis::Count)) return best;
    for (const Pad& p : pads_)
        if (std::fabs(p.axes[i]) > std::fabs(best)) best = p.axes[i];
    return best;
}

Vec2 Input::applyDeadZone(Vec2 stick, float deadZone) {
    float len = glm::length(stick);
    if (!(len > deadZone) || deadZone >= 1.0f) return Vec2(0);
    // Radial, rescaled so that the reading grows from 0 at the dead zone's edge to 1 at the rim.
    float scaled = std::min(1.0f, (len - deadZone) / (1.0f - deadZone));
    return stick * (scaled / len);
}

Vec2 Input::leftStick() const {
    // The pad pushed furthest, taken whole, so that two pads' sticks never mix.
    const Pad* best = nullptr;
    float bestLen = 0.0f;
    for (const Pad& p : pads_) {
        float len = glm::length(Vec2(p.axes[0], p.axes[1]));
        if (len > bestLen) {
            bestLen = len;
            best = &p;
        }
    }
    if (!best) return Vec2(0);
    Vec2 s = applyDeadZone(
        Vec2(best->axes[static_cast<size_t>(PadAxis::LeftX)], best->axes[static_cast<size_t>(PadAxis::LeftY)]),
        kStickDeadZone);
    return Vec2(s.x, -s.y);
}

void Input::moveStickFinger(float dt) {
    Vec2 stick = leftStick();
    Finger* f = nullptr;
    for (Finger& g : fingers_)
        if (g.gamepad && !g.ended) f = &g;
    if (stick == Vec2(0)) {
        if (f) f->ended = true;
        return;
    }
    if (!f) {
        // It touches down in the middle of the screen and moves from the next frame on.
        Finger n;
        n.id = kPadFingerId;
        n.gamepad = true;
        n.position = n.previousPosition = n.startPosition = screenSize() * 0.5f;
        n.began = true;
        fingers_.push_back(n);
        return;
    }
    // The drag a finger moving at the stick's speed makes in this frame (positions are y down).
    float k = kStickDragScreensPerSecond * std::max(0.0f, dt);
    f->position += Vec2(stick.x * static_cast<float>(screenW_), -stick.y * static_cast<float>(screenH_)) * k;
}

bool Input::backWentDown() const {
    return keyWentDown(Key::Escape) || keyWentDown(Key::AcBack) || padButtonWentDown(PadButton::B);
}

bool Input::pauseWentDown() const { return padButtonWentDown(PadButton::Start) || keyWentDown(Key::Pause); }

} // namespace eng
