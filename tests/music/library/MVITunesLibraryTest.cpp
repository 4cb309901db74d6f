#include "music/library/MVITunesLibrary.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string track(const std::string& id, const std::string& body) {
    return "<key>" + id + "</key><dict><key>Track ID</key><integer>" + id + "</integer>" + body +
           "</dict>\n";
}

std::string fileTrack(const std::string& id, const std::string& extra = std::string()) {
    return track(id, "<key>Persistent ID</key><string>T" + id +
                         "</string><key>Track Type</key><string>File</string>"
                         "<key>Location</key><string>file:///music/" + id + ".mp3</string>" + extra);
}

std::string playlist(const std::string& id, const std::string& body, const std::vector<std::string>& items) {
    std::string text = "<dict><key>Playlist ID</key><integer>" + id + "</integer>" + body;
    if (!items.empty()) {
        text += "<key>Playlist Items</key><array>";
        for (const std::string& item : items)
            text += "<dict><key>Track ID</key><integer>" + item + "</integer></dict>";
        text += "</array>";
    }
    return text + "</dict>\n";
}

std::string persistent(const std::string& id, const std::string& name) {
    return "<key>Playlist Persistent ID</key><string>" + id + "</string><key>Name</key><string>" + name +
           "</string>";
}

std::string plist(const std::string& tracks, const std::string& playlists) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>Major Version</key><integer>1</integer>"
           "<key>Tracks</key><dict>\n" + tracks + "</dict>"
           "<key>Playlists</key><array>\n" + playlists + "</array></dict></plist>\n";
}

std::string writeLibrary(const std::string& xml) {
    const std::string path = testsupport::rootPath("lib/iTunes Music Library.xml");
    testsupport::writeFile(path, xml);
    return path;
}

std::vector<std::string> namesOf(const std::vector<std::unique_ptr<MVITunesPlaylist>>& list) {
    std::vector<std::string> names;
    for (const auto& entry : list)
        names.push_back(entry->name());
    return names;
}

TEST(MVITunesLibrary, OffersUserPlaylistsWithTheirFileTracksInItemOrder) {
    const std::string tracks =
        fileTrack("1", "<key>Name</key><string>One &amp; Only</string><key>Artist</key><string>A</string>"
                       "<key>Album</key><string>B</string><key>Total Time</key><integer>215000</integer>") +
        fileTrack("2") +
        track("3", "<key>Persistent ID</key><string>T3</string><key>Track Type</key><string>URL</string>"
                   "<key>Location</key><string>http://radio/stream</string>") +
        fileTrack("4", "<key>Has Video</key><true/>") + fileTrack("5", "<key>Movie</key><true/>") +
        track("6", "<key>Persistent ID</key><string>T6</string><key>Track Type</key><string>file</string>"
                   "<key>Location</key><string></string>") +
        track("7", "<key>Persistent ID</key><string>T7</string><key>Track Type</key><string>file</string>"
                   "<key>Location</key><string>file:///C:/Music/a%20b.mp3</string>");
    const std::string playlists =
        playlist("9", persistent("P9", "Nine"), {"2", "1", "404", "7", "1"}) +
        playlist("10", persistent("P10", "Ten"), {"3", "4", "5", "6"}) +
        playlist("11", persistent("PM", "Library") + "<key>Master</key><true/>", {"1"}) +
        playlist("12", persistent("PV", "Hidden") + "<key>Visible</key><false/>", {"1"}) +
        playlist("13", persistent("PF", "Folder") + "<key>Folder</key><true/>", {"1"}) +
        playlist("14", persistent("PK", "Purchased") + "<key>Distinguished Kind</key><integer>205</integer>", {"1"}) +
        playlist("15", persistent("PK4", "Music") + "<key>Distinguished Kind</key><integer>4</integer>", {"1"}) +
        playlist("16", persistent("PK6", "Voice") + "<key>Distinguished Kind</key><integer>206</integer>", {}) +
        playlist("17", "<key>Name</key><string>No id</string>", {"1"}) +
        playlist("18", "<key>Playlist Persistent ID</key><string>PN</string>", {"2"});

    MVITunesLibrary library;
    ASSERT_TRUE(library.load(writeLibrary(plist(tracks, playlists))));
    EXPECT_EQ(library.tracks.size(), 7u);
    EXPECT_EQ(library.playlists.size(), 10u);

    const auto list = library.playlistList();
    // Ordered by the id text: "10" comes before "9".
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"Ten", "Voice", "", "Nine"}));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0]->persistentId, "P10");
    EXPECT_TRUE(list[0]->tracks().empty());
    EXPECT_EQ(list[2]->persistentId, "PN");

    const auto nine = list[3]->tracks();
    std::vector<std::string> ids;
    for (const auto& entry : nine)
        ids.push_back(entry->persistentId);
    EXPECT_EQ(ids, (std::vector<std::string>{"T2", "T1", "T7", "T1"}));
    EXPECT_NE(nine[1], nine[3]);
    EXPECT_EQ(nine[1]->name(), "One & Only");
    EXPECT_EQ(nine[1]->artist(), "A");
    EXPECT_EQ(nine[1]->album(), "B");
    EXPECT_EQ(nine[1]->totalTime, 215000);
    EXPECT_EQ(nine[0]->totalTime, 0);
    EXPECT_EQ(nine[0]->name(), "");
    EXPECT_EQ(nine[2]->location(), "file:///C:/Music/a%20b.mp3");
}

TEST(MVITunesLibrary, UnreadableOrMalformedFileFailsAndKeepsTheTables) {
    MVITunesLibrary library;
    ASSERT_TRUE(library.load(writeLibrary(plist(fileTrack("1"), playlist("1", persistent("P", "L"), {"1"})))));

    const std::string broken = testsupport::rootPath("broken.xml");
    testsupport::writeFile(broken, "<plist><dict><key>Tracks</key><dict>");
    EXPECT_FALSE(library.load(broken));
    EXPECT_FALSE(library.load(testsupport::rootPath("missing.xml")));
    EXPECT_FALSE(library.load(testsupport::root()));
    EXPECT_EQ(library.tracks.size(), 1u);
    EXPECT_EQ(library.playlists.size(), 1u);
    EXPECT_EQ(library.playlistList().size(), 1u);
}

TEST(MVITunesLibrary, MissingSectionsOrWrongShapesGiveEmptyTables) {
    const std::vector<std::string> documents = {
        "<plist><dict><key>Major Version</key><integer>1</integer></dict></plist>",
        "<plist><dict><key>Tracks</key><array/><key>Playlists</key><dict/></dict></plist>",
        "<plist><dict><key>Tracks</key><dict><key>1</key></dict><key>Playlists</key></dict></plist>",
        "<plist><dict><key>Tracks</key><dict><integer>1</integer><dict><key>Persistent ID</key>"
        "<string>T</string></dict></dict><key>Playlists</key><array><dict><key>Playlist ID</key>"
        "<string>1</string></dict></array></dict></plist>",
    };
    for (const std::string& document : documents) {
        MVITunesLibrary library;
        ASSERT_TRUE(library.load(writeLibrary(document))) << document;
        EXPECT_TRUE(library.playlists.empty()) << document;
        EXPECT_TRUE(library.playlistList().empty()) << document;
        for (const auto& entry : library.tracks)
            EXPECT_TRUE(entry.second.empty()) << document;
    }
}

TEST(MVITunesLibrary, NamesThatSpellSectionKeysDoNotHideTheSections) {
    const std::string tracks = track("1", "<key>Persistent ID</key><string>T1</string><key>Name</key>"
                                          "<string>Playlists</string><key>Album</key><string>Tracks</string>"
                                          "<key>Track Type</key><string>File</string><key>Location</key>"
                                          "<string>file:///m/1.mp3</string>") +
                             // A track field spelled like the section, with a value of the section's shape.
                             track("2", "<key>Playlists</key><array><dict/></array>");
    const std::string playlists =
        playlist("7", "<key>Name</key><string>Playlist ID</string><key>Playlist Persistent ID</key>"
                      "<string>P7</string>",
                 {"1"});
    MVITunesLibrary library;
    ASSERT_TRUE(library.load(writeLibrary(plist(tracks, playlists))));
    EXPECT_EQ(library.tracks.size(), 2u);
    const auto list = library.playlistList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->persistentId, "P7");
    ASSERT_EQ(list[0]->tracks().size(), 1u);
    EXPECT_EQ(list[0]->tracks()[0]->album(), "Tracks");
}

TEST(MVITunesLibrary, RepeatedPlaylistIdKeepsTheLaterPlaylistWithOnlyItsItems) {
    const std::string playlists = playlist("5", persistent("PA", "First"), {"1"}) +
                                  playlist("5", persistent("PB", "Second"), {"2"});
    MVITunesLibrary library;
    ASSERT_TRUE(library.load(writeLibrary(plist(fileTrack("1") + fileTrack("2"), playlists))));
    const auto list = library.playlistList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->name(), "Second");
    ASSERT_EQ(list[0]->tracks().size(), 1u);
    EXPECT_EQ(list[0]->tracks()[0]->persistentId, "T2");
}

TEST(MVITunesLibrary, DeeplyNestedFileLoadsWithoutExhaustingTheStack) {
    const int depth = 200000;
    std::string xml = "<plist><dict><key>Junk</key>";
    for (int i = 0; i < depth; ++i)
        xml += "<array>";
    for (int i = 0; i < depth; ++i)
        xml += "</array>";
    xml += "<key>Tracks</key><dict>" + fileTrack("1") + "</dict><key>Playlists</key><array>" +
           playlist("1", persistent("P", "L"), {"1"}) + "</array></dict></plist>";
    MVITunesLibrary library;
    ASSERT_TRUE(library.load(writeLibrary(xml)));
    EXPECT_EQ(library.playlistList().size(), 1u);
}

struct PlaylistCase {
    const char* what;
    MVITunesPlaylist::Dictionary extra;
    bool offered;
};

TEST(MVITunesPlaylist, FlagsAndKindsDecideWhetherAPlaylistIsOffered) {
    const PlaylistCase cases[] = {
        {"plain", {}, true},
        {"master 1", {{"Master", "1"}}, false},
        {"master +1", {{"Master", "+1"}}, false},
        {"master TRUE element", {{"Master", "TRUE"}}, false},
        {"master false", {{"Master", "false"}}, true},
        {"master not a flag", {{"Master", "yes"}}, true},
        {"visible true", {{"Visible", "true"}}, true},
        {"visible 0", {{"Visible", "0"}}, false},
        {"visible not a flag", {{"Visible", "yes"}}, false},
        {"folder true", {{"Folder", "true"}}, false},
        {"folder -0", {{"Folder", "-0"}}, true},
        {"kind 200", {{"Distinguished Kind", "200"}}, true},
        {"kind 204", {{"Distinguished Kind", "204"}}, true},
        {"kind 205", {{"Distinguished Kind", "205"}}, false},
        {"kind -4", {{"Distinguished Kind", "-4"}}, false},
        {"kind not a number", {{"Distinguished Kind", "4a"}}, true},
        {"empty persistent id", {{"Playlist Persistent ID", ""}}, false},
    };
    for (const PlaylistCase& c : cases) {
        MVITunesPlaylist::Dictionary dictionary{{"Playlist Persistent ID", "P"}, {"Name", "N"}};
        for (const auto& entry : c.extra)
            dictionary[entry.first] = entry.second;
        EXPECT_EQ(MVITunesPlaylist::create({}, dictionary, {}) != nullptr, c.offered) << c.what;
    }
    EXPECT_EQ(MVITunesPlaylist::create({}, {}, {}), nullptr);
}

TEST(MVITunesTrack, TotalTimeIsADecimalNumberThatFitsOrZero) {
    const std::pair<const char*, int> cases[] = {
        {"215000", 215000}, {"+5", 5}, {"-5", -5}, {"", 0}, {"12abc", 0}, {"99999999999", 0}, {"+", 0},
    };
    for (const auto& c : cases) {
        const auto created = MVITunesTrack::create({{"Persistent ID", "T"},
                                                    {"Track Type", "File"},
                                                    {"Location", "file:///m/a.mp3"},
                                                    {"Total Time", c.first}});
        ASSERT_NE(created, nullptr);
        EXPECT_EQ(created->totalTime, c.second) << c.first;
    }
    EXPECT_EQ(MVITunesTrack::create({{"Track Type", "File"}, {"Location", "file:///m/a.mp3"}}), nullptr);
}

}  // namespace
