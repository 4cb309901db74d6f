/*
 * Sends analytics events to a fake service and checks what arrives: the event name, the JSON
 * properties, the optional data and the number of connections used. Events travel asynchronously,
 * so a test tracks them, waits until the service holds the expected number, and only then reads
 * them. The remaining tests call the static helpers for names, time zones and locales directly.
 * The screen source is shared by the whole process and is therefore cleared again by the test that
 * sets it.
 */
#include "servicelink/Analytics.h"

#include "messages/AnalyticsMessage.pb.h"
#include "messages/ClientMessage.pb.h"
#include "platform/SystemInfo.h"
#include "tests/peers/FakeSyncService.h"
#include "tests/support/JsonText.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestSupport.h"
#include "toolkit/SystemInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>

namespace {

using testsupport::waitFor;

// Connections that named the Analytics role.
int analyticsConnections(const testpeers::FakeSyncService& service) {
    // A connection is known by its first message alone, so later events on the same channel do not
    // raise the count. Bytes that do not parse add 0.
    int count = 0;
    for (const std::string& bytes : service.firstMessages()) {
        TavrinoMessages::ClientMessage first;
        count += first.ParseFromString(bytes) && first.type() == TavrinoMessages::Analytics;
    }
    return count;
}

TEST(AnalyticsTest, EventNamesLeaveOutEmptyParts) {
    struct Case {
        const char* view;
        const char* element;
        const char* action;
        const char* name;
    };
    // An empty element is left out together with its separator. An empty view keeps its place,
    // which gives the two spaces after the colon, and takes the element with it: "Log In" is
    // missing from the third name.
    const Case cases[] = {
        {"Settings Menu", "Advanced Settings", "Tapped", "Music: Settings Menu - Advanced Settings - Tapped"},
        {"Dropped Connection", "", "Viewed", "Music: Dropped Connection - Viewed"},
        {"", "Log In", "Viewed", "Music:  - Viewed"},
        {"", "", "Viewed", "Music:  - Viewed"},
    };
    for (const Case& item : cases)
        EXPECT_EQ(item.name, Analytics::eventName(Analytics::Feature, item.view, item.element, item.action));
    EXPECT_EQ("Viewed", Analytics::eventName("", "", "", "Viewed"));
}

TEST(AnalyticsTest, AnEventCarriesItsNameSourcePropertiesAndData) {
    testpeers::FakeSyncService service;
    ASSERT_TRUE(service.start());
    Analytics analytics;
    Analytics::Properties extra = {{"playlist_id", "p\xC3\xA4"}, {"num_songs", 3}, {"synced_bool", true}};
    analytics.trackEvent("Playlist Loads", Analytics::ActionViewed, Analytics::ViewPlaylistListView, extra, "ABC12");
    analytics.trackEvent("", Analytics::ActionViewed, Analytics::ViewDroppedConnection, {}, "");
    ASSERT_TRUE(waitFor([&] { return service.analyticsEvents().size() == 2; }));
    EXPECT_EQ(1, analyticsConnections(service)) << "one channel for both events";

    std::vector<TavrinoMessages::AnalyticsMessage> events = service.analyticsEvents();
    const TavrinoMessages::AnalyticsMessage& first = events[0];
    EXPECT_EQ("Music: Playlist List View - Playlist Loads - Viewed", first.name());
    EXPECT_EQ("com.movaro.TavrinoClient", first.source());
    EXPECT_EQ("{\"num_songs\":3,\"playlist_id\":\"p\\u00e4\",\"synced_bool\":true}\n", first.data());
    EXPECT_FALSE(events[1].has_data()) << "no extra data, no data field";

    // Compact, ordered by key, one line feed at the end.
    const std::string& text = first.properties();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ('\n', text.back());
    // The first line feed is also the last character, so there is no other one in the text.
    EXPECT_EQ(text.size() - 1, text.find('\n'));
    EXPECT_EQ(std::string::npos, text.find("\": ")) << text;
    Json::Value properties = testsupport::parseJson(text);
    std::vector<std::string> keys = properties.getMemberNames();
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));

    std::string expectedVersion = SystemInfo::GetModuleVersion();
    SystemInfo info;
    ASSERT_TRUE(info.QueryVersion());
    // The expected values go through the same writer and parser as the sent ones, so both sides
    // hold numbers and texts in the same JSON form.
    const Json::Value expected = testsupport::parseJson(Analytics::writeProperties({
        {"environment", "prod"},
        {"source_api_client_id", 6},
        {"hardware_manufacturer", "System manufacturer"},
        {"device", "System manufacturer System Product Name"},
        {"device_model", "System Product Name"},
        {"device_id", platform::SystemInfo::machineId()},
        {"build", expectedVersion.substr(expectedVersion.rfind('.') + 1)},
        {"version", expectedVersion.substr(0, expectedVersion.rfind('.'))},
        {"os_name", SystemInfo::GetOSDescription()},
        {"os_version", std::to_string(info.record().majorVersion) + "." + std::to_string(info.record().minorVersion) +
                           "." + std::to_string(info.record().buildNumber)},
        {"locale", Analytics::getLocale()},
        {"Timezone", Analytics::getTimezone()},
        {"TimezoneOffset", static_cast<Json::Int64>(Analytics::getTimezoneOffset())},
        {"screen_height", 0},
        {"screen_width", 0},
        {"screen_scale", 1.0},
        {"session_id", analytics.getSessionId()},
        {"feature", "Music"},
        {"action", "Viewed"},
        {"view", "Playlist List View"},
        {"element", "Playlist Loads"},
        {"user_id", "ABC12"},
        {"network_state", Json::Value()},
    }));
    // The key lists are compared first because looking up a missing key gives null, which would
    // pass for a network_state that was never sent.
    EXPECT_EQ(expected.getMemberNames(), keys);
    for (const std::string& key : keys)
        EXPECT_EQ(expected[key], properties[key]) << key;
    EXPECT_TRUE(std::regex_match(properties["session_id"].asString(),
                                 std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));

    // Empty texts and the null network state are there too; the session is
    // the run's.
    Json::Value second = testsupport::parseJson(events[1].properties());
    EXPECT_EQ("", second["element"].asString());
    EXPECT_EQ("", second["user_id"].asString());
    EXPECT_TRUE(second.isMember("network_state") && second["network_state"].isNull());
    EXPECT_EQ(properties["session_id"], second["session_id"]);
    EXPECT_NE(analytics.getSessionId(), Analytics().getSessionId()) << "another run, another session";
}

TEST(AnalyticsTest, TheScreenIsWhatTheProgramsSourceMeasures) {
    testpeers::FakeSyncService service;
    ASSERT_TRUE(service.start());
    // The source is removed before the event is tracked, so the sizes found in the event show that
    // the constructor had already measured the screen.
    Analytics::setScreenSource([] { return Analytics::Screen{1920, 1080, 1.5}; });
    Analytics analytics;
    Analytics::setScreenSource(nullptr);
    analytics.trackEvent("", Analytics::ActionViewed, Analytics::ViewSettingsMenu, {}, "");
    ASSERT_TRUE(waitFor([&] { return service.analyticsEvents().size() == 1; }));
    const Json::Value properties = testsupport::parseJson(service.analyticsEvents()[0].properties());
    EXPECT_EQ(1920, properties["screen_width"].asInt());
    EXPECT_EQ(1080, properties["screen_height"].asInt());
    EXPECT_EQ(1.5, properties["screen_scale"].asDouble());
}

TEST(AnalyticsTest, WhileTheServiceIsAwayEachEventTriesOnceAndIsLost) {
    Analytics analytics;
    // No service runs yet, so these two events have nowhere to go. They must not be queued either:
    // after the start the only event to arrive is "Back Button".
    analytics.trackEvent("", Analytics::ActionViewed, Analytics::ViewLoginScreen, {}, "");
    analytics.trackEvent("Log In", Analytics::ActionTapped, Analytics::ViewLoginScreen, {}, "");

    testpeers::FakeSyncService service;
    ASSERT_TRUE(service.start());
    analytics.trackEvent("Back Button", Analytics::ActionTapped, Analytics::ViewLoginScreen, {}, "");
    ASSERT_TRUE(waitFor([&] { return service.analyticsEvents().size() == 1; }));
    EXPECT_EQ("Music: Login Screen - Back Button - Tapped", service.analyticsEvents().front().name());

    // A lost connection is opened again by the next event.
    service.dropConnections();
    // The loss has to be noticed first; an event tracked earlier could still be written to the
    // dead connection and vanish.
    ASSERT_TRUE(waitFor([&] { return !analytics.isConnected(); }));
    analytics.trackEvent("Settings", Analytics::ActionTapped, Analytics::ViewMediaManagementConnecting, {}, "");
    ASSERT_TRUE(waitFor([&] { return service.analyticsEvents().size() == 2; }));
    // The service keeps the first messages of dropped connections, so the count covers the one
    // before the loss and the one after it.
    EXPECT_EQ(2, analyticsConnections(service));
}

TEST(AnalyticsTest, TheTimeZoneFollowsStandardAndDaylightTime) {
    // One hour east of UTC, with daylight time in summer.
    testsupport::ScopedEnvironment environment;
    // In a POSIX zone text the sign is reversed, so CET-1 lies one hour east of UTC. Daylight time
    // runs from the last Sunday in March to the last Sunday in October, which puts the two moments
    // below on different sides of the switch.
    environment.timeZone("CET-1CEST,M3.5.0,M10.5.0/3");
    const std::time_t winter = 1768478400;  // 2026-01-15 12:00 UTC
    const std::time_t summer = 1784116800;  // 2026-07-15 12:00 UTC
    EXPECT_EQ(3600, Analytics::timezoneOffsetAt(winter));
    EXPECT_EQ(7200, Analytics::timezoneOffsetAt(summer));
    EXPECT_EQ("CET", Analytics::timezoneNameAt(winter));
    EXPECT_EQ("CEST", Analytics::timezoneNameAt(summer));
}

TEST(AnalyticsTest, LocalesTakeTheFormOfLanguageAndRegion) {
    // The encoding after the dot and the modifier after the at sign are cut off, and the
    // underscore becomes a hyphen. C and POSIX name no language, so they give an empty text, as
    // does an empty name.
    EXPECT_EQ("de-DE", Analytics::localeName("de_DE.UTF-8@euro"));
    EXPECT_EQ("en-US", Analytics::localeName("en_US"));
    EXPECT_EQ("", Analytics::localeName("C.UTF-8"));
    EXPECT_EQ("", Analytics::localeName("POSIX"));
    EXPECT_EQ("", Analytics::localeName(""));
}

}  // namespace
