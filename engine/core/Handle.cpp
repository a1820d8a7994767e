#include "eng/core/Handle.h"

namespace eng {
namespace detail {
std::vector<Slot> g_slots;
static std::vector<uint32_t> g_free;
static size_t g_live = 0;
size_t liveSlotCount() { return g_live; }
} // namespace detail

Object::Object() {
    using namespace detail;
    if (!g_free.empty()) {
        slot_ = g_free.back();
        g_free.pop_back();
    } else {
        slot_ = static_cast<uint32_t>(g_slots.size());
        g_slots.push_back({});
    }
    g_slots[slot_].ptr = this;
    gen_ = g_slots[slot_].gen;
    ++g_live;
}

Object::~Object() {
    using namespace detail;
    if (alive_) ++g_slots[slot_].gen;
    g_slots[slot_].ptr = nullptr;
    g_free.push_back(slot_);
    --g_live;
}

void Object::markDead() {
    if (!alive_) return;
    alive_ = false;
    ++detail::g_slots[slot_].gen;
}

} // namespace eng
