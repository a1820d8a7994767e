// The slot map behind every id that can go stale: the object table, physics and navigation.
#include "eng/core/SlotMap.h"

#include <gtest/gtest.h>

#include <set>

using namespace eng;

TEST(SlotMap, AnIdOutlivingItsRecordIsRefusedEvenAfterTheSlotIsTakenAgain) {
    SlotMap<> map;
    const uint32_t a = map.acquire();
    const uint32_t b = map.acquire();
    const int32_t idA = map.idOf(a), idB = map.idOf(b);
    EXPECT_GT(idA, 0);
    EXPECT_NE(idA, idB);
    EXPECT_EQ(map.find(idA), a);
    EXPECT_EQ(map.find(idB), b);

    map.release(a);
    EXPECT_EQ(map.find(idA), SlotMap<>::kNoSlot);
    // The reason changes with the slot's state: "destroyed" while it stands free, "newer" once
    // another record has moved in.
    EXPECT_NE(map.whyNot(idA).find("destroyed"), std::string::npos);
    // The freed slot is taken first, under a new id; the old id still names nothing.
    const uint32_t again = map.acquire();
    EXPECT_EQ(again, a);
    const int32_t idAgain = map.idOf(again);
    EXPECT_NE(idAgain, idA);
    EXPECT_EQ(map.find(idAgain), a);
    EXPECT_EQ(map.find(idA), SlotMap<>::kNoSlot);
    EXPECT_NE(map.whyNot(idA).find("newer"), std::string::npos);
    EXPECT_EQ(map.liveCount(), 2u);

    // Ids that were never handed out.
    for (int32_t bad : {0, -1, idB + 1000}) EXPECT_EQ(map.find(bad), SlotMap<>::kNoSlot) << bad;
    EXPECT_NE(map.whyNot(-1).find("nothing that was ever made"), std::string::npos);
}

TEST(SlotMap, RetiredSlotsRefuseTheirIdsUntilFreedAndRingOwnersChooseTheirSlot) {
    SlotMap<int*> map;
    int value = 7;
    const uint32_t s = map.acquire();
    map.value(s) = &value;
    const uint32_t gen = map.generation(s);
    EXPECT_TRUE(map.current(s, gen));
    // Retiring makes the generation stale at once but keeps the slot occupied, so the next acquire
    // has to take a different one. Only release hands it back.
    map.retire(s);
    EXPECT_FALSE(map.current(s, gen));
    EXPECT_TRUE(map.taken(s)); // not free until released
    EXPECT_NE(map.acquire(), s);
    map.release(s);
    // Release also resets the stored value, so the next owner of the slot does not inherit the old
    // pointer.
    EXPECT_EQ(map.value(s), nullptr);
    EXPECT_EQ(map.acquire(), s);
    EXPECT_FALSE(map.current(s, gen));

    SlotMap<> ring;
    // With slots reserved up front the caller picks the index itself, and the slots around it stay
    // free.
    ring.reserveSlots(4);
    ring.acquireAt(2);
    EXPECT_TRUE(ring.taken(2));
    EXPECT_FALSE(ring.taken(1));
    EXPECT_EQ(ring.find(ring.idOf(2)), 2u);
}

TEST(SlotMap, IdsStayPositiveAndDistinctThroughManyReusesOfOneSlot) {
    SlotMap<> map;
    std::set<int32_t> seen;
    // Only one slot is ever in use, so each round takes slot 0 again and only the generation can
    // keep the ids apart. Distinctness is checked for kGenerations rounds.
    for (uint32_t i = 0; i < SlotMap<>::kGenerations; ++i) {
        const uint32_t s = map.acquire();
        ASSERT_EQ(s, 0u);
        const int32_t id = map.idOf(s);
        ASSERT_GT(id, 0);
        ASSERT_TRUE(seen.insert(id).second) << "reuse " << i;
        map.release(s);
    }
}
