/*
 * Pins down what the playlist analytics report. The first two tests call static helpers directly:
 * one builds the fields of a playlist load, the other decides whether an operation counts as a
 * cancelled transfer. The last test sends events through Analytics to a fake sync service and
 * compares what arrives, in the order of sending. Names, JSON types and exact data text are all
 * checked, so a change to one of them shows up here.
 */
#include "music/ui/base/MVPlaylistAnalytics.h"

#include "messages/AnalyticsMessage.pb.h"
#include "messages/ClientMessage.pb.h"
#include "music/sync/tasks/SyncServiceOperation.h"
#include "settings/RegionalSettings.h"
#include "tests/music/ui/ScreenFakes.h"
#include "tests/peers/FakeSyncService.h"
#include "tests/support/JsonText.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <boost/algorithm/string/case_conv.hpp>

using namespace modeltest;
using namespace screentest;

namespace {

TEST(PlaylistAnalyticsTest, PlaylistLoadsFieldsWithTheirTypes) {
    // Above 2147483647, the largest signed 32-bit value, so a size squeezed through an int on the
    // way would not compare equal.
    const int64_t threeGigabytes = 3000000000;
    // The local track has size 10 and the remote one 3000000000. The expected size is the remote
    // one, so for a playlist on the watch the local size must not be used.
    const auto onWatch = view(localPlaylist({{"a", localTrack("a", 100, 10)}}),
                              remotePlaylist({{"a", remoteTrack("a", true, threeGigabytes)}}));
    // With no remote playlist the local sizes are added up: 700 + 800 = 1500.
    const auto localOnly = view(localPlaylist({{"a", localTrack("a", 100, 700)}, {"b", localTrack("b", 100, 800)}}));

    // Status 6 sets the synced flag, 7 the modified flag and 8 the incomplete transfer flag, while
    // status 1 sets none of them. Note 1 sets the no-local-matching flag. The last row, for
    // example, has status 8 and note 1, so exactly those two error flags are true, at position 3.
    const struct {
        std::shared_ptr<MVUniversalPlaylist> playlist;
        int status;
        int note;
        bool canSelect;
        int64_t size;
    } cases[] = {
        {onWatch, 6, 0, false, threeGigabytes},
        {localOnly, 1, 0, true, 1500},
        {onWatch, 7, 2, true, threeGigabytes},
        {onWatch, 8, 1, false, threeGigabytes},
    };
    int position = 0;
    for (const auto& c : cases) {
        FakeItem item(c.playlist, c.status, c.note);
        item.selectable = c.canSelect;
        const Analytics::Properties fields = MVPlaylistAnalytics::playlistLoadsFields(*c.playlist, position, item);
        // The ten names read below are thus the whole set; an added field fails here.
        ASSERT_EQ(10u, fields.size());
        EXPECT_EQ(c.playlist->identity(), fields.at("playlist_id").asString());
        // The type is checked apart from the value because jsoncpp converts between number types:
        // asUInt64() would also accept a signed value that is not negative.
        EXPECT_EQ(Json::uintValue, fields.at("num_songs").type());
        EXPECT_EQ(c.playlist->tracks().size(), fields.at("num_songs").asUInt64());
        EXPECT_EQ(Json::intValue, fields.at("size_bytes").type());
        EXPECT_EQ(c.size, fields.at("size_bytes").asInt64());
        EXPECT_EQ(Json::intValue, fields.at("position").type());
        EXPECT_EQ(position, fields.at("position").asInt());
        EXPECT_EQ(c.status == 6, fields.at("synced_bool").asBool());
        EXPECT_EQ(c.status == 7, fields.at("modified_status_bool").asBool());
        EXPECT_EQ(c.status == 8, fields.at("incomplete_transfer_error_bool").asBool());
        EXPECT_EQ(c.canSelect, fields.at("fits_available_space_bool").asBool());
        EXPECT_EQ(c.note == 1, fields.at("no_local_matching_error_bool").asBool());
        EXPECT_EQ(Json::booleanValue, fields.at("is_smart_playlist_bool").type());
        EXPECT_FALSE(fields.at("is_smart_playlist_bool").asBool());
        ++position;
    }
    // The fraction is cut off before the multiplication by 1000: 12.9 becomes 12 and then 12000,
    // not 12900, and 0.99 becomes 0.
    EXPECT_EQ(12000, MVPlaylistAnalytics::transferTime(12.9));
    EXPECT_EQ(0, MVPlaylistAnalytics::transferTime(0.99));
}

// Three things must hold together: the operation is an upload, it is cancelled, and its playlist
// is the one asked about, with letter case ignored. The last three rows each break one of them.
TEST(PlaylistAnalyticsTest, OnlyTheShownPlaylistsCancelledUploadCountsAsATransferCancel) {
    const auto mix = localPlaylist({{"a", localTrack("a")}}, "Mix", identity("mix"));
    const std::string shown = mix->description.identity.text;
    const auto cancelled = Music::SyncServiceOperation::createUpload(mix);
    cancelled->cancel();
    const auto waiting = Music::SyncServiceOperation::createUpload(mix);
    const auto deleted = Music::SyncServiceOperation::createDelete(remotePlaylist({{"a", remoteTrack("a")}}));
    // Cancelled like the upload and later compared with its own identifier, so being a delete is
    // the one reason left for it not to count.
    deleted->cancel();

    const struct {
        std::shared_ptr<Music::SyncServiceOperation> operation;
        std::string identity;
        bool counts;
    } cases[] = {
        {cancelled, shown, true},
        {cancelled, boost::algorithm::to_upper_copy(shown), true},
        {cancelled, "another", false},
        {waiting, shown, false},
        {deleted, deleted->identifier(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.counts, MVPlaylistAnalytics::isCancelledUploadOf(*c.operation, c.identity)) << c.identity;
}

TEST(PlaylistAnalyticsTest, EventsReachTheSyncServiceFieldByField) {
    // The events are sent under this UI language, and the error texts expected below are English
    // all the same.
    RegionalSettings::setThreadUILanguage(1031);
    testpeers::FakeSyncService service;
    ASSERT_TRUE(service.start());
    Analytics analytics;
    MVPlaylistAnalytics events(analytics);

    const auto mix = view(localPlaylist({{"a", localTrack("a", 100, 700)}}));
    FakeSnapshot snapshot;
    snapshot.rows = {{mix, 1, 0}};
    events.trackPlaylistLoads(snapshot, "U1");
    // Two missing files and one track the running operation sends again.
    auto local = localPlaylist({{"gone", localTrackWithReaderError("gone", 1)},
                                {"also", localTrackWithReaderError("also", 1)},
                                {"redo", localTrack("redo")}});
    auto remote = remotePlaylist({{"redo", remoteTrack("redo", false)}});
    // The key is taken from a first view of the same two playlists and handed to the second view,
    // which then treats that track as being sent again. It must give no error event.
    const std::string redoKey = view(local, remote)->tracks().back()->key();
    events.trackErrors(view(local, remote, "", {redoKey}), "U1");
    events.trackDroppedConnection("U1");
    events.trackTransferComplete(12.9, "U1");
    events.trackTransferCancel("U1");
    RegionalSettings::setThreadUILanguage(1033);

    // Six events: one load, two errors for the missing files, one dropped connection, one
    // completion and one cancel. They arrive through the service, so the test waits for them.
    ASSERT_TRUE(testsupport::waitFor([&] { return service.analyticsEvents().size() == 6; }));
    const auto received = service.analyticsEvents();
    const struct {
        const char* name;
        const char* data;
    } expected[] = {
        {"Music: Playlist List View - Playlist Loads - Viewed", nullptr},
        {"Music: Playlist Details Page - Errors - Viewed",
         "{\"ERROR_TYPE\":\"Can\\u2019t find file. Tap gear icon then Add Folders.\"}\n"},
        {"Music: Playlist Details Page - Errors - Viewed",
         "{\"ERROR_TYPE\":\"Can\\u2019t find file. Tap gear icon then Add Folders.\"}\n"},
        {"Music: Dropped Connection - Viewed", ""},
        {"Music: Playlist Details Page - Transfer Complete - Shown", "{\"TRANSFER_TIME\":12000}\n"},
        {"Music: Playlist Details Page - Transfer Cancel Button - Tapped", ""},
    };
    for (size_t i = 0; i < received.size(); ++i) {
        EXPECT_EQ(expected[i].name, received[i].name()) << i;
        EXPECT_EQ("U1", testsupport::parseJson(received[i].properties())["user_id"].asString()) << i;
        // The pointer is tested before it is read, since the first row holds null.
        if (expected[i].data && !*expected[i].data) {
            EXPECT_FALSE(received[i].has_data()) << "no extra data, no data field " << i;
        } else if (expected[i].data) {
            EXPECT_EQ(expected[i].data, received[i].data()) << i;
        }
    }
    // The load event is parsed and checked by value, field by field. Row {mix, 1, 0} has status 1,
    // hence not synced, and is the first row, hence position 0.
    const Json::Value loads = testsupport::parseJson(received[0].data());
    EXPECT_EQ(mix->identity(), loads["playlist_id"].asString());
    EXPECT_EQ(1u, loads["num_songs"].asUInt());
    EXPECT_EQ(700, loads["size_bytes"].asInt64());
    EXPECT_FALSE(loads["synced_bool"].asBool());
    EXPECT_EQ(0, loads["position"].asInt());
}

}  // namespace
