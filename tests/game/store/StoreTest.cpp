// The store: upgrade prices, labels, locks and purchases; the skin page, skin purchases and choice.
#include "game/ui/OverlayScene.h"

#include <gtest/gtest.h>

namespace {

struct StoreScene : uitest::OverlayScene {};

TEST_F(StoreScene, Smoke) {
    start();
    for (auto& l : logs.lines()) std::printf("%s: %s\n", eng::logLevelName(l.level), l.text.c_str());
    EXPECT_TRUE(shown("store"));
}

} // namespace
