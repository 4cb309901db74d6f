/*
 * Checks how storage figures, playlists, a selection predicate and an optional running upload
 * become the segments and capacity of a storage bar. The helpers build services and playlists in
 * memory; a test puts them into an Inputs, hands it to MVStorageSegments::build and compares the
 * Result. Sizes are written in megabytes, multiplied by MB on the way in and mostly divided by it
 * again before comparison. In each segment firstSize is the used part and secondSize the part
 * still to be transferred.
 */
#include "music/context/window/MVStorageSegments.h"

#include "music/context/texts/MVUIColors.h"
#include "music/library/MVUniversalPlaylist.h"
#include "music/sync/tracker/StorageInfo.h"
#include "settings/RegionalSettings.h"
#include "tests/support/ModelBuilders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

using namespace modeltest;

namespace {

constexpr int64_t MB = 1000 * 1000;

class StorageSegmentsTest : public testing::Test {
protected:
    // The expected details are literal English phrases such as "1 playlist", so the language must
    // be fixed before each test.
    void SetUp() override { RegionalSettings::setThreadUILanguage(1033); }
};

std::shared_ptr<const Site::OxelService> service(const std::string& id, const std::string& name, uint64_t bytes,
                                                 int entities = 0, const std::string& color = std::string()) {
    Site::ServiceInfo info;
    info.serviceId = id;
    info.serviceName = name;
    info.allocatedBytes = bytes;
    info.numEntities = entities;
    info.storageBarColorCode = color;
    return Site::OxelService::create(info);
}

// This entry decides whether playlists are shown at all, and its color is passed on to their
// segments. It has zero bytes of its own because the amounts come from the playlists.
std::shared_ptr<const Site::OxelService> musicService(const std::string& color = std::string()) {
    return service(Music::ReservedServiceId, "Music", 0, 0, color);
}

// A playlist of the given sizes: a local copy of localMB and a watch copy of
// remoteMB, sharing their first track; the local copy has a second track
// when it is the larger one.
std::shared_ptr<MVUniversalPlaylist> playlist(const std::string& id, int64_t localMB, int64_t remoteMB,
                                              bool running = false) {
    // A side with size 0 stays null, which is how a playlist that exists only locally or only on
    // the watch is made.
    std::shared_ptr<const Music::LocalPlaylist> local;
    // Splitting the local copy makes the difference a track the watch lacks. For 300 and 100,
    // track "a" has 100 MB on both sides and "b" has 200 MB locally, so 100 is used and 200 can be
    // pending.
    if (localMB > 0 && remoteMB > 0 && localMB > remoteMB)
        local = localPlaylist({{"a", localTrack("a", 100, remoteMB * MB)},
                               {"b", localTrack("b", 100, (localMB - remoteMB) * MB)}},
                              "List " + id, identity(id));
    else if (localMB > 0)
        local = localPlaylist({{"a", localTrack("a", 100, localMB * MB)}}, "List " + id, identity(id));
    std::shared_ptr<const Music::RemotePlaylist> remote;
    if (remoteMB > 0)
        remote = remotePlaylist({{"a", remoteTrack("a", true, remoteMB * MB)}}, "List " + id, identity(id));
    // The operation marks this playlist as the one being uploaded. Without it a RunningUpload in
    // the inputs must not touch its amounts.
    std::shared_ptr<MVUniversalPlaylistSyncOperation> operation;
    if (running)
        operation = MVUniversalPlaylistSyncOperation::create(MVUniversalPlaylistSyncOperation::Upload, {}, {});
    return MVUniversalPlaylist::create(false, Music::MergedPlaylist::create(local, remote), operation);
}

struct Amounts {
    double used;
    double pending;
};

// The braces reject an integer quotient as a narrowing conversion, so this compiles only while the
// segment sizes are floating point.
std::vector<Amounts> amounts(const MVStorageSegments::Result& result) {
    std::vector<Amounts> list;
    for (const auto& segment : result.segments)
        list.push_back({segment->firstSize / MB, segment->secondSize / MB});
    return list;
}

// Without storage info nothing is drawn, even though a playlist with known sizes is present.
TEST_F(StorageSegmentsTest, NothingWithoutFigures) {
    MVStorageSegments::Inputs inputs;
    inputs.playlists = {playlist("p", 300, 100)};
    const MVStorageSegments::Result result = MVStorageSegments::build(inputs);
    EXPECT_TRUE(result.segments.empty());
    EXPECT_EQ(0, result.capacity);

    // Null sources must give inputs without storage info, and build must accept those too.
    const MVStorageSegments::Inputs fromNothing = MVStorageSegments::inputs(nullptr, nullptr);
    EXPECT_FALSE(fromNothing.storageInfo);
    EXPECT_TRUE(MVStorageSegments::build(fromNothing).segments.empty());
}

// Bytes decide whether a service is shown, not its count: "Empty" has 4 entities but no bytes and
// is left out, while "Notes" has no entities but 7 MB and stays. Services without a color code
// share one default color.
TEST_F(StorageSegmentsTest, OtherServicesGetTheirOwnSegments) {
    MVStorageSegments::Inputs inputs;
    inputs.storageInfo = Music::StorageInfo::create(
        1000 * MB, {service("s1", "Pay", 5 * MB, 1, "#112233"), service("s2", "Empty", 0, 4),
                    service("s3", "Notes", 7 * MB, 0), service("s4", "Maps", 9 * MB, 12)});
    const MVStorageSegments::Result result = MVStorageSegments::build(inputs);
    ASSERT_EQ(3u, result.segments.size());
    struct Expected {
        const char* title;
        const char* detail;
        uint32_t color;
        double used;
    } expected[] = {
        {"Pay", "1 playlist", MVUIColors::colorRefFromHex("#112233"), 5},
        {"Notes", "0 playlists", MVUIColors::colorRefFromHex("#2dbe59"), 7},
        {"Maps", "12 playlists", MVUIColors::colorRefFromHex("#2dbe59"), 9},
    };
    for (size_t i = 0; i < 3; ++i) {
        const MVMusicDiskSpaceIndicatorSegment& segment = *result.segments[i];
        EXPECT_EQ(expected[i].title, segment.title.toStdString());
        EXPECT_EQ(expected[i].detail, segment.detail.toStdString());
        EXPECT_EQ(expected[i].color, segment.color) << i;
        EXPECT_EQ(expected[i].used, segment.firstSize / MB);
        // A service has nothing to transfer, so its pending part is zero.
        EXPECT_EQ(0, segment.secondSize);
    }
    // The services use 21 MB in total, well below the 1000 MB, so the capacity stays the reported
    // total.
    EXPECT_EQ(1000 * MB, result.capacity);
}

// Both playlists take space on the watch, yet only "Pay" remains, because playlist segments depend
// on the reserved music service being listed.
TEST_F(StorageSegmentsTest, WithoutTheMusicEntryNoPlaylistIsShown) {
    MVStorageSegments::Inputs inputs;
    inputs.storageInfo = Music::StorageInfo::create(1000 * MB, {service("s1", "Pay", 5 * MB)});
    inputs.playlists = {playlist("p", 300, 100), playlist("q", 0, 50)};
    EXPECT_EQ(1u, MVStorageSegments::build(inputs).segments.size());
}

// Without a running upload, the watch copy is the used part and the missing tracks are pending
// only if the playlist is selected. With one, the measured transfer replaces that split: 80 MB
// with 50 to send had 30 in place, so 20 sent gives 50 used and 30 pending.
TEST_F(StorageSegmentsTest, PlaylistAmountsFollowStateSelectionAndTheRunningUpload) {
    struct Case {
        const char* name;
        int64_t localMB;
        int64_t remoteMB;
        bool selected;
        bool running;
        // Holds the bytes to send, then the bytes sent. When more is sent than planned, as with 60
        // of 50 for a 40 MB playlist, neither part may go negative: 60 used, 0 pending.
        std::optional<MVStorageSegments::RunningUpload> upload;
        Amounts expected;
    } cases[] = {
        {"selected, partly on the watch", 300, 100, true, false, std::nullopt, {100, 200}},
        {"not selected", 300, 100, false, false, std::nullopt, {100, 0}},
        {"in sync", 100, 100, false, false, std::nullopt, {100, 0}},
        {"selected, only local", 80, 0, true, false, std::nullopt, {0, 80}},
        {"only on the watch", 0, 60, true, false, std::nullopt, {60, 0}},
        {"uploading 20 of 50 of an 80 MB playlist", 80, 0, true, true,
         MVStorageSegments::RunningUpload{50 * MB, 20 * MB}, {50, 30}},
        {"upload with nothing measured yet", 80, 0, true, true, MVStorageSegments::RunningUpload{0, 0}, {80, 0}},
        {"done beyond the total", 40, 0, true, true, MVStorageSegments::RunningUpload{50 * MB, 60 * MB}, {60, 0}},
        {"another playlist uploads", 300, 100, true, false, MVStorageSegments::RunningUpload{50 * MB, 20 * MB},
         {100, 200}},
    };
    for (const Case& c : cases) {
        MVStorageSegments::Inputs inputs;
        inputs.storageInfo = Music::StorageInfo::create(1000 * MB, {musicService()});
        inputs.playlists = {playlist("p", c.localMB, c.remoteMB, c.running)};
        inputs.runningUpload = c.upload;
        const bool selected = c.selected;
        inputs.isSelected = [selected](const std::string& identity) {
            // The parameter hides the helper of the same name, so the helper needs its namespace
            // here.
            return selected && identity == modeltest::identity("p").text;
        };
        const MVStorageSegments::Result result = MVStorageSegments::build(inputs);
        // An assertion rather than an expectation, because the checks below index the first
        // segment.
        ASSERT_EQ(1u, result.segments.size()) << c.name;
        const std::vector<Amounts> found = amounts(result);
        EXPECT_DOUBLE_EQ(c.expected.used, found[0].used) << c.name;
        EXPECT_DOUBLE_EQ(c.expected.pending, found[0].pending) << c.name;
        // The music entry carries no color here, so the playlist default applies, which differs
        // from that of other services.
        EXPECT_EQ(MVUIColors::colorRefFromHex("#7340d9"), result.segments[0]->color) << c.name;
        EXPECT_EQ("List p", result.segments[0]->title.toStdString()) << c.name;
    }
}

// Pending bytes count towards the capacity: 30 for the service, 100 used and 200 pending for "p"
// and 50 for "q" make 380 MB, more than the reported 250. The bar then spans 380 so that its
// segments still fit.
TEST_F(StorageSegmentsTest, UsedBeyondTheTotalBecomesTheCapacity) {
    MVStorageSegments::Inputs inputs;
    inputs.storageInfo =
        Music::StorageInfo::create(250 * MB, {service("s1", "Pay", 30 * MB), musicService("#010203")});
    inputs.playlists = {playlist("p", 300, 100), playlist("q", 0, 50)};
    inputs.isSelected = [](const std::string&) { return true; };
    const MVStorageSegments::Result result = MVStorageSegments::build(inputs);
    ASSERT_EQ(3u, result.segments.size());
    // Services come before playlists, so index 1 is "p", drawn in the color of the music entry.
    EXPECT_EQ(MVUIColors::colorRefFromHex("#010203"), result.segments[1]->color);
    EXPECT_EQ("2 Songs, 3m", result.segments[1]->detail.toStdString());
    EXPECT_EQ("1 Song, 2m", result.segments[2]->detail.toStdString());
    EXPECT_DOUBLE_EQ(static_cast<double>((30 + 100 + 200 + 50) * MB), result.capacity);

    // With a total of 2000 MB the same 380 MB fit, and the reported total is the capacity again.
    inputs.storageInfo = Music::StorageInfo::create(2000 * MB, {service("s1", "Pay", 30 * MB), musicService()});
    EXPECT_DOUBLE_EQ(static_cast<double>(2000 * MB), MVStorageSegments::build(inputs).capacity);
}

TEST_F(StorageSegmentsTest, FiguresBeyond63BitsNeitherWrapNorOverflow) {
    const uint64_t huge = uint64_t(1) << 62;
    // INT64_MAX has no exact double; the conversion rounds it up to 2^63, the value the capacity
    // is expected to stop at.
    constexpr double largest = static_cast<double>(INT64_MAX);
    MVStorageSegments::Inputs inputs;
    // Two services whose sum passes 2^63, one beyond 2^63 on its own (no true
    // figure: unknown, so no segment), and a playlist the watch lists at
    // 2^62 bytes.
    inputs.storageInfo = Music::StorageInfo::create(
        1000 * MB, {service("s1", "Pay", huge), service("s2", "Maps", huge), service("s3", "Notes", UINT64_MAX),
                    musicService()});
    // The division drops the remainder, so the helper's multiplication by MB lands just below 2^62
    // and cannot overflow.
    inputs.playlists = {playlist("p", 0, static_cast<int64_t>(huge / MB))};
    const MVStorageSegments::Result result = MVStorageSegments::build(inputs);
    ASSERT_EQ(3u, result.segments.size());
    // "Maps" in second place shows that both large services kept their segments and that "Notes"
    // is the one dropped.
    EXPECT_EQ("Maps", result.segments[1]->title.toStdString());
    EXPECT_DOUBLE_EQ(largest, result.capacity);
}

}  // namespace
