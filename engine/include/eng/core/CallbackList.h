#pragma once
// The one callback core of the engine: a list of callbacks raised together. Channels, touch
// gestures, frame hooks, scene listeners, render layers and log sinks are all CallbackLists.
//
// The rule for changes during a raise: a raise walks the list as it was when the raise began.
// A callback removed meanwhile (by id, by owner, by a dropped Connection or by clear) is skipped
// from that moment; a callback added meanwhile is first called by the next raise. A raise from
// inside a callback (a nested raise) follows the same rule with its own start.
//
// A callback may belong to a component (its weak owner): once the component is destroyed the
// callback is skipped and dropped, so no callback reaches a destroyed object. Callbacks are called
// in the order they were added.
#include "eng/core/Component.h"
#include "eng/core/Handle.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

namespace eng {

using CallbackId = uint64_t;

namespace detail {
class CallbackListBase {
public:
    virtual ~CallbackListBase() = default;
    virtual void remove(CallbackId id) = 0;
    virtual void clear() = 0;
};
} // namespace detail

// A handle to one callback: the callback is removed when the handle is dropped, reset or
// disconnected (whichever comes first). Outliving its list is safe.
class [[nodiscard]] Connection {
public:
    Connection() = default;
    Connection(std::weak_ptr<detail::CallbackListBase*> list, CallbackId id) : list_(std::move(list)), id_(id) {}
    Connection(Connection&& o) noexcept : list_(std::move(o.list_)), id_(std::exchange(o.id_, 0)) {}
    Connection& operator=(Connection&& o) noexcept {
        if (this != &o) {
            disconnect();
            list_ = std::move(o.list_);
            id_ = std::exchange(o.id_, 0);
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { disconnect(); }

    void disconnect() {
        if (id_ == 0) return;
        if (auto list = list_.lock()) (*list)->remove(id_);
        id_ = 0;
        list_.reset();
    }
    // Lets go of the callback without removing it: it stays for the life of its list.
    void release() {
        id_ = 0;
        list_.reset();
    }
    // True until disconnected or released; stays true if the list went first.
    bool connected() const { return id_ != 0; }
    CallbackId id() const { return id_; }

private:
    std::weak_ptr<detail::CallbackListBase*> list_;
    CallbackId id_ = 0;
};

template <class Signature>
class CallbackList;

template <class... Args>
class CallbackList<void(Args...)> : public detail::CallbackListBase {
public:
    using Fn = std::function<void(Args...)>;

    CallbackList() = default;
    // A list is where its connections point: it never moves.
    CallbackList(const CallbackList&) = delete;
    CallbackList& operator=(const CallbackList&) = delete;
    ~CallbackList() override { self_.reset(); }

    // Added callbacks stay until removed; an owned one also goes with its component.
    CallbackId add(Fn fn) { return push(nullptr, std::move(fn)); }
    CallbackId add(Component* owner, Fn fn) { return push(owner, std::move(fn)); }
    // The same, removed when the returned handle is dropped.
    Connection connect(Fn fn) { return {handle(), push(nullptr, std::move(fn))}; }
    Connection connect(Component* owner, Fn fn) { return {handle(), push(owner, std::move(fn))}; }

    void remove(CallbackId id) override {
        for (Entry& e : entries_)
            if (e.id == id && !e.removed) {
                drop(e);
                break;
            }
        compact();
    }
    // Every callback of the owner.
    void removeOwner(const Component* owner) {
        if (!owner) return;
        for (Entry& e : entries_)
            if (e.owned && !e.removed && e.owner.get() == owner) drop(e);
        compact();
    }
    void clear() override {
        for (Entry& e : entries_) drop(e);
        compact();
    }

    void raise(Args... args) {
        if (entries_.empty()) return;
        const size_t n = entries_.size(); // callbacks added during this raise wait for the next
        ++raising_;
        for (size_t i = 0; i < n && i < entries_.size(); ++i) {
            Entry& e = entries_[i]; // a deque: references survive additions
            if (e.removed) continue;
            if (e.owned && !e.owner.get()) {
                drop(e);
                continue;
            }
            e.fn(args...);
        }
        --raising_;
        compact();
    }

    // Callbacks that can still be called (owners alive).
    size_t size() const {
        size_t n = 0;
        for (const Entry& e : entries_) n += !e.removed && (!e.owned || e.owner.get());
        return n;
    }
    bool empty() const { return size() == 0; }
    // Entries held, counting those of dead owners that no raise has dropped yet.
    size_t entryCount() const { return entries_.size(); }

private:
    struct Entry {
        CallbackId id;
        Ref<Component> owner;
        bool owned;
        bool removed;
        Fn fn;
    };
    CallbackId push(Component* owner, Fn fn) {
        const CallbackId id = nextId_++;
        entries_.push_back({id, Ref<Component>(owner), owner != nullptr, false, std::move(fn)});
        return id;
    }
    void drop(Entry& e) {
        if (e.removed) return;
        e.removed = true;
        dead_ = true;
    }
    // Removed entries leave once no raise is walking the list; a running callback is never freed.
    void compact() {
        if (!dead_ || raising_ > 0) return;
        std::erase_if(entries_, [](const Entry& e) { return e.removed; });
        dead_ = false;
    }
    std::weak_ptr<detail::CallbackListBase*> handle() {
        if (!self_) self_ = std::make_shared<detail::CallbackListBase*>(this);
        return self_;
    }

    std::deque<Entry> entries_;
    CallbackId nextId_ = 1;
    int raising_ = 0;
    bool dead_ = false;
    std::shared_ptr<detail::CallbackListBase*> self_;
};

} // namespace eng
