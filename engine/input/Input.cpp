/*
 * Turns queued platform events into per-frame state for keys, mouse, fingers, pads and one shared
 * pointer, and sends pointer events to the components of the object under it. Events only collect
 * in pending_ until applyFrame, which clears the last frame's edges, picks either live and
 * scripted or replayed events, hands them to the recorder and applies them in order. Two further
 * hooks read the result: one delivers the fingers to the gestures, the other casts the pointer
 * into the world. Losing focus or being minimised lets go of everything held. Recording and replay
 * count frames from the one at which each started.
 */
#include "eng/input/Input.h"

#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/input/TouchGestures.h"
#include "eng/platform/Window.h"

#include <algorithm>
#include <stdexcept>

namespace eng {

Input& Input::get() {
    Engine& e = Engine::get();
    if (Input* s = e.service<Input>()) return *s;
    Input* s = e.setService(std::make_shared<Input>());
    s->install(e);
    return *s;
}

Input* Input::tryGet() {
    Engine* e = Engine::tryGet();
    return e ? e->service<Input>() : nullptr;
}

Input::Input() = default;

Input::~Input() = default;

void Input::install(Engine& engine) {
    engine_ = &engine;
    hooks_.push_back(engine.addHook(FrameStep::Input, [this] { applyFrame(); }));
    hooks_.push_back(engine.addHook(FrameStep::Gestures, [this] { deliverGestures(); }));
    hooks_.push_back(engine.addHook(FrameStep::WorldPointer, [this] { dispatchColliderPointer(); }));
    // A replay sets the time of the frame that comes next.
    hooks_.push_back(engine.addHook(FrameStep::Replay, [this] {
        // The + 1 asks for the frame after the current one: 10 frames after the replay began, this
        // looks up recorded frame 11. A negative answer means that no time is known and leaves the
        // clock alone.
        if (!replayer_) return;
        float t = replayer_->frameTime(engine_->frameCount() - replayStart_ + 1);
        if (t >= 0) engine_->setNextFrameTime(t);
    }));
}

void Input::attachWindow(Window& window) {
    if (!window.headless()) setScreenSize(window.drawableWidth(), window.drawableHeight());
    windowEvents_ = window.addEventListener([this](const PlatformEvent& e) { push(e); });
}

void Input::push(const PlatformEvent& e) {
    if (e.type == PlatformEventType::MouseWheel) return; // nothing in the game scrolls by wheel
    // A recording writes the key name as the rest of a text line, so an empty name or one with a
    // line break could not be read back.
    if ((e.type == PlatformEventType::KeyDown || e.type == PlatformEventType::KeyUp) &&
        (e.key.empty() || e.key.find('\n') != std::string::npos)) {
        Log::warning("a key event without a usable key name was ignored");
        return;
    }
    pending_.push_back(e);
}

void Input::setScreenSize(int32_t width, int32_t height) {
    screenW_ = std::max(0, width);
    screenH_ = std::max(0, height);
}

// --- keys ----------------------------------------------------------------------------------

const Input::KeyState& Input::key(Key k) const {
    size_t i = static_cast<size_t>(k);
    return i < keys_.size() ? keys_[i] : keys_[0];
}

// Reads without adding a slot: a name that has none yet gets the shared empty state.
const Input::KeyState& Input::keyByName(std::string_view name) const {
    Key k = keyFromName(name);
    if (k != Key::Unknown) return keys_[static_cast<size_t>(k)];
    static const KeyState none;
    if (namedKeys_.empty()) return none;
    std::string n = normaliseKeyName(name);
    for (const NamedKey& nk : namedKeys_)
        if (nk.name == n) return nk.state;
    return none;
}

// The reference may point into namedKeys_, whose entries can move when another name is added, so
// use it at once and do not keep it.
Input::KeyState& Input::keySlot(const std::string& name) {
    Key k = keyFromName(name);
    if (k != Key::Unknown) return keys_[static_cast<size_t>(k)];
    std::string n = normaliseKeyName(name);
    for (NamedKey& nk : namedKeys_)
        if (nk.name == n) return nk.state;
    namedKeys_.push_back({n, {}});
    return namedKeys_.back().state;
}

void Input::pressKey(KeyState& s) {
    if (s.held) return; // a repeat
    s.held = true;
    s.down = true;
    anyKeyWentDown_ = true;
}

void Input::releaseKey(KeyState& s) {
    // Only up is set here and down stays, so a press and release within one frame show both edges
    // with held false.
    if (!s.held) return;
    s.held = false;
    s.up = true;
}

bool Input::mouseHeld(int b) const { return b >= 1 && b <= 5 && mouse_[b].held; }
bool Input::mouseWentDown(int b) const { return b >= 1 && b <= 5 && mouse_[b].down; }
bool Input::mouseWentUp(int b) const { return b >= 1 && b <= 5 && mouse_[b].up; }

// --- fingers and pointer -------------------------------------------------------------------

Finger* Input::findFinger(int64_t id, bool mouse) {
    // Ended fingers stay listed until the next applyFrame, so they are skipped here: an id lifted
    // and put down again in one frame gets a new finger.
    for (Finger& f : fingers_)
        if (!f.ended && !f.gamepad && f.mouse == mouse && f.id == id) return &f;
    return nullptr;
}

void Input::addFinger(int64_t id, bool mouse, Vec2 pos) {
    Finger f;
    f.id = id;
    f.mouse = mouse;
    f.position = f.previousPosition = f.startPosition = pos;
    f.began = true;
    fingers_.push_back(f);
}

void Input::pointerPress(Source source, int64_t finger, Vec2 pos) {
    // The first press owns the pointer until it is released. A second finger, or the mouse during
    // a touch, still gets its own Finger but neither presses nor moves the pointer.
    if (pointerSource_ != Source::None) return;
    pointerSource_ = source;
    pointerFinger_ = finger;
    pointer_ = pos;
    pointerWentDown_ = true;
    pointerActions_.push_back({PointerAction::Down, pos});
}

void Input::pointerRelease(Source source, int64_t finger, Vec2 pos, bool cancel) {
    // Only the owner can release. The finger id matters for touch alone: with fingers 1 and 2 put
    // down in that order, lifting 2 changes nothing here and lifting 1 ends the press.
    if (pointerSource_ != source || (source == Source::Touch && pointerFinger_ != finger)) return;
    pointerSource_ = Source::None;
    pointer_ = pos;
    pointerWentUp_ = true;
    pointerActions_.push_back({cancel ? PointerAction::Cancel : PointerAction::Up, pos});
}

void Input::releaseEverything() {
    for (KeyState& k : keys_) releaseKey(k);
    for (NamedKey& k : namedKeys_) releaseKey(k.state);
    for (KeyState& m : mouse_) releaseKey(m);
    for (Finger& f : fingers_) f.ended = true;
    for (Pad& p : pads_) releasePad(p);
    // A cancel instead of an up, because dispatchColliderPointer makes a click only from an up.
    if (pointerSource_ != Source::None) pointerRelease(pointerSource_, pointerFinger_, pointer_, true);
}

void Input::updatePause() {
    if (engine_) engine_->setPaused(pauseWithWindow_ && (!focused_ || minimised_));
}

void Input::setPauseWithWindow(bool on) {
    pauseWithWindow_ = on;
    updatePause();
}

void Input::apply(const PlatformEvent& e) {
    Vec2 px(e.x, e.y);
    // Finger events carry fractions of the screen: (0.5, 0.25) on 800 by 600 becomes (400, 150).
    // The size is read for each event, so a resize earlier in the queue already counts.
    Vec2 touch(e.x * static_cast<float>(screenW_), e.y * static_cast<float>(screenH_));
    switch (e.type) {
    case PlatformEventType::KeyDown: pressKey(keySlot(e.key)); break;
    case PlatformEventType::KeyUp: releaseKey(keySlot(e.key)); break;
    case PlatformEventType::MouseMove:
        pointerKnown_ = true;
        if (pointerSource_ != Source::Touch) {
            pointer_ = px;
            touchDriven_ = false;
        }
        if (Finger* f = findFinger(kMouseFingerId, true)) f->position = px;
        break;
    case PlatformEventType::MouseDown:
        pointerKnown_ = true;
        if (e.button >= 1 && e.button <= 5) pressKey(mouse_[e.button]);
        if (pointerSource_ != Source::Touch) touchDriven_ = false;
        if (e.button == 1) {
            if (Finger* f = findFinger(kMouseFingerId, true)) f->position = px;
            else addFinger(kMouseFingerId, true, px);
            pointerPress(Source::Mouse, 0, px);
        }
        if (pointerSource_ != Source::Touch) pointer_ = px;
        break;
    case PlatformEventType::MouseUp:
        pointerKnown_ = true;
        if (e.button >= 1 && e.button <= 5) releaseKey(mouse_[e.button]);
        if (e.button == 1) {
            if (Finger* f = findFinger(kMouseFingerId, true)) {
                f->position = px;
                f->ended = true;
            }
            pointerRelease(Source::Mouse, 0, px, false);
        }
        if (pointerSource_ != Source::Touch) pointer_ = px;
        break;
    case PlatformEventType::FingerDown:
        pointerKnown_ = true;
        if (Finger* f = findFinger(e.finger, false)) {
            f->position = touch; // a second down for a finger already down is a move
        } else {
            addFinger(e.finger, false, touch);
            // Must come before pointerPress, which fills pointerSource_ and would make this test
            // fail.
            if (pointerSource_ == Source::None) touchDriven_ = true;
            pointerPress(Source::Touch, e.finger, touch);
        }
        break;
    case PlatformEventType::FingerMove:
        if (Finger* f = findFinger(e.finger, false)) {
            f->position = touch;
            if (pointerSource_ == Source::Touch && pointerFinger_ == e.finger) pointer_ = touch;
        }
        break;
    case PlatformEventType::FingerUp:
        // After a focus loss the finger has already ended, so its late up finds nothing and causes
        // no second release.
        if (Finger* f = findFinger(e.finger, false)) {
            f->position = touch;
            f->ended = true;
            pointerRelease(Source::Touch, e.finger, touch, false);
        }
        break;
    case PlatformEventType::Resize: setScreenSize(e.width, e.height); break;
    case PlatformEventType::FocusLost:
        focused_ = false;
        // The matching up events may go to another window, so holding on would leave keys stuck
        // down.
        releaseEverything();
        updatePause();
        break;
    case PlatformEventType::FocusGained:
        focused_ = true;
        updatePause();
        break;
    case PlatformEventType::Minimised:
        minimised_ = true;
        releaseEverything();
        updatePause();
        break;
    case PlatformEventType::Restored:
        minimised_ = false;
        updatePause();
        break;
    case PlatformEventType::Quit:
        if (engine_) engine_->requestQuit();
        break;
    case PlatformEventType::PadAdded:
    case PlatformEventType::PadRemoved:
    case PlatformEventType::PadButtonDown:
    case PlatformEventType::PadButtonUp:
    case PlatformEventType::PadAxis: applyPad(e); break;
    case PlatformEventType::MouseWheel: break; // never queued (see push)
    }
}

// --- the frame -----------------------------------------------------------------------------

void Input::applyFrame() {
    // What belonged to the previous frame goes.
    std::erase_if(fingers_, [](const Finger& f) { return f.ended; });
    for (Finger& f : fingers_) {
        f.began = false;
        ++f.age;
        // Set before the events are applied, so that delta spans all of this frame's moves.
        f.previousPosition = f.position;
    }
    for (KeyState& k : keys_) k.down = k.up = false;
    for (NamedKey& k : namedKeys_) k.state.down = k.state.up = false;
    for (KeyState& m : mouse_) m.down = m.up = false;
    anyKeyWentDown_ = false;
    beginPadFrame();
    pointerActions_.clear();
    pointerWentDown_ = pointerWentUp_ = false;
    previousPointer_ = pointer_;

    // This frame's events.
    frameEvents_.clear();
    uint64_t frame = engine_ ? engine_->frameCount() : 0;
    if (replayer_) {
        uint64_t rel = frame - replayStart_;
        replayer_->take(rel, frameEvents_);
        // Live input is dropped during a replay, except a request to quit, so the program can
        // still be closed.
        for (const PlatformEvent& e : pending_)
            if (e.type == PlatformEventType::Quit) frameEvents_.push_back(e);
        pending_.clear();
        // Tested after take, so the events of the last recorded frame are still used before live
        // input returns on the next one.
        if (replayer_->finishedAfter(rel)) {
            Log::info("input replay finished after " + std::to_string(rel) + " frames; live input from here on");
            replayer_.reset();
        }
    } else {
        frameEvents_.swap(pending_);
        pending_.clear();
        script_.take(frame, frameEvents_);
    }
    if (recorder_) {
        // The recorder keeps its error once set, so comparing before and after reports a failure
        // once instead of in each later frame.
        const bool failedBefore = !recorder_->error().empty();
        recorder_->frame(frame - recordStart_, engine_ ? engine_->unscaledDeltaTime() : 0.0f, frameEvents_);
        if (!failedBefore && !recorder_->error().empty()) {
            if (engine_) engine_->failRun(recorder_->error());
            else Log::error(recorder_->error());
        }
    }

    for (const PlatformEvent& e : frameEvents_) apply(e);
    moveStickFinger(engine_ ? engine_->unscaledDeltaTime() : 0.0f);

    // Delta is y up while positions are y down: moving from y 300 to 280 gives +20. A finger that
    // began in this frame reports zero even if it also moved.
    for (Finger& f : fingers_)
        f.delta = f.began ? Vec2(0) : Vec2(f.position.x - f.previousPosition.x, f.previousPosition.y - f.position.y);
}

void Input::deliverGestures() {
    // Stopped game time hears no game input (the interface still answers its buttons).
    if (engine_ && engine_->paused()) return;
    if (!fingers_.empty()) TouchGestures::deliver(fingers_);
}

// --- recording and replay ------------------------------------------------------------------

void Input::startRecording(const std::string& path, const std::string& player) {
    Engine& e = engine_ ? *engine_ : Engine::get();
    // Frames are written relative to recordStart_, which lets a replay begin at a different frame
    // count. If the file cannot be opened the constructor throws before the assignment, so a
    // recorder already running stays in place.
    recorder_ = std::make_unique<InputRecorder>(path, true, e.options().seed, screenW_, screenH_, player);
    recordStart_ = e.frameCount();
}

std::string Input::stopRecording() {
    if (!recorder_) return {};
    std::string error = recorder_->finish();
    recorder_.reset();
    return error;
}

void Input::startReplay(const std::string& path) { startReplay(InputRecording::load(path)); }

void Input::startReplay(InputRecording recording) {
    Engine& e = engine_ ? *engine_ : Engine::get();
    if (recording.hasSeed && recording.seed != e.options().seed)
        Log::warning("the input recording was made with seed " + std::to_string(recording.seed) +
                     " but this run uses seed " + std::to_string(e.options().seed) + "; the replay will differ");
    // Touch positions are stored as fractions, so the recorded size is needed to turn them into
    // the same pixels.
    if (recording.screenWidth > 0 || recording.screenHeight > 0)
        setScreenSize(recording.screenWidth, recording.screenHeight);
    replayer_ = std::make_unique<InputReplayer>(std::move(recording));
    replayStart_ = e.frameCount();
    float t = replayer_->frameTime(1);
    if (t >= 0) e.setNextFrameTime(t);
}

// --- pointer events on colliders -----------------------------------------------------------

void Input::sendPointer(GameObject* o, void (Component::*fn)(const PointerEvent&), const PointerEvent& e) {
    // Handlers may add or destroy components, which would upset a walk over the live list. The
    // references are therefore collected first, and each is checked again just before its call.
    scratch_.clear();
    for (auto& c : o->components())
        if (c->isActiveAndEnabled()) scratch_.push_back(c->ref());
    for (size_t i = 0; i < scratch_.size(); ++i) {
        Component* c = scratch_[i].get();
        if (c && c->isActiveAndEnabled()) (c->*fn)(e);
    }
}

static PointerEvent makeEvent(GameObject* o, Vec2 pos, Vec2 delta, const PointerHit& h) {
    PointerEvent e;
    e.object = o;
    e.position = pos;
    e.delta = delta;
    // The hit may belong to another object, as in an exit or a release elsewhere. Then hit is
    // false and worldPoint keeps its default.
    e.hit = h.object == o && o;
    if (e.hit) e.worldPoint = h.point;
    return e;
}

void Input::hover(const PointerHit& h, Vec2 pos) {
    GameObject* cur = hovered_.get();
    if (h.object == cur) return;
    if (cur) sendPointer(cur, &Component::onPointerExit, makeEvent(cur, pos, pointerDelta(), h));
    hovered_ = h.object;
    if (h.object) sendPointer(h.object, &Component::onPointerEnter, makeEvent(h.object, pos, pointerDelta(), h));
}

void Input::dispatchColliderPointer() {
    // Pointer actions are not kept for later: applyFrame clears them each frame, so a press made
    // during a pause never reaches a collider.
    if (!raycaster_ || (engine_ && engine_->paused())) return;
    auto cast = [this](Vec2 p) {
        PointerHit h = raycaster_(p);
        if (h.object && (!h.object->alive() || !h.object->activeInHierarchy())) h = PointerHit{};
        return h;
    };
    for (const PointerAction& a : pointerActions_) {
        PointerHit h = cast(a.position);
        hover(h, a.position);
        if (a.type == PointerAction::Down) {
            pressed_ = h.object;
            if (h.object)
                sendPointer(h.object, &Component::onPointerDown, makeEvent(h.object, a.position, pointerDelta(), h));
        } else {
            GameObject* p = pressed_.get();
            pressed_.reset();
            if (!p || !p->activeInHierarchy()) continue;
            sendPointer(p, &Component::onPointerUp, makeEvent(p, a.position, pointerDelta(), h));
            // A click needs the release to be over the object that was pressed. It is checked
            // again because its own onPointerUp may have destroyed it.
            if (a.type == PointerAction::Up && h.object == p && p->alive())
                sendPointer(p, &Component::onPointerClick, makeEvent(p, a.position, pointerDelta(), h));
        }
    }
    // A touch screen has no pointer between touches.
    bool present = pointerKnown_ && (pointerHeld() || !touchDriven_);
    // After a finger lifts, touchDriven_ stays true with nothing held, so the hit is empty and the
    // hovered object gets its exit.
    PointerHit h = present ? cast(pointer_) : PointerHit{};
    hover(h, pointer_);
    if (GameObject* o = hovered_.get())
        if (o->activeInHierarchy())
            sendPointer(o, &Component::onPointerOver, makeEvent(o, pointer_, pointerDelta(), h));
    // The drag goes to the pressed object, not the one under the pointer, so it continues outside
    // the collider with hit false.
    if (pointerHeld())
        if (GameObject* p = pressed_.get())
            if (p->activeInHierarchy())
                sendPointer(p, &Component::onPointerDrag, makeEvent(p, pointer_, pointerDelta(), h));
}

} // namespace eng
