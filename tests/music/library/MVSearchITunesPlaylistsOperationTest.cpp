/*
 * Runs the iTunes playlist search against small library exports written to disk and checks what it
 * reports. The helpers build the XML from the inside out: items go into a playlist, tracks into
 * the table, and writeITunesLibrary puts the result under the My Music folder, which has to happen
 * before the search executes. searchtest::run then drives an operation and collects its callback
 * calls, its completion and its playlists. The cases cover the mapping of fields and identities,
 * the memory held by large exports, ids of unusual length, absent or cut exports and a cancel from
 * within the callback.
 */
#include "music/library/MVSearchITunesPlaylistsOperation.h"

#include "ITunesEntryBytes.h"
#include "SearchRun.h"
#include "music/audio/TrackReaderProvider.h"
#include "music/library/LocalPlaylistLoader.h"
#include "settings/MVMusicSettings.h"
#include "tests/support/TestSupport.h"
#include "toolkit/MVMusicUtils.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The arguments go in unescaped, so an ampersand or angle bracket in one would break the XML. The
// persistent id is T plus the id, which keeps it distinct from the number that playlist items use:
// item("1") names the track that is reported as T1. The time is in milliseconds, and an empty name
// gives "Song 1" for id 1.
std::string iTunesTrack(const std::string& id, const std::string& location, const std::string& time,
                        const std::string& name = std::string()) {
    return "<key>" + id + "</key><dict><key>Persistent ID</key><string>T" + id +
           "</string><key>Name</key><string>" + (name.empty() ? "Song " + id : name) +
           "</string><key>Artist</key><string>Artist</string><key>Album</key><string>Album</string>"
           "<key>Track Type</key><string>File</string><key>Location</key><string>" + location +
           "</string><key>Total Time</key><integer>" + time + "</integer></dict>";
}

// The persistent id is the one that ends up in the reported identity, so two playlists given the
// same one share an identity even when their numeric ids differ.
std::string iTunesPlaylist(const std::string& id, const std::string& persistentId, const std::string& name,
                     const std::string& items) {
    return "<dict><key>Name</key><string>" + name + "</string><key>Playlist ID</key><integer>" + id +
           "</integer><key>Playlist Persistent ID</key><string>" + persistentId +
           "</string><key>Playlist Items</key><array>" + items + "</array></dict>";
}

// Refers to a track by its key in the Tracks table, not by its persistent id.
std::string item(const std::string& id) {
    return "<dict><key>Track ID</key><integer>" + id + "</integer></dict>";
}

// Writes the export and its database file into the My Music folder.
void writeITunesLibrary(const std::string& xml) {
    // The search is created without a path, so the export has to lie where the settings point.
    const std::string folder = MVMusicSettings::instance().myMusicFolder() + "/iTunes";
    testsupport::writeFile(folder + "/iTunes Music Library.xml", xml);
    testsupport::writeFile(folder + "/iTunes Library.itl", "db");
}

// Track 1 is a local file and track 2 lies on another host. Playlist 2 names track 404, which the
// table lacks, so it ends up without tracks and is not reported. Playlists 1 and 3 share the
// persistent id PA, so they are two reports under one identity.
const std::string kLibrary =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>Tracks</key><dict>" +
    iTunesTrack("1", "file:///music/a%20b.mp3", "1999") + iTunesTrack("2", "file://otherhost/share/c.mp3", "999") +
    "</dict><key>Playlists</key><array>" + iTunesPlaylist("1", "PA", "Mix", item("1") + item("2")) +
    iTunesPlaylist("2", "PE", "Empty", item("404")) + iTunesPlaylist("3", "PA", "Mix again", item("2")) +
    "</array></dict></plist>";

TEST(MVSearchITunesPlaylistsOperation, ReportsEachPlaylistWithTracksAloneAndInTableOrder) {
    // Identities start with the machine id, and a playlist without a device part is not accepted,
    // so an empty id would leave nothing to compare.
    ASSERT_FALSE(MVMusicUtils::machineId().empty());
    writeITunesLibrary(kLibrary);

    const auto operation = MVSearchITunesPlaylistsOperation::create();
    EXPECT_EQ(operation->sourceType(), 2);
    const searchtest::Run run = searchtest::run(operation);

    EXPECT_TRUE(run.completed);
    ASSERT_EQ(run.calls.size(), 2u);
    for (const auto& call : run.calls)
        EXPECT_EQ(call.size(), 1u);
    const auto playlists = run.playlists();
    // The part after the last colon is the location, which stays empty because an iTunes playlist
    // is identified by its id.
    const std::string identity = MVMusicUtils::machineId() + ":PA:";
    EXPECT_EQ(playlists[0].description.identity.text, identity);
    EXPECT_EQ(playlists[0].description.name, "Mix");
    EXPECT_EQ(playlists[0].description.sourceType, 2);
    EXPECT_EQ(playlists[0].description.creationTime, -1);
    EXPECT_EQ(playlists[1].description.name, "Mix again");
    // Two playlists were delivered, but the set keeps their shared identity once.
    EXPECT_EQ(operation->foundIdentities(), std::set<std::string>{identity});

    const auto& tracks = playlists[0].tracks;
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].sourceId, "T1");
    // The %20 of the URL is decoded to a space.
    EXPECT_EQ(tracks[0].path, "/music/a b.mp3");
    EXPECT_EQ(tracks[0].metadata.title, "Song 1");
    EXPECT_EQ(tracks[0].metadata.artist, "Artist");
    EXPECT_EQ(tracks[0].metadata.album, "Album");
    // 1999 milliseconds are cut down to whole seconds, not rounded up to 2; in the same way the
    // 999 of the second track gives 0.
    EXPECT_EQ(tracks[0].metadata.duration, 1);
    // A location on another host gives no local path, but the entry keeps its place in the list.
    EXPECT_EQ(tracks[1].path, "");
    EXPECT_EQ(tracks[1].metadata.duration, 0);
}

// An export can name one track with a long name and location in thousands
// of entries: the reported entries share the track's texts instead of
// holding a copy each.
TEST(MVSearchITunesPlaylistsOperation, EntriesNamingOneTrackShareItsTexts) {
    // The title alone takes 65536 bytes, so a copy in each of the 1000 entries would need about 65
    // million.
    const std::string name(64 * 1024, 'n');
    const std::string location = "file:///music/" + std::string(16 * 1024, 'l') + ".mp3";
    std::string items;
    for (int i = 0; i < 1000; ++i)
        items += item("1");
    const std::string xml = "<plist version=\"1.0\"><dict><key>Tracks</key><dict>" +
                            iTunesTrack("1", location, "1000", name) + "</dict><key>Playlists</key><array>" +
                            iTunesPlaylist("1", "PA", "Mix", items) + "</array></dict></plist>";
    writeITunesLibrary(xml);

    const searchtest::Run run = searchtest::run(MVSearchITunesPlaylistsOperation::create());
    const auto playlists = run.playlists();
    ASSERT_EQ(playlists.size(), 1u);
    const auto& tracks = playlists[0].tracks;
    ASSERT_EQ(tracks.size(), 1000u);
    // The last entry still has the whole title, so the saving can't come from cutting or dropping
    // the text.
    EXPECT_EQ(tracks.back().metadata.title, name);
    // Each text's bytes count once, however many entries hold them.
    std::set<const char*> seen;
    size_t held = 0;
    // Texts are told apart by the address of their characters, not by content, so two equal copies
    // at different addresses count twice. The addresses stay distinct because playlists keeps all
    // entries alive through the loop.
    const auto hold = [&](const std::string& text) {
        if (seen.insert(text.data()).second)
            held += text.size();
    };
    for (const Music::LocalTrackInfo& entry : tracks) {
        hold(entry.metadata.title);
        hold(entry.metadata.artist);
        hold(entry.metadata.album);
        hold(entry.path);
        hold(entry.sourceId);
    }
    // The file is about 134 thousand bytes: 65536 for the name, some 16400 for the location and 52
    // for each of the 1000 items. One set of the long texts comes to about 82 thousand, while a
    // single second copy of the title would already go past the file's size.
    EXPECT_LT(held, xml.size());
}

// Reads no file: every track loads with the stub reader.
class NoFileReaders : public Music::TrackReaderProvider {
public:
    bool canRead(const std::string&) override { return false; }
    std::shared_ptr<Music::TrackReader> createReader(const std::string&) override { return nullptr; }
};

// A damaged export can give a track an id of any length and name it in
// thousands of entries, and the id goes into each entry, its loaded track
// and its item's id. An id longer than a library writes is no id: its track
// is left out, as one without an id is, so that what the entries hold,
// found and loaded, stays in proportion to the file.
TEST(MVSearchITunesPlaylistsOperation, ATrackWhoseIdIsNoRealIdIsLeftOutAsOneWithoutAnId) {
    // The pair of 64 and 65 letters pins the limit from both sides: 64 is the longest id accepted.
    const struct {
        std::string id;
        bool offered;
    } tracks[] = {
        {"T1", true},
        {"", false},
        {std::string(64, 'A'), true},
        {std::string(65, 'A'), false},
        {std::string(64 * 1024, 'A'), false},
    };
    std::string table;
    std::string items;
    std::vector<std::string> offered;
    for (size_t i = 0; i < std::size(tracks); ++i) {
        const std::string number = std::to_string(i + 1);
        table += "<key>" + number + "</key><dict><key>Persistent ID</key><string>" + tracks[i].id +
                 "</string><key>Track Type</key><string>File</string><key>Location</key><string>file:///music/" +
                 number + ".mp3</string></dict>";
        // Entries are grouped by track, the same order in which offered is filled, so the two
        // lists can be compared as they are: 1000 times T1, then 1000 times the id of 64 letters.
        for (int entry = 0; entry < 1000; ++entry)
            items += item(number);
        if (tracks[i].offered)
            offered.insert(offered.end(), 1000, tracks[i].id);
    }
    const std::string xml = "<plist version=\"1.0\"><dict><key>Tracks</key><dict>" + table +
                            "</dict><key>Playlists</key><array>" + iTunesPlaylist("1", "PA", "Mix", items) +
                            "</array></dict></plist>";
    writeITunesLibrary(xml);

    const searchtest::Run run = searchtest::run(MVSearchITunesPlaylistsOperation::create());
    const auto playlists = run.playlists();
    ASSERT_EQ(playlists.size(), 1u);
    std::vector<std::string> ids;
    for (const Music::LocalTrackInfo& entry : playlists[0].tracks)
        ids.push_back(entry.sourceId);
    // A wrongly kept id of 65 letters would add just 65000 bytes for each copy per entry, little
    // against the limits below, so this comparison is what catches it.
    EXPECT_EQ(ids, offered);

    itunestest::EntryBytes found;
    found.add(playlists[0]);
    // The file is about 327 thousand bytes, which puts the limit near 1.3 million; the id of 64
    // KiB copied into 1000 entries would take some 65 million.
    EXPECT_LT(found.bytes(), 4 * xml.size());
    const Music::LocalPlaylistLoader loader(nullptr, std::make_shared<NoFileReaders>());
    // Both ways of loading go through the same checks. The braced list holds its own copies of the
    // two results, so each loaded playlist lives until the loop ends.
    for (const auto& loaded : {loader.quickLoad(playlists[0]).playlist, loader.load(nullptr, playlists[0], {})}) {
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->items.size(), offered.size());
        itunestest::EntryBytes held;
        held.add(*loaded);
        EXPECT_LT(held.bytes(), 8 * xml.size());
    }
}

// The playlist's id goes into its identity, which every upload of its files
// notes: an id longer than a library writes is no id, and its playlist is
// left out as one without an id is.
TEST(MVSearchITunesPlaylistsOperation, APlaylistWhoseIdIsNoRealIdIsLeftOutAsOneWithoutAnId) {
    // Only the case with 64 letters is offered, so the expected names come down to "Mix 1". The
    // index in the name shows which case slipped through when the comparison fails.
    const struct {
        std::string id;
        bool offered;
    } cases[] = {
        {"", false},
        {std::string(64, 'P'), true},
        {std::string(65, 'P'), false},
        {std::string(400 * 1000, 'P'), false},
    };
    std::string playlists;
    std::vector<std::string> offered;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = "Mix " + std::to_string(i);
        // Each playlist names the same valid track, so one that is left out can be missing because
        // of its id alone and not for want of tracks.
        playlists += iTunesPlaylist(std::to_string(i + 1), cases[i].id, name, item("1"));
        if (cases[i].offered)
            offered.push_back(name);
    }
    writeITunesLibrary("<plist version=\"1.0\"><dict><key>Tracks</key><dict>" +
                       iTunesTrack("1", "file:///music/a.mp3", "1000") + "</dict><key>Playlists</key><array>" +
                       playlists + "</array></dict></plist>");

    std::vector<std::string> names;
    for (const Music::LocalPlaylistInfo& playlist : searchtest::run(MVSearchITunesPlaylistsOperation::create()).playlists())
        names.push_back(playlist.description.name);
    EXPECT_EQ(names, offered);
}

TEST(MVSearchITunesPlaylistsOperation, MissingOrBrokenLibraryCompletesWithoutPlaylists) {
    // This run has to come before the export is written, as it needs the folder without one.
    const auto missing = MVSearchITunesPlaylistsOperation::create();
    const searchtest::Run none = searchtest::run(missing);
    EXPECT_TRUE(none.completed);
    EXPECT_TRUE(none.calls.empty());

    // Half of the text ends before the first playlist is complete and leaves the elements around
    // it open, so there is no whole playlist to report.
    writeITunesLibrary(kLibrary.substr(0, kLibrary.size() / 2));
    const auto broken = MVSearchITunesPlaylistsOperation::create();
    const searchtest::Run nothing = searchtest::run(broken);
    EXPECT_TRUE(nothing.completed);
    EXPECT_TRUE(nothing.calls.empty());
    EXPECT_TRUE(broken->foundIdentities().empty());
}

TEST(MVSearchITunesPlaylistsOperation, CancelStopsDeliveryAndTheCompletion) {
    writeITunesLibrary(kLibrary);
    const auto operation = MVSearchITunesPlaylistsOperation::create();
    int calls = 0;
    bool completed = false;
    // Left alone, this library gives two calls. Cancelling from inside the first one, in the
    // middle of the search, must hold back the second call as well as the completion.
    operation->setPlaylistsFoundCallback(
        [&](const std::shared_ptr<Operation>& self, const std::vector<Music::LocalPlaylistInfo>&) {
            ++calls;
            self->cancel();
        });
    operation->setCompletion([&](const std::shared_ptr<Operation>&) { completed = true; });
    // The search has ended when execute() returns, which is why the two locals captured by
    // reference can be checked right away.
    operation->execute();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(completed);
}

}  // namespace
