/*
 * Checks the rules behind the track list as plain functions, without building the screen: who may
 * edit, how wide the columns are, which icon and tooltip a track gets, and where a drop lands.
 * Track states are made by pairing a local playlist with a remote one and viewing both as a single
 * playlist. Where a rule depends on several inputs, a table changes them and states the expected
 * answer.
 */
#include "music/ui/base/MVTrackProblems.h"
#include "music/ui/tracks/MVTracksRules.h"

#include "settings/RegionalSettings.h"
#include "tests/music/ui/ScreenFakes.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace modeltest;
using namespace screentest;

namespace {

// Used to check that the columns add up to the full list width, with no gap left and nothing cut
// off.
int sum(const MVTracksRules::Widths& widths) {
    return std::accumulate(widths.begin(), widths.end(), 0);
}

TEST(TracksRulesTest, OnlyTheUsersOwnIdlePlaylistsBeforeAnyTransferCanBeEdited) {
    EXPECT_FALSE(MVTracksRules::isEditable(nullptr));
    EXPECT_FALSE(MVTracksRules::isEditable(view(localPlaylist({{"a", localTrack("a")}}))));
    EXPECT_FALSE(MVTracksRules::isEditable(view(nullptr, remotePlaylist({{"a", remoteTrack("a")}}))));
    // Having no tracks does not matter: an empty playlist of the user's own is editable.
    EXPECT_TRUE(MVTracksRules::isEditable(view(ownPlaylist({}))));

    // Editing needs all three at once: an editable playlist, activity 0, and a status of nothing
    // to sync or not on the watch. In each refused row just one of them is wrong.
    const struct {
        bool editable;
        int activity;
        MVPlaylistSyncStatusCode status;
        bool canEdit;
    } cases[] = {
        {true, 0, MVPlaylistSyncStatusNothingToSync, true}, {true, 0, MVPlaylistSyncStatusNotOnWatch, true},
        {true, 0, MVPlaylistSyncStatusUploading, false},    {true, 0, MVPlaylistSyncStatusSynced, false},
        {true, 1, MVPlaylistSyncStatusNotOnWatch, false},   {true, 2, MVPlaylistSyncStatusNothingToSync, false},
        {false, 0, MVPlaylistSyncStatusNotOnWatch, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.canEdit, MVTracksRules::canEdit(c.editable, c.activity, c.status))
            << c.editable << " " << c.activity << " " << c.status;
}

TEST(TracksRulesTest, ColumnWidthsFillTheList) {
    // The 575 is 650 less five 15-pixel columns. The truncated widths 215 + 142 + 142 + 40 + 34
    // make 573, and the 2 pixels left raise the title to 217.
    const MVTracksRules::Widths initial = MVTracksRules::initialWidths(650, 1.0);
    // A = 575: title 215, artist and album 142, time 40, status 34; the title
    // takes what truncation left over.
    EXPECT_EQ((MVTracksRules::Widths{15, 15, 15, 217, 142, 142, 40, 34, 15, 15}), initial);
    EXPECT_EQ(650, sum(initial));

    // Laid out again for editing, the five content columns still share 575: 215 + 142 + 142 + 39
    // leave 37 for the status.
    const MVTracksRules::Widths editing = MVTracksRules::layoutWidths(650, 1.0, true, initial);
    EXPECT_EQ((MVTracksRules::Widths{15, 15, 15, 215, 142, 142, 39, 37, 15, 15}), editing);
    EXPECT_EQ(650, sum(editing));

    // Read-only: no handle columns, a 30-pixel reserve.
    const MVTracksRules::Widths reading = MVTracksRules::layoutWidths(650, 1.0, false, initial);
    // Columns 1, 2 and 8 close up completely, and the sum below shows that the list is still
    // filled without them.
    EXPECT_EQ(0, reading[1]);
    EXPECT_EQ(0, reading[2]);
    EXPECT_EQ(0, reading[8]);
    EXPECT_EQ(15, reading[0]);
    EXPECT_EQ(650, sum(reading));
}

class TrackStatusTest : public testing::Test {
protected:
    // Tooltips follow the thread's language and the tables hold English text, so it is set before
    // each test.
    void SetUp() override { RegionalSettings::setThreadUILanguage(1033); }
};

TEST_F(TrackStatusTest, IconAndTooltipByTrackState) {
    // Local "ok" in sync; "gone" missing (code 2); "drm" protected (4); "bad"
    // unreadable (3); "new" only local; "changed" modified; "lost" interrupted
    // on the watch.
    auto local = localPlaylist({{"ok", localTrack("ok")},
                                {"gone", localTrackWithReaderError("gone", 1)},
                                {"drm", localTrackWithReaderError("drm", 3)},
                                {"bad", localTrackWithReaderError("bad", 7)},
                                {"new", localTrack("new")},
                                {"changed", localTrack("changed", 100, 1000, "K:other")},
                                {"lost", localTrack("lost")}});
    // Tracks left out here exist only locally. "changed" is on both sides but its local twin was
    // built with "K:other", and the false flag on "lost" marks a transfer that did not finish.
    auto remote = remotePlaylist(
        {{"ok", remoteTrack("ok")}, {"changed", remoteTrack("changed")}, {"lost", remoteTrack("lost", false)}});
    const auto playlist = view(local, remote);
    // The tracks are plain pointers, so the playlist is held in a local for as long as they are
    // used.
    const auto tracks = playlist->tracks();

    // "new" is listed twice because selection decides it: not selected it has no icon, selected it
    // counts as a new song. "changed" shows that icon without being selected, and the errors show
    // regardless of it.
    const struct {
        const char* key;
        bool selected;
        const char* icon;
        const char* tooltip;
    } cases[] = {
        {"ok", false, "TrackStatusSynced.png", ""},
        {"gone", false, "TrackStatusError.png", "Can’t find file. Tap gear icon then Add Folders."},
        {"drm", false, "TrackStatusError.png", "DRM-encrypted file. Can’t transfer."},
        {"bad", false, "TrackStatusError.png", "Unsupported file type."},
        {"new", false, nullptr, ""},
        {"new", true, "TrackStatusEnabled.png", "New Song"},
        {"changed", false, "TrackStatusEnabled.png", "New Song"},
        {"lost", false, "TrackStatusError.png", "Not synced. Transfer interrupted."},
    };
    for (const auto& c : cases) {
        const MVUniversalPlaylistTrack* track = nullptr;
        for (const MVUniversalPlaylistTrack* candidate : tracks) {
            if (candidate->filePath() == c.key)
                track = candidate;
        }
        // A key that matches no track stops the test here, before the null pointer would be
        // dereferenced.
        ASSERT_NE(nullptr, track) << c.key;
        const char* icon = MVTracksRules::statusIcon(*playlist, *track, c.selected);
        // A string must not be built from a null pointer, so a missing icon is compared as the
        // word "none".
        EXPECT_EQ(std::string(c.icon ? c.icon : "none"), std::string(icon ? icon : "none")) << c.key;
        EXPECT_EQ(c.tooltip, MVTracksRules::tooltipText(*playlist, *track, c.selected)) << c.key;
    }
}

TEST_F(TrackStatusTest, AnInterruptedTrackTheRunningOperationRedoesIsNoError) {
    auto local = localPlaylist({{"a", localTrack("a")}, {"b", localTrack("b")}});
    auto remote = remotePlaylist({{"a", remoteTrack("a", false)}, {"b", remoteTrack("b", false)}});
    // The operation is described by track keys, so a first view without one supplies the key of
    // "a". The second view has the same tracks and names only that key.
    const std::string keyA = view(local, remote)->tracks()[0]->key();
    const auto syncing = view(local, remote, keyA, {keyA});
    const auto tracks = syncing->tracks();
    EXPECT_TRUE(MVTracksRules::isTransferring(*syncing, *tracks[0]));
    EXPECT_EQ("", MVTrackProblems::englishErrorText(*syncing, *tracks[0]));
    // b is not part of the operation: still interrupted.
    EXPECT_EQ("Not synced. Transfer interrupted.", MVTrackProblems::englishErrorText(*syncing, *tracks[1]));
    EXPECT_FALSE(MVTracksRules::isTransferring(*syncing, *tracks[1]));
}

TEST_F(TrackStatusTest, ErrorTextsStayEnglishUnderAnotherLanguage) {
    // Replaces the English set by the fixture. The last check is what proves the point: the
    // tooltip differs under this language, while the error text does not.
    RegionalSettings::setThreadUILanguage(1031);
    const auto playlist = view(localPlaylist({{"gone", localTrackWithReaderError("gone", 1)}}));
    const MVUniversalPlaylistTrack& track = *playlist->tracks()[0];
    EXPECT_EQ("Can’t find file. Tap gear icon then Add Folders.", MVTrackProblems::englishErrorText(*playlist, track));
    EXPECT_NE(MVTrackProblems::englishErrorText(*playlist, track), MVTracksRules::tooltipText(*playlist, track, false));
}

TEST(TracksRulesTest, DropIndexAndDropRules) {
    // The row covers y 90 to 119 with its middle at 105. A drop at 105 still goes before row 3,
    // one at 106 goes after it, and with no row under the mouse the answer is -1.
    const QRect row3(0, 90, 600, 30);
    EXPECT_EQ(3, MVTracksRules::dropIndex(3, row3, QPoint(10, 95)));
    EXPECT_EQ(3, MVTracksRules::dropIndex(3, row3, QPoint(10, 105)));
    EXPECT_EQ(4, MVTracksRules::dropIndex(3, row3, QPoint(10, 106)));
    EXPECT_EQ(-1, MVTracksRules::dropIndex(-1, QRect(), QPoint(10, 400)));

    // Walks through the status codes in order. Those from uploading to queued for removal are
    // closed to drops, and a playlist that is not editable refuses them whatever its status.
    for (int code = MVPlaylistSyncStatusNothingToSync; code <= MVPlaylistSyncStatusIncomplete; ++code) {
        const auto status = static_cast<MVPlaylistSyncStatusCode>(code);
        const bool open = status < MVPlaylistSyncStatusUploading || status > MVPlaylistSyncStatusQueuedForRemoval;
        EXPECT_EQ(open, MVTracksRules::acceptsDrop(true, status)) << status;
        EXPECT_FALSE(MVTracksRules::acceptsDrop(false, status)) << status;
        EXPECT_EQ(open, MVTracksRules::addButtonEnabled(true, status)) << status;
    }
    EXPECT_FALSE(MVTracksRules::addButtonEnabled(false, MVPlaylistSyncStatusNotOnWatch));
    // The spare space is halved: 40 + (20 - 10) / 2 = 45 across and (30 - 10) / 2 = 10 down.
    EXPECT_EQ(QRect(45, 10, 10, 10), MVTracksRules::centredSquare(QRect(40, 0, 20, 30), 10));
}

}  // namespace
