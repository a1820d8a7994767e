/*
 * Checks the analytics, crash reporting and attribution components through the files they write,
 * their shared services and the log. Components are loaded from small JSON scenes while the
 * engine's paths point to a scratch folder, so each test can read back what was written. Some of
 * the work finishes on a worker thread, so those tests wait for the service before they look at
 * the result.
 */
#include "eng/core/Log.h"
#include "eng/platform/CrashHandler.h"
#include "eng/platform/Paths.h"
#include "engine/prefs/Scratch.h"
#include "game/analytics/AnalyticsBootstrap.h"
#include "game/analytics/AttributionService.h"
#include "game/analytics/AttributionTracker.h"
#include "game/analytics/CrashReportingService.h"
#include "game/analytics/ProgressionAnalyticsInitializer.h"
#include "game/analytics/ProgressionAnalyticsService.h"
#include "game/analytics/ProgressionEventReporter.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

using namespace game;

namespace {

// A line that is not complete JSON makes parse throw, so a damaged file fails the test instead of
// being skipped over.
std::vector<nlohmann::json> jsonLines(const std::string& path) {
    std::vector<nlohmann::json> out;
    std::istringstream in(test::readFile(path));
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
}

// The engine's services write into a scratch state folder.
struct StateFolder {
    test::ScratchDir dir;
    StateFolder() { eng::Paths::setOverride(dir.path()); }
    // The destructor's body runs before dir is destroyed, so the override is lifted while the
    // folder still exists.
    ~StateFolder() { eng::Paths::setOverride(""); }
};

struct Analytics : ::testing::Test {
    StateFolder state; // before the engine, so its services use the scratch folder
    const test::ScratchDir& dir = state.dir;
    // Members are destroyed in reverse order, so the engine goes down while the scratch folder and
    // the path override are still in place.
    test::EngineFixture fx;

    // Each call adds to what is already loaded. The tests rely on this to bring a second instance
    // of a component up against the first.
    std::vector<eng::GameObject*> load(const std::string& componentType, const std::string& id = "a") {
        return fx.load(R"({"objects": [{"id": ")" + id + R"(", "components": [{"type": ")" + componentType +
                       R"("}]}]})");
    }
};

// The initializer is loaded ahead of the reporter because events reported before initialisation
// are dropped.
TEST_F(Analytics, LevelEventsAreAppendedAsJsonLines) {
    load("ProgressionAnalyticsInitializer");
    load("ProgressionEventReporter");
    ProgressionEventReporter& reporter = *ProgressionEventReporter::instance;
    reporter.ReportLevelStart("3");
    reporter.ReportLevelComplete("12", true);
    reporter.ReportLevelComplete("12", false);

    auto lines = jsonLines(dir / "progression.jsonl");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["status"], "start");
    EXPECT_EQ(lines[0]["name1"], "Started Level: 3");
    EXPECT_FALSE(lines[0].contains("name2"));
    EXPECT_EQ(lines[0]["level"], "3");
    EXPECT_EQ(lines[1]["status"], "complete");
    EXPECT_EQ(lines[1]["name1"], "Completed Level: 12");
    EXPECT_EQ(lines[1]["name2"], "Won");
    EXPECT_EQ(lines[2]["status"], "complete"); // a lost level is still reported as complete
    EXPECT_EQ(lines[2]["name1"], "Completed Level: 12");
    EXPECT_EQ(lines[2]["name2"], "Lost");
    // The time differs on each run, so only its shape is checked: date, time with three decimals,
    // and a closing Z.
    const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    for (auto& l : lines) EXPECT_TRUE(std::regex_match(l["time"].get<std::string>(), iso)) << l.dump();
}

TEST_F(Analytics, EventsBeforeInitialisationAreDroppedAndSaidOnce) {
    load("ProgressionEventReporter");
    eng::LogCapture log;
    ProgressionEventReporter::instance->ReportLevelStart("1");
    ProgressionEventReporter::instance->ReportLevelStart("2");
    EXPECT_EQ(log.count(eng::LogLevel::Warning), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "progression.jsonl"));
}

// There are two opposite rules for duplicates. A second reporter is destroyed along with its
// object, whereas a second bootstrap or initializer takes over and only the older component is
// removed.
TEST_F(Analytics, FirstReporterStaysNewestInitialiserStays) {
    auto reporter1 = load("ProgressionEventReporter", "r1");
    auto reporter2 = load("ProgressionEventReporter", "r2");
    EXPECT_TRUE(reporter1[0]->alive());
    EXPECT_FALSE(reporter2[0]->alive()); // its own object goes
    EXPECT_EQ(ProgressionEventReporter::instance.get(), reporter1[0]->getComponent<ProgressionEventReporter>());
    EXPECT_TRUE(reporter1[0]->keptAcrossLoads());

    for (const char* type : {"AnalyticsBootstrap", "ProgressionAnalyticsInitializer"}) {
        SCOPED_TRACE(type);
        auto older = load(type, "old");
        // Taken before the second load, so the later check is about the component that was
        // replaced and not about whatever the list holds by then.
        eng::Component* olderComponent = older[0]->components()[0].get();
        auto newer = load(type, "new");
        EXPECT_TRUE(older[0]->alive()); // the older object stays...
        EXPECT_FALSE(olderComponent->alive()); // ...without its component
        EXPECT_TRUE(newer[0]->alive());
        EXPECT_TRUE(newer[0]->keptAcrossLoads());
        // The two instance handles have different types, so one branch is cast to the common base
        // to give the conditional a single type.
        eng::Component* current = std::string(type) == "AnalyticsBootstrap"
                                      ? static_cast<eng::Component*>(AnalyticsBootstrap::instance.get())
                                      : ProgressionAnalyticsInitializer::instance.get();
        EXPECT_EQ(current, newer[0]->components()[0].get());
    }
    EXPECT_TRUE(ProgressionAnalyticsService::shared().initialized());
}

TEST_F(Analytics, BootstrapEnablesCollectionFromTheWorkerWhateverTheResult) {
    auto& service = CrashReportingService::shared();
    load("AnalyticsBootstrap");
    EXPECT_FALSE(service.collectionEnabled());
    fx.frames(1); // first frame: the check starts
    // Collection is switched on from the worker, so reading the flag without this wait would be a
    // race.
    service.waitForDependencyCheck();
    EXPECT_TRUE(service.collectionEnabled());
    EXPECT_TRUE(eng::CrashHandler::installed());
    EXPECT_EQ(eng::CrashHandler::reportDir(), dir.path());
}

TEST(CrashReportingServiceCheck, RunsOnAWorkerAndReportsWhetherReportsCanBeWritten) {
    test::ScratchDir dir;
    // A plain file, so that a folder below it cannot be created; this is what makes the second
    // case Unavailable.
    test::writeFile(dir / "file", "x");
    struct Case {
        std::string folder;
        CrashReportingService::DependencyStatus expected;
    };
    const Case cases[] = {
        {dir / "state/new", CrashReportingService::DependencyStatus::Available}, // created
        {dir / "file/state", CrashReportingService::DependencyStatus::Unavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        eng::LogCapture log;
        CrashReportingService service(c.folder);
        // A default thread id also differs from the caller's, so the inequality below would hold
        // even if the callback never ran. The optional status closes that gap, since it stays
        // empty in that case.
        std::thread::id caller = std::this_thread::get_id(), callback;
        std::optional<CrashReportingService::DependencyStatus> status;
        service.checkAndFixDependencies([&](CrashReportingService::DependencyStatus s) {
            callback = std::this_thread::get_id();
            status = s;
        });
        service.waitForDependencyCheck();
        EXPECT_NE(callback, caller);
        EXPECT_EQ(status, c.expected);
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "state/new"));
    EXPECT_FALSE(eng::CrashHandler::installed()); // the service removed its handlers again
}

// Until collection is enabled a crash writes no report file; afterwards it does.
TEST(CrashReportingServiceCheck, ReportFilesOnlyOnceCollectionIsEnabled) {
    for (bool enable : {false, true}) {
        test::ScratchDir dir;
        // The crash has to happen in a child process, because abort would end the test run itself.
        // The service is created after the fork, so its worker belongs to the child.
        pid_t pid = fork();
        if (pid == 0) {
            CrashReportingService service(dir.path());
            service.checkAndFixDependencies([&](auto) {
                if (enable) service.enableCollection();
            });
            service.waitForDependencyCheck();
            // Also keeps the child from returning into the test framework and running the
            // remaining tests a second time.
            std::abort();
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        // The child must still die of SIGABRT, so a handler that writes a report may not swallow
        // the signal.
        EXPECT_EQ(WTERMSIG(status), SIGABRT);
        size_t reports = 0;
        for (auto& e : std::filesystem::directory_iterator(dir.path()))
            reports += e.path().filename().string().rfind("crash-", 0) == 0;
        EXPECT_EQ(reports, enable ? 1u : 0u);
    }
}

struct Attribution : Analytics {
    AttributionService& service = AttributionService::shared();
    AttributionTracker& tracker() { return *AttributionTracker::current(); }
    // Polls up to 500 times with 2 ms between tries, about a second in all. The ASSERT leaves only
    // this helper, so a timeout is recorded as a failure but the calling test goes on.
    void waitInitialized() {
        for (int i = 0; i < 500 && !service.isInitialized(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(service.isInitialized());
    }
};

TEST_F(Attribution, CreationInitialisesOnceAndTheFirstTrackerStays) {
    auto first = load("AttributionTracker", "t1");
    EXPECT_TRUE(tracker().initCalled);
    EXPECT_EQ(service.initializeCalls(), 1);
    waitInitialized();
    auto second = load("AttributionTracker", "t2");
    EXPECT_FALSE(second[0]->alive());
    EXPECT_EQ(AttributionTracker::current(), first[0]->getComponent<AttributionTracker>());
    EXPECT_EQ(service.initializeCalls(), 1); // already initialised: not asked again
    // The install record is kept for the next run.
    auto record = nlohmann::json::parse(test::readFile(dir / "attribution.json"));
    EXPECT_EQ(record["install"], service.installId());
    EXPECT_EQ(service.installId().size(), 36u);
}

TEST_F(Attribution, PauseOnlyLogsAndEveryResumeReportsAnActivation) {
    load("AttributionTracker");
    waitInitialized();
    // Opened once initialisation is over, so the count of four lines below covers just the two
    // pauses and two resumes, one line each.
    eng::LogCapture log;
    fx.engine.setPaused(true);
    EXPECT_EQ(service.activationCount(), 0);
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "True"));
    fx.engine.setPaused(false);
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "False"));
    EXPECT_EQ(service.activationCount(), 1); // at once, the service is ready
    fx.engine.setPaused(true);
    fx.engine.setPaused(false);
    EXPECT_EQ(service.activationCount(), 2);
    EXPECT_EQ(log.lines().size(), 4u);
    auto lines = jsonLines(dir / "attribution.jsonl");
    ASSERT_EQ(lines.size(), 2u);
    // The count is a running total, so the second activation carries 2.
    EXPECT_EQ(lines[1]["count"], 2);
    EXPECT_EQ(lines[1]["install"], service.installId());
}

TEST_F(Attribution, ResumeBeforeInitialisationReportsOnceWhenReady) {
    // Has to be set before the load, because creating the tracker already starts the
    // initialisation.
    service.holdInitialization(true);
    load("AttributionTracker");
    fx.engine.setPaused(true);
    fx.engine.setPaused(false);
    fx.frames(5);
    EXPECT_FALSE(service.isInitialized());
    EXPECT_EQ(service.activationCount(), 0);
    service.holdInitialization(false);
    waitInitialized();
    // The resume made during the hold is remembered and sent once the service is ready. The ten
    // further frames below show that it is not sent again.
    fx.frames(1);
    EXPECT_EQ(service.activationCount(), 1);
    fx.frames(10);
    EXPECT_EQ(service.activationCount(), 1);
}

} // namespace
