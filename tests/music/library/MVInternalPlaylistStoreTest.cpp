/*
 * Checks the playlist database through its file on disk as well as through the store's own calls.
 * Saving and removing write to the file, while the list that playlists() returns changes only with
 * reload(), so the tests reload before they compare names. Elements are matched by the identity
 * they hold, and a saved playlist goes to the end of the file. A file that cannot be read as a
 * playlist database is set aside at the first save, which the tests confirm from the folder's
 * contents and from log lines received by a fake service.
 */
#include "music/library/MVInternalPlaylistStore.h"
#include "music/library/PlaylistSourceType.h"
#include "settings/Settings.h"
#include "tests/peers/FakeSyncService.h"
#include "tests/support/TestSupport.h"
#include "toolkit/LogRoute.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Only the id and name vary, so two calls with the same id describe the same playlist: its
// identity text is "machine-guid:<id>:database". The creation time does not fit in 32 bits, so a
// narrower type on the way to the file or back would show.
Music::LocalPlaylistInfo playlist(const std::string& id, const std::string& name) {
    Music::LocalPlaylistInfo info;
    info.description.identity = Music::PlaylistIdentity("machine-guid", id, "database");
    info.description.name = name;
    info.description.sourceType = Music::PlaylistSourceType::Database;
    info.description.creationTime = 1700000000123LL;
    return info;
}

// The album holds characters that XML has to escape, and the artist a semicolon that has to come
// back as plain text, not as a separator.
Music::LocalTrackInfo entry(const std::string& path, const std::string& title, int duration) {
    Music::LocalTrackInfo track;
    track.path = path;
    track.metadata.title = title;
    track.metadata.album = "Album & <Co>";
    track.metadata.artist = "A;B";
    track.metadata.duration = duration;
    return track;
}

// Keeps the list's order, so comparing the result checks order and count along with the names.
std::vector<std::string> names(const std::vector<Music::LocalPlaylistInfo>& playlists) {
    std::vector<std::string> result;
    for (const Music::LocalPlaylistInfo& info : playlists)
        result.push_back(info.description.name);
    return result;
}

// Files of the database folder other than the database itself.
std::vector<std::string> otherFiles(const std::string& databasePath) {
    std::vector<std::string> result;
    // The iterator throws when the folder does not exist, so the database has to have been written
    // before this is called.
    for (const fs::directory_entry& file : fs::directory_iterator(fs::path(databasePath).parent_path())) {
        if (file.path().filename() != "playlists.db")
            result.push_back(file.path().filename().string());
    }
    return result;
}

// Runs the fake service on the pipe name from the settings, so that what the store logs can be
// read back by the tests.
class MVInternalPlaylistStoreTest : public testing::Test {
protected:
    MVInternalPlaylistStoreTest() : service_(Settings::instance().getPipeName()) {}

    // A fatal failure here keeps the test body from running, so no test waits for log lines that
    // cannot arrive.
    void SetUp() override { ASSERT_TRUE(service_.start()); }

    // The texts logged so far that begin with the prefix, once a marker logged
    // after them has arrived.
    std::vector<std::string> logged(const std::string& prefix) {
        // The growing number makes each marker unique, so one left from an earlier call cannot end
        // the wait too soon.
        const std::string marker = "marker " + std::to_string(++markers_);
        logError(marker);
        // The marker has to be the last line received, which shows that lines logged before it are
        // in. EXPECT is used because the ASSERT macros return without a value and do not compile
        // in a function that returns one.
        EXPECT_TRUE(testsupport::waitFor([&] {
            const std::vector<testpeers::FakeSyncService::LogLine> got = service_.logLines();
            return !got.empty() && got.back().text == marker;
        }));
        std::vector<std::string> texts;
        for (const testpeers::FakeSyncService::LogLine& line : service_.logLines()) {
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            if (line.text.rfind(prefix, 0) == 0)
                texts.push_back(line.text);
        }
        return texts;
    }

    MVInternalPlaylistStore& store = MVInternalPlaylistStore::instance();
    testpeers::FakeSyncService service_;
    int markers_ = 0;
};

TEST_F(MVInternalPlaylistStoreTest, FirstRunCreatesAnEmptyDatabaseInLocalAppData) {
    const std::string path = store.databasePath();
    // The path has to lie below the test root, so that the tests do not touch a real user's
    // database.
    EXPECT_EQ(0u, path.rfind(testsupport::root(), 0)) << path;
    // 25 is the length of the expected ending: 12 characters for the folder, one slash and 12 for
    // the file name.
    EXPECT_EQ("MovaroLumbra/playlists.db", path.substr(path.size() - 25));
    // Asking for the path creates nothing; the file appears with the reload below.
    EXPECT_FALSE(fs::exists(path));

    store.reload();
    EXPECT_TRUE(store.playlists().empty());
    EXPECT_EQ("<?xml version=\"1.0\"?>\n<playlists />\n", testsupport::readFile(path));
}

TEST_F(MVInternalPlaylistStoreTest, SavedPlaylistIsWrittenInItsLayoutAndReadBack) {
    store.reload();
    Music::LocalPlaylistInfo info = playlist("5d2c", "Road Trip");
    // The same track twice is deliberate: a playlist may repeat a track, so the store must not
    // merge equal entries.
    info.tracks = {entry("/music/a.mp3", "First", 215), entry("/music/a.mp3", "First", 215)};
    info.tracks[1].sourceId = "not stored";
    store.savePlaylist(info);

    // Compares the whole file, which fixes the tabs, the order of the elements and the number 4
    // for the Database source type. The element name is "playlist:" followed by the identity text.
    EXPECT_EQ("<?xml version=\"1.0\"?>\n"
              "<playlists>\n"
              "\t<playlist:machine-guid:5d2c:database>\n"
              "\t\t<description>\n"
              "\t\t\t<name>Road Trip</name>\n"
              "\t\t\t<sourceType>4</sourceType>\n"
              "\t\t\t<identity>\n"
              "\t\t\t\t<sourceDevice>machine-guid</sourceDevice>\n"
              "\t\t\t\t<sourceId>5d2c</sourceId>\n"
              "\t\t\t\t<sourceLocation>database</sourceLocation>\n"
              "\t\t\t</identity>\n"
              "\t\t\t<creationTime>1700000000123</creationTime>\n"
              "\t\t</description>\n"
              "\t\t<tracks>\n"
              "\t\t\t<track>\n"
              "\t\t\t\t<filepath>/music/a.mp3</filepath>\n"
              "\t\t\t\t<metadata>\n"
              "\t\t\t\t\t<title>First</title>\n"
              "\t\t\t\t\t<album>Album &amp; &lt;Co&gt;</album>\n"
              "\t\t\t\t\t<artist>A;B</artist>\n"
              "\t\t\t\t\t<duration>215</duration>\n"
              "\t\t\t\t</metadata>\n"
              "\t\t\t</track>\n"
              "\t\t\t<track>\n"
              "\t\t\t\t<filepath>/music/a.mp3</filepath>\n"
              "\t\t\t\t<metadata>\n"
              "\t\t\t\t\t<title>First</title>\n"
              "\t\t\t\t\t<album>Album &amp; &lt;Co&gt;</album>\n"
              "\t\t\t\t\t<artist>A;B</artist>\n"
              "\t\t\t\t\t<duration>215</duration>\n"
              "\t\t\t\t</metadata>\n"
              "\t\t\t</track>\n"
              "\t\t</tracks>\n"
              "\t</playlist:machine-guid:5d2c:database>\n"
              "</playlists>\n",
              testsupport::readFile(store.databasePath()));

    // The list changes only with a reload.
    EXPECT_TRUE(store.playlists().empty());
    store.reload();
    std::vector<Music::LocalPlaylistInfo> read = store.playlists();
    ASSERT_EQ(1u, read.size());
    const Music::PlaylistDescription& description = read[0].description;
    EXPECT_EQ("Road Trip", description.name);
    EXPECT_EQ(Music::PlaylistSourceType::Database, description.sourceType);
    EXPECT_EQ(1700000000123LL, description.creationTime);
    EXPECT_EQ("machine-guid:5d2c:database", description.identity.text);
    ASSERT_EQ(2u, read[0].tracks.size());
    for (const Music::LocalTrackInfo& track : read[0].tracks) {
        EXPECT_EQ("/music/a.mp3", track.path);
        // The source id set before the save has no element in the file, so it comes back empty.
        EXPECT_EQ("", track.sourceId);
        EXPECT_EQ("First", track.metadata.title);
        EXPECT_EQ("Album & <Co>", track.metadata.album);
        EXPECT_EQ("A;B", track.metadata.artist);
        EXPECT_EQ(215, track.metadata.duration);
    }
}

TEST_F(MVInternalPlaylistStoreTest, ResavedPlaylistReplacesItsElementAndMovesToTheEnd) {
    store.reload();
    store.savePlaylist(playlist("1", "One"));
    store.savePlaylist(playlist("2", "Two"));
    Music::LocalPlaylistInfo renamed = playlist("1", "One Renamed");
    renamed.tracks = {entry("/music/b.mp3", "B", 1)};
    // The file held One, Two. Saving id 1 again takes its old element out and appends the new one,
    // giving Two, One Renamed.
    store.savePlaylist(renamed);
    store.reload();
    EXPECT_EQ((std::vector<std::string>{"Two", "One Renamed"}), names(store.playlists()));
    // The first save of this playlist had no tracks, so the one track shows that the content was
    // replaced along with the name.
    EXPECT_EQ(1u, store.playlists()[1].tracks.size());

    store.removePlaylist(playlist("2", "Two"));
    // Removing a playlist the file does not hold has to leave the others as they are.
    store.removePlaylist(playlist("3", "Never Saved"));
    store.reload();
    EXPECT_EQ((std::vector<std::string>{"One Renamed"}), names(store.playlists()));
    // Ordinary saves and removals leave no temporary or set-aside file next to the database.
    EXPECT_TRUE(otherFiles(store.databasePath()).empty());
}

TEST_F(MVInternalPlaylistStoreTest, ChangesBeforeTheFirstReloadKeepWhatTheFileHolds) {
    // The playlists manager may edit before its first reload; the document
    // then has to come from this file, not from nothing or from another file.
    testsupport::writeFile(store.databasePath(),
                           "<?xml version=\"1.0\"?>\n<playlists>\n"
                           " <playlist:g:1:database><description><name>Stored</name>"
                           "  <identity><sourceDevice>g</sourceDevice><sourceId>1</sourceId>"
                           "   <sourceLocation>database</sourceLocation></identity></description>"
                           " </playlist:g:1:database>\n"
                           "</playlists>\n");
    // Saving without a reload has to load the file first. Starting from an empty document would
    // write New alone and lose Stored.
    store.savePlaylist(playlist("3", "New"));
    store.reload();
    EXPECT_EQ((std::vector<std::string>{"Stored", "New"}), names(store.playlists()));
}

// Covers values and element names that the store itself would not write. A number that cannot be
// read costs only that value, not the track or playlist around it.
TEST_F(MVInternalPlaylistStoreTest, ReadsLenientlyWhatTheFileHolds) {
    testsupport::writeFile(MVInternalPlaylistStore::instance().databasePath(),
                           "<?xml version=\"1.0\"?>\n"
                           "<playlists>\n"
                           " <playlist:g:1:database><description><name>Stored</name><sourceType>1</sourceType>"
                           "  <identity><sourceDevice>g</sourceDevice><sourceId>1</sourceId>"
                           "   <sourceLocation>database</sourceLocation></identity>"
                           "  <creationTime>abc</creationTime></description>"
                           "  <tracks>"
                           "   <track><filepath>/m/empty.mp3</filepath><metadata><duration></duration></metadata></track>"
                           "   <TRACK><filepath>/m/plus.mp3</filepath><metadata><duration>+5</duration></metadata></TRACK>"
                           "   <song><filepath>/m/song.mp3</filepath></song>"
                           "   <track><filepath>/m/junk.mp3</filepath><metadata><duration>5s</duration></metadata></track>"
                           "   <track><filepath>/m/neg.mp3</filepath><metadata><duration>-7</duration></metadata></track>"
                           "   <track><filepath>/m/big.mp3</filepath><metadata><duration>4294967296</duration></metadata></track>"
                           "  </tracks></playlist:g:1:database>\n"
                           " <g:2:database><description><name>Bare</name><creationTime>+42</creationTime>"
                           "  <identity><sourceDevice>g</sourceDevice><sourceId>2</sourceId>"
                           "   <sourceLocation>database</sourceLocation></identity></description></g:2:database>\n"
                           " <other><description><name>Other</name><creationTime>-</creationTime>"
                           "  <identity><sourceDevice>g</sourceDevice><sourceId>3</sourceId>"
                           "   <sourceLocation>database</sourceLocation></identity></description></other>\n"
                           "</playlists>\n");
    store.reload();
    std::vector<Music::LocalPlaylistInfo> read = store.playlists();
    // Children of the root count as playlists whatever their name: "g:2:database" and "other" are
    // read like the one with the usual prefix.
    ASSERT_EQ(3u, read.size());

    // The file says 1 here, yet the playlist reads as Database, so the stored number does not
    // decide the type.
    EXPECT_EQ(Music::PlaylistSourceType::Database, read[0].description.sourceType);
    // An unreadable creation time becomes -1, unlike an unreadable duration, which becomes 0.
    EXPECT_EQ(-1, read[0].description.creationTime);
    struct Expected {
        const char* path;
        int duration;
    };
    // Six children stand under tracks but five are read: TRACK matches despite its case, while
    // song is skipped. An empty duration and "5s" give 0, since trailing text spoils the whole
    // number, "+5" gives 5, and -7 is kept. 4294967296 is 2 to the power of 32, too large for a
    // 32-bit int, and gives 0.
    const Expected tracks[] = {{"/m/empty.mp3", 0}, {"/m/plus.mp3", 5}, {"/m/junk.mp3", 0}, {"/m/neg.mp3", -7},
                               {"/m/big.mp3", 0}};
    ASSERT_EQ(5u, read[0].tracks.size());
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(tracks[i].path, read[0].tracks[i].path);
        EXPECT_EQ(tracks[i].duration, read[0].tracks[i].metadata.duration) << tracks[i].path;
    }
    EXPECT_EQ(42, read[1].description.creationTime);
    // A sign without digits is no number, so this falls back to -1 just as "abc" does.
    EXPECT_EQ(-1, read[2].description.creationTime);
    EXPECT_EQ("g:3:database", read[2].description.identity.text);

    // An element is found by the identity it holds, whatever its name.
    store.removePlaylist(read[1]);
    // This element is named just "other", so it can be found only through the identity read from
    // its content.
    store.removePlaylist(read[2]);
    store.reload();
    EXPECT_EQ((std::vector<std::string>{"Stored"}), names(store.playlists()));
}

// Identities of a hand-edited or foreign file may hold what an element name
// cannot: such a playlist is still written so that it reads back, and found
// again when it changes or goes.
TEST_F(MVInternalPlaylistStoreTest, AnIdentityNoElementNameCanHoldIsReadBackRenamedAndRemoved) {
    store.reload();
    // In turn: a space, markup characters and quotes, text that looks like the start of an escape,
    // a tab, and a letter outside ASCII in UTF-8. Escapes have the form _xHHHH_, so a space
    // becomes _x0020_.
    const std::string devices[] = {"my pc", "a<b>&\"c\"", "dev_x41", "tab\there", "ger\xC3\xA4t"};
    for (const std::string& device : devices) {
        Music::LocalPlaylistInfo info = playlist("1", "Spaced");
        info.description.identity = Music::PlaylistIdentity(device, "1", "database");
        info.tracks = {entry("/music/a.mp3", "A", 1)};
        store.savePlaylist(info);
        info.description.name = "Renamed";
        // The second save has to find the element the first one wrote under its escaped name. If
        // it did not, the file would hold two playlists and the size check below would fail.
        store.savePlaylist(info);
        store.reload();
        ASSERT_EQ(1u, store.playlists().size()) << device;
        EXPECT_EQ("Renamed", store.playlists()[0].description.name) << device;
        // The identity comes back in its original form, so the escaping stays inside the file.
        EXPECT_EQ(info.description.identity.text, store.playlists()[0].description.identity.text);
        EXPECT_EQ(1u, store.playlists()[0].tracks.size()) << device;

        // The playlist goes by the name Renamed here, but removal needs only the identity. It also
        // leaves the file empty for the next device, which the size check of 1 relies on.
        store.removePlaylist(info);
        store.reload();
        EXPECT_TRUE(store.playlists().empty()) << device;
    }
    EXPECT_TRUE(otherFiles(store.databasePath()).empty());
}

// Before names were escaped, an identity holding "_x" was written as it is;
// a file that such a version and a newer one both wrote holds the playlist in
// both forms, and one identity's unescaped name can be another's escaped one.
TEST_F(MVInternalPlaylistStoreTest, ARenameRemovesTheOldElementInEitherForm) {
    // Takes the element name apart from the device, so that a name can be written that does not
    // match the identity inside.
    const auto element = [](const std::string& name, const std::string& device, const std::string& title) {
        return " <" + name + "><description><name>" + title + "</name><identity><sourceDevice>" + device +
               "</sourceDevice><sourceId>1</sourceId><sourceLocation>database</sourceLocation></identity>"
               "</description></" + name + ">\n";
    };
    // The first two elements hold the same identity, dev_x41, once with its underscore escaped as
    // _x005F_ and once as it is. The third holds the device a_x0020_b unescaped, which is also
    // what the device "a b" becomes when escaped.
    testsupport::writeFile(store.databasePath(),
                           "<?xml version=\"1.0\"?>\n<playlists>\n" +
                               element("playlist:dev_x005F_x41:1:database", "dev_x41", "Escaped") +
                               element("playlist:dev_x41:1:database", "dev_x41", "Unescaped") +
                               element("playlist:a_x0020_b:1:database", "a_x0020_b", "Look-alike") +
                               "</playlists>\n");
    store.reload();
    ASSERT_EQ(3u, store.playlists().size());

    // This is the playlist titled Escaped. Saving it has to remove Unescaped as well, because both
    // elements hold its identity.
    Music::LocalPlaylistInfo renamed = store.playlists()[0];
    renamed.description.name = "Renamed";
    store.savePlaylist(renamed);
    // Its escaped name is the look-alike's element name, which stays.
    Music::LocalPlaylistInfo spaced = playlist("1", "Spaced");
    spaced.description.identity = Music::PlaylistIdentity("a b", "1", "database");
    store.savePlaylist(spaced);
    spaced.description.name = "Spaced Renamed";
    // The file now has two elements of the same name, one for the look-alike and one for "a b".
    // Only the identity inside tells which of them to replace.
    store.savePlaylist(spaced);
    store.reload();
    // Escaped and Unescaped are gone, Look-alike keeps its place, and the two renamed playlists
    // follow in the order they were saved.
    EXPECT_EQ((std::vector<std::string>{"Look-alike", "Renamed", "Spaced Renamed"}), names(store.playlists()));
}

// An element whose name was edited by hand still reads as its playlist, so a
// change to that playlist replaces it rather than adding a second copy.
TEST_F(MVInternalPlaylistStoreTest, ARenameReplacesAnElementWhoseNameWasEditedByHand) {
    const auto element = [](const std::string& name, const std::string& id, const std::string& title) {
        return " <" + name + "><description><name>" + title + "</name><identity><sourceDevice>machine-guid"
               "</sourceDevice><sourceId>" + id + "</sourceId><sourceLocation>database</sourceLocation></identity>"
               "</description></" + name + ">\n";
    };
    // The names cover a prefix with the wrong rest, the name that belongs to the other playlist,
    // no prefix at all, the right name with one letter too many, and the prefix alone. With the
    // second, both elements have the same name, so a search by name could take out Other instead.
    const std::string editedNames[] = {"playlist:mine", "playlist:machine-guid:2:database", "road-trip",
                                       "playlist:machine-guid:1:databasex", "playlist"};
    for (const std::string& edited : editedNames) {
        testsupport::writeFile(store.databasePath(), "<?xml version=\"1.0\"?>\n<playlists>\n" +
                                                         element(edited, "1", "Edited") +
                                                         element("playlist:machine-guid:2:database", "2", "Other") +
                                                         "</playlists>\n");
        store.reload();
        ASSERT_EQ((std::vector<std::string>{"Edited", "Other"}), names(store.playlists())) << edited;

        Music::LocalPlaylistInfo renamed = store.playlists()[0];
        renamed.description.name = "Renamed";
        store.savePlaylist(renamed);
        store.reload();
        // Other has to survive and the edited element has to go. A leftover Edited would mean that
        // the save added a second copy.
        EXPECT_EQ((std::vector<std::string>{"Other", "Renamed"}), names(store.playlists())) << edited;
    }
}

// One kind of unusable file, with the playlists a reload still gets out of it. The name only
// labels failure messages.
struct DamagedCase {
    const char* name;
    const char* content;
    std::vector<std::string> readBeforeSave;
    // The parser refuses it, rather than reading a document of another kind.
    bool parseFails;
};

TEST_F(MVInternalPlaylistStoreTest, DamagedFileIsKeptAsideNotWrittenOver) {
    // The first file ends inside a file path, yet both of its playlists can be recovered. The last
    // one is well-formed XML, so parsing succeeds, but its root is not playlists and nothing is
    // read from it.
    const DamagedCase cases[] = {
        {"cut short",
         "<?xml version=\"1.0\"?>\n<playlists>\n<playlist:g:1:database><description><name>Early</name>"
         "</description></playlist:g:1:database>\n<playlist:g:2:database><description><name>Late</name>"
         "</description><tracks><track><filepath>/m/a",
         {"Early", "Late"},
         true},
        {"not XML", "this is not a playlist database", {}, true},
        {"another root", "<?xml version=\"1.0\"?>\n<settings><value>1</value></settings>\n", {}, false},
    };
    for (const DamagedCase& c : cases) {
        const std::string path = store.databasePath();
        // Clears what the previous case left behind, so that the count of files set aside starts
        // from none each time.
        fs::remove_all(fs::path(path).parent_path());
        testsupport::writeFile(path, c.content);

        // The service keeps the lines of earlier cases, so the number before the reload is taken
        // and only the difference is compared.
        const size_t loadErrors = logged("[MVInternalPlaylistStore] Unable to load database: ").size();
        store.reload();
        EXPECT_EQ(c.readBeforeSave, names(store.playlists())) << c.name;
        // Reading alone changes nothing on disk.
        EXPECT_EQ(c.content, testsupport::readFile(path)) << c.name;
        // Only a parse failure logs this error. The file with another root reloads without it,
        // although it too is set aside at the save.
        EXPECT_EQ(loadErrors + (c.parseFails ? 1 : 0),
                  logged("[MVInternalPlaylistStore] Unable to load database: ").size())
            << c.name;

        // The first save is what moves the damaged file aside, before the new database takes its
        // place.
        store.savePlaylist(playlist("9", "New"));
        std::vector<std::string> kept = otherFiles(path);
        ASSERT_EQ(1u, kept.size()) << c.name;
        // The text after the prefix is not fixed, so the name found in the folder is used for the
        // checks that follow.
        EXPECT_EQ(0u, kept[0].rfind("playlists.db.bad-", 0)) << kept[0];
        // The file set aside has to hold the original bytes, including whatever the store could
        // not read.
        EXPECT_EQ(c.content, testsupport::readFile(fs::path(path).parent_path() / kept[0])) << c.name;
        const std::vector<std::string> reported = logged("[MVInternalPlaylistStore] Unreadable database kept as ");
        ASSERT_FALSE(reported.empty()) << c.name;
        EXPECT_EQ("[MVInternalPlaylistStore] Unreadable database kept as " +
                      (fs::path(path).parent_path() / kept[0]).string(),
                  reported.back())
            << c.name;

        // What could be read is carried over, and the new file loads cleanly.
        store.reload();
        std::vector<std::string> expected = c.readBeforeSave;
        // The new playlist goes after the recovered ones, so the cut-short file gives Early, Late,
        // New, and the other two give New alone.
        expected.push_back("New");
        EXPECT_EQ(expected, names(store.playlists())) << c.name;
        store.savePlaylist(playlist("10", "Later"));
        // The rewritten database is sound, so a further save sets nothing aside and the count
        // stays at 1.
        EXPECT_EQ(1u, otherFiles(path).size()) << c.name;
    }
}

}  // namespace
