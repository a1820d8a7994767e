#pragma once
// Event channels: typed lists of callbacks. Subscribe appends (duplicates are kept), raise calls
// the callbacks present when it starts, in order, and clear empties the list. Each callback holds
// a weak reference to the component it belongs to; a raise skips callbacks whose component died
// and drops them, so a callback can never reach a destroyed object.
#include "eng/core/Component.h"
#include "eng/core/Handle.h"

#include <deque>
#include <functional>

namespace eng {

template <class... Args>
class Channel {
public:
    using Fn = std::function<void(Args...)>;

    // A callback of a component: it is skipped once the component is destroyed.
    void subscribe(Component* target, Fn fn) { entries_.push_back({Ref<Component>(target), true, std::move(fn), false}); }
    // A callback with no owner (engine code and tests).
    void subscribe(Fn fn) { entries_.push_back({Ref<Component>(), false, std::move(fn), false}); }

    void raise(Args... args) {
        if (entries_.empty()) return;
        size_t n = entries_.size(); // callbacks added during this raise are not called by it
        ++raising_;
        for (size_t i = 0; i < n && i < entries_.size(); ++i) {
            Entry& e = entries_[i]; // deque: references survive push_back
            if (e.removed) continue;
            if (e.owned && !e.target.get()) {
                e.removed = true;
                dead_ = true;
                continue;
            }
            e.fn(args...);
        }
        --raising_;
        if (raising_ == 0) compact();
    }

    void clear() {
        if (raising_ > 0) {
            for (auto& e : entries_) e.removed = true;
            dead_ = true;
            return;
        }
        entries_.clear();
        dead_ = false;
    }

    // Callbacks that are still reachable (live targets).
    size_t size() const {
        size_t n = 0;
        for (auto& e : entries_) n += !e.removed && (!e.owned || e.target.get());
        return n;
    }
    bool empty() const { return size() == 0; }
    // Entries held, counting those of dead targets that no raise has dropped yet. A clear leaves
    // none, so a reload that skipped the clearing shows here even though size() skips the dead.
    size_t entryCount() const { return entries_.size(); }

private:
    struct Entry {
        Ref<Component> target;
        bool owned;
        Fn fn;
        bool removed;
    };
    void compact() {
        if (!dead_) return;
        std::deque<Entry> kept;
        for (auto& e : entries_)
            if (!e.removed) kept.push_back(std::move(e));
        entries_.swap(kept);
        dead_ = false;
    }
    std::deque<Entry> entries_;
    int raising_ = 0;
    bool dead_ = false;
};

} // namespace eng
