/*
 * Ties each Object to a slot of one global table: construction acquires it and notes its
 * generation, markDead retires it once, and destruction releases it.
 */
#include "eng/core/Handle.h"

namespace eng {
namespace detail {
ObjectTable g_objects;
size_t liveSlotCount() { return g_objects.liveCount(); }
} // namespace detail

Object::Object() {
    slot_ = detail::g_objects.acquire();
    detail::g_objects.value(slot_) = this;
    gen_ = detail::g_objects.generation(slot_);
}

Object::~Object() { detail::g_objects.release(slot_); }

void Object::markDead() {
    if (!alive_) return;
    alive_ = false;
    detail::g_objects.retire(slot_);
}

} // namespace eng
