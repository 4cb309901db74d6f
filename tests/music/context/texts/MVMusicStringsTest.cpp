/*
 * Checks the texts that MVMusicStrings gives for durations, song counts, transfer problems, notes
 * and folders that could not be read. Most tests run a table of inputs and expected texts through
 * one or two of its functions; those about playlists first wrap built model data with view(). The
 * texts depend on the UI language of the calling thread, so the fixture sets it around each test,
 * and a test that needs another language sets it before it asks for a text.
 */
#include "music/context/texts/MVMusicStrings.h"

#include "music/library/MVUniversalPlaylist.h"
#include "settings/RegionalSettings.h"
#include "tests/support/ModelBuilders.h"

#include <gtest/gtest.h>

#include <set>

using namespace modeltest;

namespace {

class MVMusicStringsTest : public testing::Test {
protected:
    // Most expectations are English texts, which language 1033 selects, so it has to be in force
    // before a test body runs.
    void SetUp() override { RegionalSettings::setThreadUILanguage(1033); }
    // The language belongs to the thread and outlives the fixture. Without this reset, a test that
    // ends in another language would pass it on to tests outside this fixture that run on the same
    // thread.
    void TearDown() override { RegionalSettings::setThreadUILanguage(1033); }
};

// Merges the two copies of a playlist into the view the string functions take. Either side may be
// null, which stands for a playlist that exists only on the other one.
std::shared_ptr<MVUniversalPlaylist> view(const std::shared_ptr<const Music::LocalPlaylist>& local,
                                          const std::shared_ptr<const Music::RemotePlaylist>& remote = nullptr,
                                          bool syncing = false) {
    std::shared_ptr<MVUniversalPlaylistSyncOperation> operation;
    // A running sync is expressed by an operation being there at all; otherwise the view gets a
    // null one.
    if (syncing)
        operation = MVUniversalPlaylistSyncOperation::create(MVUniversalPlaylistSyncOperation::Upload, {}, {});
    return MVUniversalPlaylist::create(false, Music::MergedPlaylist::create(local, remote), operation);
}

// Whole minutes round to the nearest, with half a minute going up: 3570 s is 59.5 min, so 60,
// shown as "1h 0m", while 89 s stays at "1m". Without wholeMinutes the seconds are exact and
// minutes never turn into hours, as 4503 s gives "75m 3s". The largest uint32_t guards the
// rounding: adding 30 to it in 32 bits would wrap to 29 and show "0m", where 71582788 min, or
// "1193046h 28m", is right.
TEST_F(MVMusicStringsTest, FormatDuration) {
    struct Case {
        uint32_t seconds;
        bool wholeMinutes;
        const char* text;
    } cases[] = {
        {3689, true, "1h 1m"}, {3570, true, "1h 0m"}, {89, true, "1m"},     {90, true, "2m"},
        {0, true, "0m"},       {29, true, "0m"},      {30, true, "1m"},     {3700, true, "1h 2m"},
        {3929, true, "1h 5m"}, {125, false, "2m 5s"}, {4503, false, "75m 3s"}, {0, false, "0m 0s"},
        {4294967295u, true, "1193046h 28m"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, MVMusicStrings::formatDuration(c.seconds, c.wholeMinutes)) << c.seconds;
}

TEST_F(MVMusicStringsTest, SongCountDurationAndSummary) {
    // No playlist gives an empty text, unlike an empty playlist below, which is counted as "0
    // Songs, 0m".
    EXPECT_EQ("", MVMusicStrings::songCount(nullptr));
    EXPECT_EQ("", MVMusicStrings::playlistDuration(nullptr));

    EXPECT_EQ("0 Songs, 0m", MVMusicStrings::playlistSummary(view(localPlaylist({}))));
    // 29 and 30 seconds lie on either side of the rounding limit, and a count of one takes the
    // singular.
    EXPECT_EQ("1 Song, 0m", MVMusicStrings::playlistSummary(view(localPlaylist({{"a", localTrack("a", 29)}}))));
    EXPECT_EQ("1 Song, 1m", MVMusicStrings::playlistSummary(view(localPlaylist({{"a", localTrack("a", 30)}}))));
    // Eleven tracks of 300 s and one of 400 s make 3700 s, or 61.67 min, which rounds to 62 and
    // reads "1h 2m".
    auto twelve = view(localPlaylist({{"1", localTrack("1", 300)}, {"2", localTrack("2", 300)},
                                      {"3", localTrack("3", 300)}, {"4", localTrack("4", 300)},
                                      {"5", localTrack("5", 300)}, {"6", localTrack("6", 300)},
                                      {"7", localTrack("7", 300)}, {"8", localTrack("8", 300)},
                                      {"9", localTrack("9", 300)}, {"10", localTrack("10", 300)},
                                      {"11", localTrack("11", 300)}, {"12", localTrack("12", 400)}}));
    EXPECT_EQ("12 Songs", MVMusicStrings::songCount(twelve));
    EXPECT_EQ("1h 2m", MVMusicStrings::playlistDuration(twelve));

    // A playlist only on the watch takes the watch copy's duration.
    auto remoteOnly = view(nullptr, remotePlaylist({{"a", remoteTrack("a", true, 10, "", 3700)}}));
    EXPECT_EQ("1 Song, 1h 2m", MVMusicStrings::playlistSummary(remoteOnly));
}

// The count joins tracks missing on the watch with those that have a local problem. It needs a
// watch copy, or a playlist marked as unreceived, and stays empty while a sync runs, since the
// result is still open then.
TEST_F(MVMusicStringsTest, SongsNotTransferred) {
    auto missingOnWatch = remotePlaylist({{"a", remoteTrack("a", false)}, {"b", remoteTrack("b")}});
    auto bothMissing = remotePlaylist({{"a", remoteTrack("a", false)}, {"b", remoteTrack("b", false)}});
    auto local = localPlaylist({{"a", localTrack("a")}, {"b", localTrack("b")}});
    // Track b has a reader error here. Paired with a watch copy that holds just a, it gives a
    // count of one; with no watch copy it gives no text.
    auto localWithGoneFile = localPlaylist({{"a", localTrack("a")}, {"b", localTrackWithReaderError("b", 1)}});

    struct Case {
        const char* name;
        std::shared_ptr<MVUniversalPlaylist> playlist;
        const char* text;
    } cases[] = {
        {"no playlist", nullptr, ""},
        {"no watch copy", view(localWithGoneFile), ""},
        {"in sync", view(local, remotePlaylist({{"a", remoteTrack("a")}, {"b", remoteTrack("b")}})), ""},
        {"one missing on the watch", view(local, missingOnWatch), "1 Song Not Transferred"},
        {"two missing on the watch", view(local, bothMissing), "2 Songs Not Transferred"},
        {"a local problem", view(localWithGoneFile, remotePlaylist({{"a", remoteTrack("a")}})),
         "1 Song Not Transferred"},
        {"while a sync runs", view(local, bothMissing, true), ""},
        {"watch only", view(nullptr, bothMissing), "2 Songs Not Transferred"},
        // The watch kept nothing of a playlist a sync sent: the tone it could
        // send and the one it could not read.
        {"sent in vain",
         MVUniversalPlaylist::create(false, Music::MergedPlaylist::createUnreceived(localWithGoneFile), nullptr),
         "2 Songs Not Transferred"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, MVMusicStrings::songsNotTransferred(c.playlist)) << c.name;
}

TEST_F(MVMusicStringsTest, TrackProblemsAndNotes) {
    // Code 0 means no problem. A code without a text of its own, such as -7, falls back to the
    // unsupported file type message instead of showing nothing.
    struct Case {
        int code;
        const char* text;
    } fileCases[] = {
        {0, ""},
        {1, "Unsupported file type."},
        {2, "Can’t find file. Tap gear icon then Add Folders."},
        {3, "Unsupported file type."},
        {4, "DRM-encrypted file. Can’t transfer."},
        {-7, "Unsupported file type."},
    };
    for (const Case& c : fileCases) {
        EXPECT_EQ(c.text, MVMusicStrings::trackFileProblem(c.code)) << c.code;
        // With the thread set to English, the localized and the English variant have to agree for
        // each code.
        EXPECT_EQ(c.text, MVMusicStrings::englishTrackFileProblem(c.code)) << c.code;
    }
    EXPECT_EQ("", MVMusicStrings::trackTransferProblem(false));
    EXPECT_EQ("Not synced. Transfer interrupted.", MVMusicStrings::trackTransferProblem(true));

    // Unlike the file problems, an unknown note code such as 4 gives an empty text.
    Case noteCases[] = {{0, ""},
                        {1, "Not found on this computer"},
                        {2, "Updated"},
                        {3, "Not enough space"},
                        {4, ""}};
    for (const Case& c : noteCases)
        EXPECT_EQ(c.text, MVMusicStrings::playlistNote(c.code)) << c.code;
}

// A row that waits for a folder on the watch that could not be read names
// the folder and why, and an untick of it reads otherwise than a row that
// merely waits.
TEST_F(MVMusicStringsTest, UnreadFolderNotesNameTheFolderAndWhy) {
    // The note picks the opening words and the reason the rest. An unknown reason such as 9 reads
    // like reason 0, and a note other than 1 or 2 gives no text, whatever the reason.
    struct Case {
        int note;
        int reason;
        const char* text;
    } cases[] = {
        {1, 1, "Waiting: the watch refused to list /personal/f3"},
        {1, 2, "Waiting: this version cannot read /personal/f3"},
        {1, 0, "Waiting: could not reach /personal/f3"},
        {2, 1, "Removal waits: the watch refused to list /personal/f3"},
        {2, 0, "Removal waits: could not reach /personal/f3"},
        {2, 3, "Removal waits: unconfirmed removal of /personal/f3"},
        {2, 9, "Removal waits: could not reach /personal/f3"},
        {0, 1, ""},
        {3, 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, MVMusicStrings::unreadFolderNote(c.note, c.reason, "/personal/f3"))
            << c.note << " " << c.reason;
    // The tables of other languages do not hold these texts yet.
    RegionalSettings::setThreadUILanguage(1031);
    // The reason comes back alone here, without the opening words that unreadFolderNote puts
    // before it.
    EXPECT_EQ("the watch refused to list /personal/f3", MVMusicStrings::unreadFolderReason(1, "/personal/f3"));
}

TEST_F(MVMusicStringsTest, UiLanguageAndTheEnglishVariants) {
    RegionalSettings::setThreadUILanguage(1031);
    EXPECT_EQ("Datei nicht gefunden. Tippe auf das Zahnradsymbol und dann auf „Ordner hinzufügen“.",
              MVMusicStrings::trackFileProblem(2));
    // The English variants ignore the thread's language, so they still give English while
    // trackFileProblem(2) gives German.
    EXPECT_EQ("Can’t find file. Tap gear icon then Add Folders.", MVMusicStrings::englishTrackFileProblem(2));
    EXPECT_EQ("Not synced. Transfer interrupted.", MVMusicStrings::englishTrackTransferProblem(true));
    EXPECT_EQ("Nicht synchronisiert. Übertragung unterbrochen.", MVMusicStrings::trackTransferProblem(true));
    EXPECT_EQ("0 Titel, 0m", MVMusicStrings::playlistSummary(view(localPlaylist({}))));

    // A language without a table speaks English.
    RegionalSettings::setThreadUILanguage(1043);
    EXPECT_EQ("Updated", MVMusicStrings::playlistNote(2));
}

TEST_F(MVMusicStringsTest, EveryLanguageHasTheCountTextsWithTheirPlaceholder) {
    // Each language is set before the playlist is built and its texts are read, and TearDown
    // brings English back after the last one.
    for (uint16_t language : {1028, 1031, 1033, 1036, 1040, 1041, 1042, 2052, 3082}) {
        RegionalSettings::setThreadUILanguage(language);
        // All three tracks are missing on the watch, so both texts must carry the same digit 3.
        auto three = view(localPlaylist({{"a", localTrack("a")}, {"b", localTrack("b")}, {"c", localTrack("c")}}),
                          remotePlaylist({{"a", remoteTrack("a", false)}, {"b", remoteTrack("b", false)},
                                          {"c", remoteTrack("c", false)}}));
        EXPECT_NE(std::string::npos, MVMusicStrings::songCount(three).find('3')) << language;
        EXPECT_NE(std::string::npos, MVMusicStrings::songsNotTransferred(three).find('3')) << language;
        // A percent sign left in the text would mean that the placeholder was not filled in.
        EXPECT_EQ(std::string::npos, MVMusicStrings::songsNotTransferred(three).find('%')) << language;
    }
}

TEST_F(MVMusicStringsTest, LoadEnglishStringLeavesTheTargetAloneWhenMissing) {
    // The failing load comes first, while the old value is still there to show that it was not
    // cleared.
    std::string target = "kept";
    EXPECT_FALSE(MVMusicStrings::loadEnglishString(59999, target));
    EXPECT_EQ("kept", target);
    EXPECT_TRUE(MVMusicStrings::loadEnglishString(154, target));
    EXPECT_EQ("Updated", target);
}

}  // namespace
