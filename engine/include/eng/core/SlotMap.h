#pragma once
// Slots for records that come and go, and the ids that name them: one convention for the object
// table, the physics world's bodies and colliders, and the navigation world's agents and
// obstacles.
//
// Every slot has a generation. Freeing a slot moves its generation on, so an id (or a slot and
// generation pair) kept past the end of its record is refused instead of silently naming the
// record that took the slot next. Freed slots are taken again last-freed first.
//
// An id is a positive 31-bit number: the slot in the low kSlotBits, the generation above (never
// zero, so no id is 0 or negative and owners keep 0 or -1 for "none"). The generation kept per
// slot is a full 32-bit count; ids carry it modulo kGenerations, so an id is mistaken for a newer
// one only after its slot was reused kGenerations times while the id was held.
//
// kSlotBits sets how many slots there can be and so how many generations an id tells apart
// (16: 65,536 slots, 32,767 generations).
//
// The map can hold a small value per slot (the object table keeps the object's address); owners
// with large records keep them in their own arrays indexed by slot, where their hot loops read
// them in place.
#include <cstdint>
#include <string>
#include <vector>

namespace eng {

struct SlotMapNoValue {};

template <class T = SlotMapNoValue, int SlotBits = 16>
class SlotMap {
public:
    static_assert(SlotBits > 0 && SlotBits < 30);
    static constexpr int kSlotBits = SlotBits;
    static constexpr uint32_t kMaxSlots = 1u << kSlotBits;
    static constexpr uint32_t kSlotMask = kMaxSlots - 1;
    static constexpr uint32_t kGenerations = (1u << (31 - kSlotBits)) - 1;
    static constexpr uint32_t kNoSlot = UINT32_MAX;

    // Takes the slot freed last, or a new one at the end; kNoSlot when all kMaxSlots are taken.
    uint32_t acquire() {
        while (!free_.empty()) {
            const uint32_t s = free_.back();
            free_.pop_back();
            if (!slots_[s].taken) return take(s);
        }
        if (slots_.size() >= kMaxSlots) return kNoSlot;
        slots_.push_back({});
        return take(static_cast<uint32_t>(slots_.size() - 1));
    }
    // Takes a free slot the owner chose (an owner that hands its slots out in a ring, say).
    void acquireAt(uint32_t slot) {
        if (slot >= slots_.size()) slots_.resize(slot + 1);
        if (!slots_[slot].taken) take(slot);
    }
    // Makes slots 0..n-1 exist, free, so that acquireAt and taken may be asked about them.
    void reserveSlots(uint32_t n) {
        if (n > slots_.size()) slots_.resize(n);
    }
    // Ends the record in the slot: its ids go stale and the slot may be taken again.
    void release(uint32_t slot) {
        Slot& s = slots_[slot];
        if (!s.taken) return;
        if (!s.retired) bump(s);
        s.taken = false;
        s.retired = false;
        s.value = T{};
        free_.push_back(slot);
        --live_;
    }
    // Makes the slot's ids stale while the slot stays taken (a record that is finished with but
    // not yet gone); release frees it later.
    void retire(uint32_t slot) {
        Slot& s = slots_[slot];
        if (!s.taken || s.retired) return;
        bump(s);
        s.retired = true;
    }

    bool taken(uint32_t slot) const { return slot < slots_.size() && slots_[slot].taken; }
    uint32_t generation(uint32_t slot) const { return slots_[slot].generation; }
    T& value(uint32_t slot) { return slots_[slot].value; }
    const T& value(uint32_t slot) const { return slots_[slot].value; }
    size_t slotCount() const { return slots_.size(); }
    size_t liveCount() const { return live_; }

    // The id of the record in a taken slot.
    int32_t idOf(uint32_t slot) const {
        return static_cast<int32_t>((uint32_t{slots_[slot].idGeneration} << kSlotBits) | slot);
    }
    static uint32_t slotOf(int32_t id) { return static_cast<uint32_t>(id) & kSlotMask; }
    // The slot an id names while its record lives, or kNoSlot.
    uint32_t find(int32_t id) const {
        if (id <= 0) return kNoSlot;
        const uint32_t slot = slotOf(id);
        if (slot >= slots_.size()) return kNoSlot;
        const Slot& s = slots_[slot];
        if (!s.taken || s.retired || s.idGeneration != (static_cast<uint32_t>(id) >> kSlotBits)) return kNoSlot;
        return slot;
    }
    // Whether a slot and full generation (kept by a reference) still name a live record.
    bool current(uint32_t slot, uint32_t generation) const {
        return slot < slots_.size() && slots_[slot].taken && !slots_[slot].retired &&
               slots_[slot].generation == generation;
    }
    // Why find(id) refused an id, for the error that reports it.
    std::string whyNot(int32_t id) const {
        const uint32_t slot = slotOf(id);
        if (id <= 0 || slot >= slots_.size()) return "names nothing that was ever made";
        const Slot& s = slots_[slot];
        if (!s.taken || s.retired) return "is stale: what it named was destroyed";
        return "is stale: what it named was destroyed, and its slot now holds a newer one";
    }

private:
    struct Slot {
        uint32_t generation = 1;
        uint32_t idGeneration = 1; // the generation as ids carry it: 1..kGenerations
        bool taken = false;
        bool retired = false;
        [[no_unique_address]] T value{};
    };
    static void bump(Slot& s) {
        s.generation = s.generation == UINT32_MAX ? 1 : s.generation + 1;
        s.idGeneration = (s.generation - 1) % kGenerations + 1;
    }
    uint32_t take(uint32_t slot) {
        slots_[slot].taken = true;
        slots_[slot].retired = false;
        ++live_;
        return slot;
    }

    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
    size_t live_ = 0;
};

} // namespace eng
