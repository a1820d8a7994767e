/*
 * Checks that a layer table maps names to layer numbers and bit masks, and that bad names and
 * numbers are logged and refused.
 */
#include "engine/core/Log.h"
#include "engine/physics/Layers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace eng;

TEST(Layers, NamesMasksAndBadInput) {
    LayerTable t;
    EXPECT_EQ(t.nameToLayer("Default"), 0);
    EXPECT_TRUE(t.setName(8, "Ground"));
    EXPECT_TRUE(t.setName(31, "Friend"));
    EXPECT_EQ(t.nameToLayer("Ground"), 8);
    EXPECT_EQ(t.nameToLayer("ground"), -1);
    EXPECT_EQ(t.getMask({"Ground"}), 1u << 8);
    const std::vector<std::string> names{"Default", "Friend"};
    // Layer 31 is the top bit of the 32-bit mask, so the shifts stay unsigned.
    EXPECT_EQ(t.getMask(names), (1u << 0) | (1u << 31));

    LogCapture log;
    // An unknown name adds no bit but does not spoil the rest of the mask.
    EXPECT_EQ(t.getMask({"Ground", "Nope"}), 1u << 8);
    EXPECT_TRUE(log.contains(LogLevel::Error, "\"Nope\""));
    EXPECT_FALSE(t.setName(32, "X"));
    EXPECT_FALSE(t.setName(-1, "X"));
    EXPECT_FALSE(t.setName(3, "Ground")); // taken by layer 8
    // One error from the mask lookup and one from each of the three refused names.
    EXPECT_EQ(log.count(LogLevel::Error), 4);
    EXPECT_TRUE(t.setName(8, "Ground")); // renaming a layer to its own name is fine
    EXPECT_TRUE(t.setName(8, ""));
    EXPECT_EQ(t.nameToLayer("Ground"), -1);
    EXPECT_EQ(t.nameToLayer(""), -1);
}
