#pragma once
// Event channels: typed callback lists (see CallbackList.h for the rule during a raise).
// Subscribe appends (duplicates are kept); a callback of a component holds a weak reference to
// it and is skipped and dropped once the component died, so a callback never reaches a destroyed
// object.
//
// A channel made with `clearedOnLoad` lives for the process but holds one scene's callbacks: it
// is emptied on every scene load once the old scene is gone, and when an engine starts or stops.
// Such channels are cleared together, in the order they were made (SceneChannels::clear).
#include "eng/core/CallbackList.h"

#include <vector>

namespace eng {

struct ClearedOnLoad {};
inline constexpr ClearedOnLoad clearedOnLoad{};

// The channels made with `clearedOnLoad`.
class SceneChannels {
public:
    static void clear();
    static size_t count();

private:
    template <class...>
    friend class Channel;
    static void add(detail::CallbackListBase* list);
    static void remove(detail::CallbackListBase* list);
};

template <class... Args>
class Channel : public CallbackList<void(Args...)> {
public:
    using Fn = typename CallbackList<void(Args...)>::Fn;

    Channel() = default;
    explicit Channel(ClearedOnLoad) : scene_(true) { SceneChannels::add(this); }
    ~Channel() override {
        if (scene_) SceneChannels::remove(this);
    }

    // A callback of a component: it is skipped once the component is destroyed.
    void subscribe(Component* target, Fn fn) { this->add(target, std::move(fn)); }
    // A callback with no owner (engine code and tests).
    void subscribe(Fn fn) { this->add(std::move(fn)); }

private:
    bool scene_ = false;
};

} // namespace eng
