#pragma once
// Every scene object and component has a slot in one process-wide table (a SlotMap). A Ref<T>
// remembers the slot and its generation: once the object is destroyed the generation moves on
// and the Ref reads as empty at once, so a reference can never dangle.
#include "eng/core/SlotMap.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace eng {

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    uint32_t slot() const { return slot_; }
    uint32_t generation() const { return gen_; }
    // False from the moment destroy was called on it.
    bool alive() const { return alive_; }

protected:
    void markDead();

private:
    uint32_t slot_;
    uint32_t gen_;
    bool alive_ = true;
};

namespace detail {
// The object table: the object's address in each taken slot (24 bits: room for 16 million live
// objects; references keep the full generation, so they never mistake a newer object).
using ObjectTable = SlotMap<Object*, 24>;
extern ObjectTable g_objects;
size_t liveSlotCount();
} // namespace detail

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) {
        if (p && p->alive()) {
            slot_ = p->slot();
            gen_ = p->generation();
        }
    }
    template <class U>
    Ref(const Ref<U>& o) : Ref(static_cast<T*>(o.get())) {}

    T* get() const {
        if (slot_ == kNone || !detail::g_objects.current(slot_, gen_)) return nullptr;
        return static_cast<T*>(detail::g_objects.value(slot_));
    }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const {
        T* p = get();
        assert(p && "dereferencing an empty or dead reference");
        return p;
    }
    T& operator*() const { return *operator->(); }
    bool operator==(const Ref& o) const { return slot_ == o.slot_ && gen_ == o.gen_; }
    bool operator==(const T* p) const { return get() == p; }
    // True when the reference was set once (even if its target has died since).
    bool wasSet() const { return slot_ != kNone; }
    void reset() {
        slot_ = kNone;
        gen_ = 0;
    }

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    uint32_t slot_ = kNone;
    uint32_t gen_ = 0;
};

} // namespace eng
