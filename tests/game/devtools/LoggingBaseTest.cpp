// The game's logging base: a per-object switch, the log levels, the colour line, texts verbatim.
#include "support/TestEngine.h"

#include "eng/core/Log.h"
#include "game/core/LoggedComponent.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using game::LoggedComponent;
using LogType = LoggedComponent::LogType;

// The protected operations, opened for the test.
class Logger : public LoggedComponent {
public:
    using LoggedComponent::PrintLog;
    using LoggedComponent::ShowColorLog;
    using LoggedComponent::ShowLog;
};

// Counts how often its text is built.
struct Costly {
    // A pointer to the test's counter, so that copies of this value still count in one place.
    int* built;
};
// Streaming is the moment the text is built, so the counter rises exactly when a logging call
// formats its argument.
std::ostream& operator<<(std::ostream& o, const Costly& c) {
    ++*c.built;
    return o << "costly";
}

// The engine base is constructed before the members, so the logger can be created in its
// initialiser. Its switch is left at the default, which the first test relies on being off.
struct LoggingBase : test::EngineFixture, ::testing::Test {
    Logger* logger = engine.createObject("Logger")->addComponent<Logger>();
    eng::LogCapture log;
};

TEST_F(LoggingBase, WithTheSwitchOffNothingIsWrittenNorBuilt) {
    int built = 0;
    for (LogType t : {LogType::Info, LogType::Warning, LogType::Exception}) logger->PrintLog(Costly{&built}, t);
    logger->ShowLog(Costly{&built}, Costly{&built});
    logger->ShowColorLog(Costly{&built}, Costly{&built}, "yellow");
    EXPECT_TRUE(log.lines().empty());
    // Zero shows that the switch is tested before any formatting, so a silent log call does not
    // pay for its text.
    EXPECT_EQ(built, 0);
}

TEST_F(LoggingBase, EachTypeGoesToItsLevelAndTextsAreWrittenVerbatim) {
    logger->debugger = true;
    struct Case {
        LogType type;
        eng::LogLevel level;
    };
    // The last case casts 7 to the type, to pin down that an unknown value is logged as Info and
    // not dropped.
    const Case cases[] = {{LogType::Info, eng::LogLevel::Info},
                          {LogType::Warning, eng::LogLevel::Warning},
                          {LogType::Exception, eng::LogLevel::Error},
                          {static_cast<LogType>(7), eng::LogLevel::Info}}; // outside the enumeration
    for (const Case& c : cases) {
        log.clear();
        // The braces and percent signs would be altered or fail if the text were ever used as a
        // format string.
        logger->PrintLog("a {} {0} %d %s text", c.type);
        // Stops the test here when the count is wrong, since the next checks read the first line.
        ASSERT_EQ(log.lines().size(), 1u) << static_cast<int>(c.type);
        EXPECT_EQ(log.lines()[0].level, c.level) << static_cast<int>(c.type);
        EXPECT_EQ(log.lines()[0].text, "a {} {0} %d %s text") << static_cast<int>(c.type);
    }
}

TEST_F(LoggingBase, TheIdentifierLineAndTheColourLine) {
    logger->debugger = true;
    logger->ShowLog("Level", 3);
    logger->ShowColorLog("Level", 3, "yellow");
    logger->ShowLog("won", true);
    ASSERT_EQ(log.lines().size(), 3u);
    for (const auto& l : log.lines()) EXPECT_EQ(l.level, eng::LogLevel::Info);
    EXPECT_EQ(log.lines()[0].text, "Level : 3");
    // The colour tag wraps the identifier and its colon, while the value stays outside it.
    EXPECT_EQ(log.lines()[1].text, "<color=yellow>Level : </color> 3");
    // A bool is written as a capitalised word, not as the 1 that a plain stream would print.
    EXPECT_EQ(log.lines()[2].text, "won : True");
}

} // namespace
