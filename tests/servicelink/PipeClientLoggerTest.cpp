/*
 * Exercises the process-wide pipe logger: when it connects and retries, which lines pass the level
 * threshold, and what text, time and type reach the service. Most tests start the fake service,
 * log some lines, then log a marker and compare everything that came before it. Types travel on
 * the pipe while levels express severity, with 0 the most severe, and the two numberings differ.
 * Clock, level source and connection belong to the single logger instance, so the fixture puts
 * them back after each test.
 */
#include "messages/LogMessage.pb.h"
#include "servicelink/PipeClientLogger.h"
#include "servicelink/PipeClientTextLogger.h"
#include "settings/Settings.h"
#include "settings/TavrinoConfig.h"
#include "tests/peers/FakeSyncService.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestSupport.h"
#include "toolkit/LogRoute.h"
#include "toolkit/SystemClock.h"

#include <boost/format.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <regex>
#include <thread>
#include <vector>

using testpeers::FakeSyncService;
using testsupport::waitFor;

namespace {

using testsupport::ManualClock;

// The process-wide logger against a stand-in service on the settings' pipe.
// Each test leaves the logger disconnected, as the next test's service is new.
class PipeClientLoggerTest : public testing::Test {
protected:
    // The service listens on the pipe name from the settings, which is where the logger looks for
    // it. It is not started here, so a test can also run without a service.
    PipeClientLoggerTest() : service_(Settings::instance().getPipeName()) {}

    // The logger outlives the fixture. A manual clock left in place would freeze its retry pause
    // for the next test, and a level source left in place would read a store that is destroyed
    // with this fixture.
    void TearDown() override {
        logger().closePipe();
        logger().setClock(MV::SystemClock::instance());
        LogRoute::setLevelSource([] { return Settings::instance().getLogLevel(); });
    }

    static PipeClientLogger& logger() { return PipeClientLogger::instance(); }

    // Logs a marker at Error level and waits until it arrived, so that every
    // line logged before it has arrived too.
    std::vector<FakeSyncService::LogLine> linesBefore(const std::string& marker) {
        // The marker is an Error, level 2, so it needs a threshold of at least 2 to get through.
        // With a lower one it would be dropped and the wait would run out.
        EXPECT_TRUE(PipeClientLogger::log(TavrinoMessages::Error, marker));
        EXPECT_TRUE(waitFor([&] {
            std::vector<FakeSyncService::LogLine> lines = service_.logLines();
            return !lines.empty() && lines.back().text == marker;
        }));
        std::vector<FakeSyncService::LogLine> lines = service_.logLines();
        // After a wait that timed out there may be no line at all, and pop_back on an empty vector
        // is undefined.
        if (!lines.empty())
            lines.pop_back();
        return lines;
    }

    // Writes "logLevel" and waits until the settings store reads the level
    // it gives.
    static void setLogLevel(Settings& store, const std::string& stored, int effective) {
        // The stored text and the level in force can differ: "9" is written but 4 is read. The
        // wait is needed because the store picks up the file change on its own, some time after
        // the write.
        TavrinoConfig config(store.getConfigFilePath());
        ASSERT_TRUE(config.setString("logLevel", stored));
        ASSERT_TRUE(waitFor([&] { return store.getLogLevel() == effective; }));
    }

    // The process's store watches the program-data folder of the test that
    // made it, which is gone when the whole suite runs in one process: a
    // store made now watches this test's folder, and becomes the level source
    // as the process's store is in the program (until TearDown).
    Settings& levelStoreOfThisTest() {
        // The store is built only on request, so tests that do not change the level go on using
        // the process's own settings.
        Settings& store = levelStore_.emplace();
        testLevelStore = &store;
        LogRoute::setLevelSource([] { return testLevelStore->getLogLevel(); });
        return store;
    }

    FakeSyncService service_;
    std::optional<Settings> levelStore_;
    // Static so that the level source can reach the store without capturing the fixture. It is
    // valid only while levelStore_ holds the store it points to.
    static inline Settings* testLevelStore = nullptr;
};

TEST_F(PipeClientLoggerTest, WithoutServiceAFailedAttemptIsRepeatedAtMostOnceASecond) {
    auto clock = std::make_shared<ManualClock>();
    logger().setClock(clock);
    // The pause counts from the last attempt. The first attempt is at 0 ms; at 999 ms the logger
    // still stays quiet, and at 1000 ms it tries again. The Debug line at 6000 ms makes no attempt
    // although the pause is long over, so the Error at the same moment does.
    struct Step {
        std::chrono::milliseconds advance;
        int type;
        bool logged;
        std::size_t errorLines;  // the failure text, once per connection attempt
    } steps[] = {
        {std::chrono::milliseconds(0), TavrinoMessages::Error, false, 1},
        {std::chrono::milliseconds(0), TavrinoMessages::Error, false, 0},
        {std::chrono::milliseconds(999), TavrinoMessages::Warning, false, 0},
        {std::chrono::milliseconds(1), TavrinoMessages::Info, false, 1},
        // Below the threshold a line is dropped before any attempt, and a drop is a success.
        {std::chrono::milliseconds(5000), TavrinoMessages::Debug, true, 0},
        {std::chrono::milliseconds(0), TavrinoMessages::Error, false, 1},
    };
    for (const Step& step : steps) {
        clock->advance(step.advance);
        testing::internal::CaptureStderr();
        EXPECT_EQ(step.logged, PipeClientLogger::log(step.type, "lost"));
        std::string written = testing::internal::GetCapturedStderr();
        // Each failed attempt writes one line to standard error, so the line feeds count the
        // attempts.
        EXPECT_EQ(step.errorLines, static_cast<std::size_t>(std::count(written.begin(), written.end(), '\n')))
            << written;
        const bool named = written.find("PipeMessageHandler::openPipe: CreateFile() returned error") != std::string::npos;
        EXPECT_EQ(step.errorLines > 0, named) << written;
    }

    // The service comes back: the first call after the pause connects, names its role, then sends.
    ASSERT_TRUE(service_.start());
    // The last failed attempt was at this same clock time, so the line is refused without a try,
    // even though the service is up by now.
    EXPECT_FALSE(PipeClientLogger::log(TavrinoMessages::Error, "still within the pause"));
    clock->advance(std::chrono::seconds(1));
    std::vector<FakeSyncService::LogLine> lines = linesBefore("back");
    EXPECT_TRUE(lines.empty());
    ASSERT_EQ(1u, service_.firstMessages().size());
    // The role message is two bytes: the protobuf tag for field 1 as a varint, then the value 4.
    // The length is given so that the comparison covers exactly these bytes.
    EXPECT_EQ(std::string("\x08\x04", 2), service_.firstMessages()[0]);
}

TEST_F(PipeClientLoggerTest, LineCarriesTextTimeAndType) {
    ASSERT_TRUE(service_.start());
    // Unknown types such as 7 and -1 are sent as 0. Type 4 is left out because it is Debug, which
    // the default level drops.
    struct Case {
        int type;
        int sentType;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {5, 5}, {7, 0}, {-1, 0}};
    for (const Case& c : cases)
        EXPECT_TRUE(PipeClientLogger::log(c.type, "type " + std::to_string(c.type)));
    std::vector<FakeSyncService::LogLine> lines = linesBefore("end");
    ASSERT_EQ(std::size(cases), lines.size());
    const std::regex stamp("\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ("type " + std::to_string(cases[i].type), lines[i].text);
        EXPECT_TRUE(lines[i].hasType) << "type is always present, 0 included";
        EXPECT_EQ(cases[i].sentType, lines[i].type) << lines[i].text;
        EXPECT_TRUE(std::regex_match(lines[i].time, stamp)) << lines[i].time;
    }
}

TEST_F(PipeClientLoggerTest, LineIsStampedWithTheLoggersClock) {
    testsupport::ScopedEnvironment environment;
    environment.timeZone("UTC");
    auto clock = std::make_shared<ManualClock>();
    clock->moveWallTime(std::chrono::hours(24 * 40) + std::chrono::seconds(7));
    logger().setClock(clock);
    // The expected stamp is taken from the manual clock before the line is logged. Nothing moves
    // that clock in between, so the two agree to the second.
    const std::string stamp = PipeClientLogger::timeString(std::chrono::system_clock::to_time_t(clock->wallNow()));
    ASSERT_TRUE(service_.start());
    EXPECT_TRUE(PipeClientLogger::log(TavrinoMessages::Info, "stamped"));
    std::vector<FakeSyncService::LogLine> lines = linesBefore("end");
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(stamp, lines[0].time);
}

TEST_F(PipeClientLoggerTest, DebugIsDroppedAtTheDefaultLevelBeforeConnecting) {
    ASSERT_TRUE(service_.start());
    EXPECT_TRUE(PipeClientLogger::log(TavrinoMessages::Debug, "dropped"));
    EXPECT_FALSE(logger().isConnected()) << "the threshold is tested before the connection";
    PipeClientTextLogger textLogger;
    // This interface takes levels, not types: level 5 is dropped at the default threshold of 4,
    // and level 4 arrives as the Info type, whose number is 0.
    textLogger.log("level 5 is Debug", LogLevelDebug);
    textLogger.log("level 4 is Info", LogLevelInfo);
    logDebug("shorthand debug");
    std::vector<FakeSyncService::LogLine> lines = linesBefore("end");
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("level 4 is Info", lines[0].text);
    EXPECT_EQ(TavrinoMessages::Info, lines[0].type);
}

TEST_F(PipeClientLoggerTest, LevelComesFromTheConfigurationFile) {
    Settings& store = levelStoreOfThisTest();
    ASSERT_TRUE(service_.start());
    EXPECT_EQ(4, logger().getLogLevel());

    setLogLevel(store, "5", 5);
    EXPECT_TRUE(PipeClientLogger::log(TavrinoMessages::Debug, "debug at 5"));
    // At threshold 0 only Fatal, level 0, still passes. Critical is level 1 and is dropped, yet
    // the call returns true because a drop counts as success.
    setLogLevel(store, "0", 0);
    EXPECT_TRUE(PipeClientLogger::log(TavrinoMessages::Critical, "critical at 0"));
    EXPECT_TRUE(PipeClientLogger::log(TavrinoMessages::Fatal, "fatal at 0"));
    // This also brings the threshold back to 4, without which the Error marker below would itself
    // be dropped.
    setLogLevel(store, "9", 4);  // outside 0 to 5: the default

    std::vector<FakeSyncService::LogLine> lines = linesBefore("end");
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("debug at 5", lines[0].text);
    EXPECT_EQ("fatal at 0", lines[1].text);
}

TEST_F(PipeClientLoggerTest, ShorthandsAndInterfacesMapToTheirTypes) {
    ASSERT_TRUE(service_.start());
    logInfo("info");
    logWarning("warning");
    logError("error");
    logInfoFormat("%s: %d", "Formatted", 42);
    logWarningFormat("[%s] %s", "Tag", "warned");
    logErrorFormat("%s", "errored");
    logDebugFormat("%s", "dropped");
    ILogger& asInterface = logger();
    // The level is translated to a type on the way: LogLevelCritical is 1 and arrives as type 5,
    // and LogLevelFatal is 0 and arrives as type 3.
    asInterface.logFormat(boost::format("[%s] %d") % "Fmt" % 7, LogLevelCritical);
    EXPECT_TRUE(asInterface.logText("fatal text", LogLevelFatal));
    // The wide text is sent as UTF-8, so the accented letter arrives as the bytes C3 A9.
    EXPECT_TRUE(PipeClientLogger::logWide(&logger(), L"wide \u00e9", TavrinoMessages::Warning));

    // The logDebugFormat line has no entry, as the default level drops it. The others are listed
    // in the order of the calls.
    struct Expected {
        const char* text;
        int type;
    } expected[] = {{"info", 0},           {"warning", 1},    {"error", 2},          {"Formatted: 42", 0},
                    {"[Tag] warned", 1},   {"errored", 2},    {"[Fmt] 7", 5},        {"fatal text", 3},
                    {"wide \xc3\xa9", 1}};
    std::vector<FakeSyncService::LogLine> lines = linesBefore("end");
    ASSERT_EQ(std::size(expected), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(expected[i].text, lines[i].text);
        EXPECT_EQ(expected[i].type, lines[i].type) << lines[i].text;
    }
}

TEST_F(PipeClientLoggerTest, ManyThreadsGetOneFirstMessagePerConnection) {
    ASSERT_TRUE(service_.start());
    std::vector<std::thread> threads;
    // The logger is not connected yet, so the threads race to open the pipe. Just one of them may
    // do so, and none of the 8 times 25 lines may get lost or travel on a second connection.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 25; ++i)
                PipeClientLogger::log(TavrinoMessages::Info, "thread " + std::to_string(t));
        });
    // The marker may only be logged once all threads are done, or lines could still arrive after
    // it.
    for (std::thread& thread : threads)
        thread.join();
    std::vector<FakeSyncService::LogLine> lines = linesBefore("end");
    EXPECT_EQ(200u, lines.size());
    EXPECT_EQ(1, service_.connectionCount());
    EXPECT_EQ(1u, service_.firstMessages().size());
}

TEST_F(PipeClientLoggerTest, ReconnectsOnTheNextCallAfterALoss) {
    ASSERT_TRUE(service_.start());
    linesBefore("first connection");
    service_.dropConnections();
    // Logging before the loss is noticed could write into the old connection, and no new one would
    // be opened.
    ASSERT_TRUE(waitFor([&] { return !logger().isConnected(); }));
    std::vector<FakeSyncService::LogLine> lines = linesBefore("second connection");
    // The service keeps its lines across connections, so the first marker is still there and is
    // the one line counted.
    EXPECT_EQ(1u, lines.size());
    EXPECT_EQ(2, service_.connectionCount());
    EXPECT_EQ(2u, service_.firstMessages().size());
}

TEST_F(PipeClientLoggerTest, LongLineArrivesWhole) {
    ASSERT_TRUE(service_.start());
    const std::string text(1024 * 1024, 'L');
    EXPECT_TRUE(PipeClientLogger::log(TavrinoMessages::Info, text));
    std::vector<FakeSyncService::LogLine> lines = linesBefore("end");
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(text, lines[0].text);
}

TEST(PipeClientLoggerTablesTest, TypesAndLevelsMapBothWays) {
    // The two tables are inverses of each other: type 3 gives level 0, and level 0 gives type 3
    // again. A change to one needs the matching change in the other.
    const int levelOfType[] = {4, 3, 2, 0, 5, 1};
    for (int type = 0; type <= 5; ++type)
        EXPECT_EQ(levelOfType[type], PipeClientLogger::levelOfType(type)) << type;
    // Unknown types count as level 4 and unknown levels as type 0, which is Info both ways, so
    // such lines still pass at the default threshold.
    EXPECT_EQ(4, PipeClientLogger::levelOfType(7));
    EXPECT_EQ(4, PipeClientLogger::levelOfType(-3));

    const int typeOfLevel[] = {3, 5, 2, 1, 0, 4};
    for (int level = 0; level <= 5; ++level)
        EXPECT_EQ(typeOfLevel[level], PipeClientLogger::typeOfLevel(level)) << level;
    EXPECT_EQ(0, PipeClientLogger::typeOfLevel(6));
}

TEST(PipeClientLoggerStampTest, StampIsMonthDayAndTimeWithTwoDigitsEach) {
    testsupport::ScopedEnvironment environment;
    environment.timeZone("UTC");
    EXPECT_EQ("03/05 07:04:09", PipeClientLogger::timeString(1614927849));  // 2021-03-05 07:04:09 UTC
    // The last second of 2020, where every field except the month and day is at its highest value.
    EXPECT_EQ("12/31 23:59:59", PipeClientLogger::timeString(1609459199));
    // A time the clock cannot convert falls back to the present local time, unpadded.
    EXPECT_TRUE(std::regex_match(PipeClientLogger::timeString(LLONG_MAX),
                                 std::regex("\\d{1,2}/\\d{1,2} \\d{1,2}:\\d{1,2}:\\d{1,2}")));
}

}  // namespace
