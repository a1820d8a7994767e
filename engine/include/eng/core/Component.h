#pragma once
// Base of every component. The engine calls its moments in a fixed order:
//   creation   once, when its object is first active in the scene
//   enabling   each time it becomes enabled on an active object (first right after creation)
//   first frame once, before its first per-frame step, in a frame where it is enabled and active
//   per frame / late per frame, while enabled and active
//   disabling  each time it stops being enabled-and-active
// Components on inactive objects get no moments at all.
#include "eng/core/GameObject.h"
#include "eng/core/Routine.h"

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace eng {

class Collider;
struct Collision;
struct PointerEvent;

class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    GameObject& gameObject() const { return *object_; }
    Transform& transform() const { return object_->transform(); }

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // Enabled, created, and its object active in the scene.
    bool isActiveAndEnabled() const { return live_; }
    bool hadFirstFrame() const { return started_; }

    // Registered type name ("PlayerStateMachine"), or the C++ name when unregistered.
    std::string typeName() const;

    template <class T>
    T* getComponent() const {
        return object_->getComponent<T>();
    }

    // Components with a lower priority get their creation and enabling moments first on a load.
    virtual int executionPriority() const { return 0; }

    // Moments.
    virtual void onCreate() {}
    virtual void onEnable() {}
    virtual void onFirstFrame() {}
    virtual void onFrame() {}
    virtual void onLateFrame() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    // Immediate-mode developer GUI pass.
    virtual void onGui() {}
    virtual void onApplicationPause(bool paused) {}

    // Contacts (delivered after each physics step).
    virtual void onTriggerEnter(Collider& other) {}
    virtual void onTriggerStay(Collider& other) {}
    virtual void onTriggerExit(Collider& other) {}
    virtual void onCollisionEnter(const Collision& c) {}
    virtual void onCollisionStay(const Collision& c) {}
    virtual void onCollisionExit(const Collision& c) {}

    // Pointer events on this object's colliders (a ray from the main camera).
    virtual void onPointerEnter(const PointerEvent& e) {}
    virtual void onPointerExit(const PointerEvent& e) {}
    virtual void onPointerDown(const PointerEvent& e) {}
    virtual void onPointerUp(const PointerEvent& e) {}
    virtual void onPointerClick(const PointerEvent& e) {}
    virtual void onPointerDrag(const PointerEvent& e) {}
    virtual void onPointerOver(const PointerEvent& e) {}

    // Timed routines owned by this component. The routine runs at once up to its first wait.
    // It keeps running while the component is disabled and ends when the object is deactivated
    // or destroyed. Starting one on an inactive object does nothing and logs a warning.
    RoutineId startRoutine(Routine routine);
    // Runs a registered method of this component by name after a delay in scaled seconds.
    void invoke(std::string_view method, float delay);
    // Runs a callable after a delay in scaled seconds, with the same lifetime as a routine.
    void invokeLater(std::function<void()> fn, float delay);

    Ref<Component> ref() { return Ref<Component>(this); }

    // The moments this component's class implements (Handler bits), noted when it is made:
    // contacts are not delivered to components that would do nothing with them, and only the
    // components with a per-frame or late step are walked for those steps.
    enum Handler : uint8_t {
        TriggerEnterHandler = 1,
        TriggerStayHandler = 2,
        TriggerExitHandler = 4,
        CollisionEnterHandler = 8,
        CollisionStayHandler = 16,
        CollisionExitHandler = 32,
        AllContactHandlers = 63,
        FrameHandler = 64,
        LateFrameHandler = 128,
        AllHandlers = 255,
    };
    uint8_t handlers() const { return handlers_; }
    uint8_t contactHandlers() const { return handlers_ & AllContactHandlers; }

private:
    friend class GameObject;
    friend class Engine;
    GameObject* object_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool live_ = false;
    bool firstQueued_ = false;
    uint8_t handlers_ = AllHandlers; // unknown class: every moment
    bool inFrameSteps_ = false; // listed in the engine's per-frame / late walks
    bool inLateSteps_ = false;
    uint32_t epoch_ = 0;
    uint64_t order_ = 0; // creation order among components

    template <class T>
    friend void noteHandlers(T& component);
};

// Notes which moments T overrides. A moment named through T that is still Component's own is
// not overridden; one that cannot be named from here (not public) counts as overridden.
template <class F>
using ComponentMoment = F Component::*;

#define RS_NOTE_HANDLER(Moment, Signature, Bit)                                                                        \
    if constexpr (requires { &T::Moment; }) {                                                                          \
        if (!std::is_same_v<decltype(&T::Moment), ComponentMoment<Signature>>) m |= Component::Bit;                    \
    } else {                                                                                                           \
        m |= Component::Bit;                                                                                           \
    }

template <class T>
void noteHandlers(T& component) {
    uint8_t m = 0;
    RS_NOTE_HANDLER(onTriggerEnter, void(Collider&), TriggerEnterHandler)
    RS_NOTE_HANDLER(onTriggerStay, void(Collider&), TriggerStayHandler)
    RS_NOTE_HANDLER(onTriggerExit, void(Collider&), TriggerExitHandler)
    RS_NOTE_HANDLER(onCollisionEnter, void(const Collision&), CollisionEnterHandler)
    RS_NOTE_HANDLER(onCollisionStay, void(const Collision&), CollisionStayHandler)
    RS_NOTE_HANDLER(onCollisionExit, void(const Collision&), CollisionExitHandler)
    RS_NOTE_HANDLER(onFrame, void(), FrameHandler)
    RS_NOTE_HANDLER(onLateFrame, void(), LateFrameHandler)
    component.handlers_ = m;
}

#undef RS_NOTE_HANDLER

} // namespace eng
