/*
 * Turns changes of the enabled flag into enabling and disabling moments, and passes routines and
 * delayed calls to the engine with this component as their owner.
 */
#include "eng/core/Component.h"

#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/core/Reflection.h"

namespace eng {

Component::~Component() = default;

void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // The flag is kept even when no moment can follow.
    if (!alive() || !object_) return;
    if (on) {
        if (created_ && !live_ && object_->activeInHierarchy()) {
            // Set before the handler runs, so the component already reports itself active inside
            // onEnable.
            live_ = true;
            Engine::get().queueFirstFrame(this);
            onEnable();
        }
    } else if (live_) {
        live_ = false;
        onDisable();
    }
}

std::string Component::typeName() const { return ComponentRegistry::nameOf(*this); }

RoutineId Component::startRoutine(Routine routine) { return Engine::get().startRoutine(*this, std::move(routine)); }

void Component::invoke(std::string_view method, float delay) {
    const ComponentType* t = ComponentRegistry::typeOf(*this);
    const ComponentType::Method* m = t ? t->findMethod(method) : nullptr;
    // An unknown name is logged and nothing is scheduled.
    if (!m) {
        Log::error(std::string("invoke: ") + typeName() + " has no method \"" + std::string(method) + "\"");
        return;
    }
    auto fn = m->call;
    // The name is resolved now, but the component is checked again when the delay ends, so a
    // destroyed one is skipped.
    Ref<Component> self(this);
    Engine::get().invokeLater(
        *this,
        [fn, self] {
            if (Component* c = self.get()) fn(*c, ActionArg{});
        },
        delay);
}

void Component::invokeLater(std::function<void()> fn, float delay) {
    Engine::get().invokeLater(*this, std::move(fn), delay);
}

} // namespace eng
