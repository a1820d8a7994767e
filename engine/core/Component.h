#pragma once
// Base of every component. The engine calls its moments in a fixed order:
//   creation   once, when its object is first active in the scene
//   enabling   each time it becomes enabled on an active object (first right after creation)
//   first frame once, before its first per-frame step, in a frame where it is enabled and active
//   per frame / late per frame, while enabled and active
//   disabling  each time it stops being enabled-and-active
// Components on inactive objects get no moments at all.
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"

#include <functional>
#include <string>
#include <string_view>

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

private:
    friend class GameObject;
    friend class Engine;
    GameObject* object_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool live_ = false;
    bool firstQueued_ = false;
    uint32_t epoch_ = 0;
};

} // namespace eng
