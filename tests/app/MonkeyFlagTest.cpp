/*
 * Checks by parsing alone that the monkey flag sets its own switch and not autoplay, permits
 * --levels without --autoplay, is refused beside --autoplay and appears in the usage text.
 */
#include "game/CommandLine.h"

#include <gtest/gtest.h>

using game::CommandLine;

TEST(MonkeyFlag, TurnsTheMonkeyOnAndExcludesTheBot) {
    CommandLine c = CommandLine::parse({"--headless", "--monkey", "--levels", "20", "--seed", "7"});
    EXPECT_EQ(c.error, "");
    EXPECT_TRUE(c.monkey);
    EXPECT_FALSE(c.autoplay);
    EXPECT_EQ(c.levels, 20);
    EXPECT_FALSE(CommandLine::parse({"--headless"}).monkey);
    EXPECT_EQ(CommandLine::parse({"--monkey", "--autoplay"}).error, "--autoplay and --monkey cannot be used together");
    EXPECT_NE(CommandLine::usage().find("--monkey"), std::string::npos);
}
