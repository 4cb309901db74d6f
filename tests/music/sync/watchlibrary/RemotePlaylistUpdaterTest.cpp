#include "tests/music/sync/WatchLibrary.h"
#include "tests/peers/InMemoryWatch.h"

#include "music/sync/watchlibrary/RemotePlaylistUpdater.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Music::RemotePlaylistUpdater;
using synctest::audio;
using synctest::playlist;
using synctest::text;
using synctest::track;
using Strings = std::vector<std::string>;

class RemotePlaylistUpdaterTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fixture.open(synctest::Transport::Plain)); }

    synctest::WatchFixture fixture;
    std::shared_ptr<const Music::RemotePlaylist> mix =
        playlist("f", "Mix", {track("f", "k1", "One"), track("f", "k2", "Two"), track("f", "k3", "Three")});
    std::shared_ptr<RemotePlaylistUpdater> updater = RemotePlaylistUpdater::create("/personal/f/playlist.jspf", std::make_shared<Music::PathRecord>());
};

TEST_F(RemotePlaylistUpdaterTest, SaveCreatesUpdatesAndDeletesThePlaylist) {
    WebDav::Client client = fixture.client();
    EXPECT_EQ(updater->state(), RemotePlaylistUpdater::None);
    EXPECT_FALSE(updater->setDesired(playlist("g", "Mix", {})));
    EXPECT_EQ(updater->desired(), nullptr);

    ASSERT_TRUE(updater->setDesired(mix));
    EXPECT_EQ(updater->state(), RemotePlaylistUpdater::Create);
    const std::string identifier = Music::JSPF::writePlaylist(mix)->identifier;
    EXPECT_EQ(updater->masterEntry().identifier, identifier);
    EXPECT_EQ(updater->masterEntry().path, "/personal/f/playlist.jspf");
    EXPECT_EQ(updater->masterEntry().title, "Mix");
    ASSERT_TRUE(updater->save(client).value());
    EXPECT_EQ(updater->state(), RemotePlaylistUpdater::InSync);
    EXPECT_EQ(updater->loaded(), mix);
    EXPECT_EQ(updater->identifier(), identifier);
    EXPECT_EQ(*fixture.watch.fileContent("/personal/f/playlist.jspf"), text(Music::JSPF::writePlaylist(mix)));

    // The same document from another object is in sync; nothing is written.
    ASSERT_TRUE(updater->setDesired(playlist("f", "Mix", {mix->tracks[0], mix->tracks[1], mix->tracks[2]})));
    EXPECT_EQ(updater->state(), RemotePlaylistUpdater::InSync);
    const size_t from = fixture.mark();
    EXPECT_FALSE(updater->save(client).value());
    EXPECT_EQ(fixture.received(from), Strings());

    ASSERT_TRUE(updater->setDesired(playlist("f", "Renamed", {mix->tracks[0]})));
    EXPECT_EQ(updater->state(), RemotePlaylistUpdater::Update);
    ASSERT_TRUE(updater->save(client).value());
    EXPECT_EQ(updater->masterEntry().title, "Renamed");

    // Clearing the desired playlist removes the whole folder, audio included.
    fixture.watch.addFile("/personal/f/k1.sbc", audio("k1"));
    ASSERT_TRUE(updater->setDesired(nullptr));
    EXPECT_EQ(updater->state(), RemotePlaylistUpdater::Delete);
    EXPECT_TRUE(updater->masterEntry().isNone());
    ASSERT_TRUE(updater->save(client).value());
    EXPECT_EQ(updater->state(), RemotePlaylistUpdater::None);
    EXPECT_FALSE(fixture.watch.exists("/personal/f"));
    EXPECT_TRUE(fixture.watch.exists("/personal"));
}

// A 404 on the DELETE of the playlist file the library wrote contradicts
// what it holds, and so does a listing of the folder that leaves the file
// out (another program deleted it): the playlist stays, and the folder with
// it. The audio files go before the playlist file; a listing without the
// file takes none of them. Only a removal of the library's own makes it
// forget the file.
TEST_F(RemotePlaylistUpdaterTest, APlaylistFileTheLibraryHoldsIsNotTakenForGoneOnOneAnswer) {
    const std::string file = "/personal/f/playlist.jspf";
    for (const bool deletedElsewhere : {false, true}) {
        SCOPED_TRACE(deletedElsewhere ? "deleted by another program" : "its delete answers 404");
        WebDav::Client client = fixture.client();
        const std::shared_ptr<RemotePlaylistUpdater> leaving = RemotePlaylistUpdater::create(file, std::make_shared<Music::PathRecord>());
        ASSERT_TRUE(leaving->setDesired(mix));
        ASSERT_TRUE(leaving->save(client).value());
        fixture.watch.addFile("/personal/f/k1.sbc", audio("k1"));
        if (deletedElsewhere) {
            ASSERT_FALSE(client.deleteAsAnswered(file).hasError());
        }
        fixture.watch.failRequest("DELETE", file, 404);
        ASSERT_TRUE(leaving->setDesired(nullptr));
        EXPECT_TRUE(leaving->save(client).hasError());
        EXPECT_NE(leaving->loaded(), nullptr);
        EXPECT_EQ(fixture.watch.exists(file), !deletedElsewhere);
        EXPECT_EQ(fixture.watch.exists("/personal/f/k1.sbc"), deletedElsewhere);
        EXPECT_TRUE(fixture.watch.exists("/personal/f"));
        fixture.watch.clearFaults();
        fixture.watch.remove("/personal/f");
    }
}

// A delete of the playlist file the watch refused, after which a listing
// still showed the file, leaves the library knowing the file as before: a
// later listing that leaves it out keeps the playlist and its folder. Taken
// for forgotten, the folder went whole on that listing, the file with it.
TEST(RemotePlaylistUpdaterDoubtTest, AFileARefusedDeleteLeftListedIsStillKnown) {
    using Answer = testpeers::InMemoryWatch::Answer;
    const std::string file = "/personal/f/playlist.jspf";
    auto watch = testpeers::InMemoryWatch::create();
    WebDav::Client client(watch, nullptr);
    const auto mix = playlist("f", "Mix", {track("f", "k1", "One")});
    watch->addFile("/personal/f/k1.sbc", audio("k1"));
    const std::shared_ptr<RemotePlaylistUpdater> leaving = RemotePlaylistUpdater::create(file, std::make_shared<Music::PathRecord>());
    ASSERT_TRUE(leaving->setDesired(mix));
    ASSERT_TRUE(leaving->save(client).value());

    watch->failRequest("DELETE", file, Answer::withStatus(403), 1);
    ASSERT_TRUE(leaving->setDesired(nullptr));
    EXPECT_TRUE(leaving->save(client).hasError());
    ASSERT_NE(leaving->loaded(), nullptr);
    // The audio file went before the playlist file.
    EXPECT_FALSE(watch->exists("/personal/f/k1.sbc"));

    watch->clearFaults();
    watch->failRequest("PROPFIND", "/personal/f", Answer::listingWithout("playlist.jspf"), 1);
    ASSERT_TRUE(leaving->setDesired(nullptr));
    EXPECT_TRUE(leaving->save(client).hasError());
    EXPECT_NE(leaving->loaded(), nullptr);
    EXPECT_TRUE(watch->exists(file));
}

// A removal that stops at an audio file the watch refuses to delete keeps
// the playlist file, which goes last: the playlist stays the library's, but
// the files the watch deleted before are gone all the same, and the copy
// kept lists them as missing. Kept as it was, it counted their bytes as room
// the watch still takes.
TEST(RemotePlaylistUpdaterDoubtTest, ARemovalStoppedAtARefusedFileKeepsOnlyWhatTheWatchHolds) {
    using Answer = testpeers::InMemoryWatch::Answer;
    const std::string file = "/personal/f/playlist.jspf";
    auto watch = testpeers::InMemoryWatch::create();
    WebDav::Client client(watch, nullptr);
    const auto mix = playlist("f", "Mix", {track("f", "k1", "One"), track("f", "k2", "Two"), track("f", "k3", "Three")});
    for (const char* key : {"k1", "k2", "k3"})
        watch->addFile(std::string("/personal/f/") + key + ".sbc", audio(key));
    const std::shared_ptr<RemotePlaylistUpdater> leaving = RemotePlaylistUpdater::create(file, std::make_shared<Music::PathRecord>());
    ASSERT_TRUE(leaving->setDesired(mix));
    ASSERT_TRUE(leaving->save(client).value());

    watch->failRequest("DELETE", "/personal/f/k2.sbc", Answer::withStatus(403));
    ASSERT_TRUE(leaving->setDesired(nullptr));
    EXPECT_TRUE(leaving->save(client).hasError());
    EXPECT_TRUE(watch->exists(file));
    EXPECT_TRUE(watch->exists("/personal/f/k2.sbc"));
    EXPECT_FALSE(watch->exists("/personal/f/k1.sbc"));
    EXPECT_FALSE(watch->exists("/personal/f/k3.sbc"));
    ASSERT_NE(leaving->loaded(), nullptr);
    EXPECT_EQ(leaving->state(), RemotePlaylistUpdater::InSync);
    Strings held;
    for (const auto& kept : leaving->loaded()->tracks) {
        if (kept->state == Music::RemoteTrack::Present)
            held.push_back(kept->path.str());
    }
    EXPECT_EQ(held, Strings{"/personal/f/k2.sbc"});
    EXPECT_EQ(leaving->loaded()->sizeInBytes(), int64_t(audio("k2").size()));
    EXPECT_EQ(leaving->loaded()->items.size(), 3u);
}

// A playlist that counts how often it is read.
class CountingSource : public RemotePlaylistUpdater::Source {
public:
    explicit CountingSource(std::shared_ptr<const Music::RemotePlaylist> playlist) : playlist_(std::move(playlist)) {}

    const std::string& remotePath() const override { return playlist_->remotePath; }
    const Music::PlaylistDescription& description() const override { return playlist_->description; }
    std::shared_ptr<const Music::RemotePlaylist> playlist() override {
        ++reads;
        return playlist_;
    }

    void set(std::shared_ptr<const Music::RemotePlaylist> playlist) { playlist_ = std::move(playlist); }

    int reads = 0;

private:
    std::shared_ptr<const Music::RemotePlaylist> playlist_;
};

TEST_F(RemotePlaylistUpdaterTest, ASourceIsReadOnlyWhenItsPlaylistIsNeeded) {
    WebDav::Client client = fixture.client();
    EXPECT_FALSE(updater->setDesired(std::make_shared<CountingSource>(playlist("g", "Mix", {}))));
    EXPECT_EQ(updater->state(), RemotePlaylistUpdater::None);

    auto source = std::make_shared<CountingSource>(playlist("f", "Mix", {mix->tracks[0]}));
    ASSERT_TRUE(updater->setDesired(source));
    // The playlist changes after it was set: the updater takes it as it is
    // when read.
    source->set(mix);
    EXPECT_TRUE(updater->desires(mix->description.identity.text));
    EXPECT_FALSE(updater->desires("other"));
    EXPECT_EQ(updater->masterEntryPlace().title, "Mix");
    EXPECT_EQ(updater->masterEntryPlace().path, "/personal/f/playlist.jspf");
    EXPECT_EQ(source->reads, 0);

    EXPECT_EQ(updater->state(), RemotePlaylistUpdater::Create);
    EXPECT_EQ(updater->desired(), mix);
    EXPECT_EQ(updater->masterEntry().identifier, Music::JSPF::writePlaylist(mix)->identifier);
    EXPECT_EQ(source->reads, 1);
    ASSERT_TRUE(updater->save(client).value());
    EXPECT_EQ(*fixture.watch.fileContent("/personal/f/playlist.jspf"), text(Music::JSPF::writePlaylist(mix)));

    // A save leaves the source behind; set again, the same playlist is in
    // sync and a changed one is written.
    source->set(playlist("f", "Renamed", {mix->tracks[0]}));
    EXPECT_EQ(updater->state(), RemotePlaylistUpdater::InSync);
    EXPECT_EQ(updater->desired(), mix);
    ASSERT_TRUE(updater->setDesired(source));
    EXPECT_EQ(updater->state(), RemotePlaylistUpdater::Update);
    EXPECT_EQ(updater->masterEntry().title, "Renamed");
    EXPECT_EQ(source->reads, 2);

    // A playlist set afterwards replaces the source.
    ASSERT_TRUE(updater->setDesired(mix));
    EXPECT_EQ(updater->state(), RemotePlaylistUpdater::InSync);
    EXPECT_EQ(source->reads, 2);
}

TEST_F(RemotePlaylistUpdaterTest, RefreshDropsTracksWhoseAudioIsGoneAndThenChangesNothing) {
    fixture.seed(mix);
    WebDav::Client client = fixture.client();
    ASSERT_FALSE(client.deleteAsAnswered("/personal/f/k2.sbc").hasError());

    ASSERT_FALSE(updater->refresh(client).hasError());
    ASSERT_TRUE(updater->loaded());
    EXPECT_EQ(updater->loaded()->tracks.size(), 2u);
    ASSERT_EQ(updater->loaded()->items.size(), 3u);
    EXPECT_EQ(updater->loaded()->items[1]->track, nullptr);
    EXPECT_EQ(updater->state(), RemotePlaylistUpdater::InSync);
    const std::string rewritten = *fixture.watch.fileContent("/personal/f/playlist.jspf");
    EXPECT_EQ(rewritten, text(Music::JSPF::writePlaylist(updater->loaded())));
    EXPECT_NE(updater->identifier(), Music::JSPF::writePlaylist(mix)->identifier);
    EXPECT_NE(rewritten.find("\"numTracks\":2"), std::string::npos);

    const size_t from = fixture.mark();
    ASSERT_FALSE(updater->refresh(client).hasError());
    EXPECT_EQ(fixture.writes(from), Strings());
}

TEST_F(RemotePlaylistUpdaterTest, FolderWithoutPresentTracksGoesWhole) {
    struct Case {
        const char* name;
        std::shared_ptr<const Music::RemotePlaylist> list;
        bool removeAudio;
    } cases[] = {
        {"every audio file gone", mix, true},
        {"no items", playlist("f", "Empty", {}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture.seed(c.list);
        fixture.watch.addFile("/personal/other.sbc", "neighbour");
        WebDav::Client client = fixture.client();
        if (c.removeAudio) {
            for (const auto& item : c.list->tracks)
                ASSERT_FALSE(client.deleteAsAnswered(item->path.str()).hasError());
        }
        ASSERT_FALSE(updater->refresh(client).hasError());
        EXPECT_EQ(updater->loaded(), nullptr);
        EXPECT_FALSE(fixture.watch.exists("/personal/f"));
        EXPECT_TRUE(fixture.watch.exists("/personal/other.sbc"));
    }
}

// A playlist file answered whole whose JSON holds its tracks in another form
// leaves the folder unread: nothing of it is written or deleted, and the
// library holds no playlist of it. An empty list of tracks is an empty
// playlist, whose folder goes.
TEST_F(RemotePlaylistUpdaterTest, ABodyOfAnotherFormLeavesTheFolderUnread) {
    struct Case {
        const char* body;
        bool unread;
    } cases[] = {
        {R"({"playlist": 7})", true},
        {R"({"playlist": "Zeta"})", true},
        {R"({"playlist": [{"title": "Zeta"}]})", true},
        {R"({"playlist": {"title": "Zeta", "track": {"title": "One", "location": ["k1.sbc"]}}})", true},
        {R"({"playlist": {"title": "Zeta", "track": []}})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        fixture.seed(mix);
        fixture.watch.addFile("/personal/f/playlist.jspf", c.body);
        const auto before = fixture.tree();
        WebDav::Client client = fixture.client();
        const size_t from = fixture.mark();
        const auto updater = RemotePlaylistUpdater::create("/personal/f/playlist.jspf", std::make_shared<Music::PathRecord>());

        EXPECT_EQ(updater->refresh(client).hasError(), c.unread);
        EXPECT_EQ(updater->loaded(), nullptr);
        if (c.unread) {
            EXPECT_EQ(fixture.writes(from), Strings());
            EXPECT_EQ(fixture.tree(), before);
        } else {
            EXPECT_FALSE(fixture.watch.exists("/personal/f"));
        }
    }
}

TEST_F(RemotePlaylistUpdaterTest, FileInfoAnswersOnlyForTheListedFolder) {
    auto listing = std::make_shared<WebDav::FolderContent>();
    listing->folder = std::make_shared<WebDav::ObjectInfo>();
    listing->folder->path = "/personal/f";
    for (const char* path : {"/personal/f/a.sbc", "/personal/g/b.sbc"}) {
        auto child = std::make_shared<WebDav::ObjectInfo>();
        child->path = path;
        listing->children.push_back(child);
    }
    const RemotePlaylistUpdater::ParserDelegate files(listing);
    ASSERT_TRUE(files.fileInfo("/personal/f/a.sbc"));
    EXPECT_EQ(files.fileInfo("/personal/f/a.sbc")->path.str(), "/personal/f/a.sbc");
    EXPECT_EQ(files.fileInfo("/personal/g/a.sbc"), nullptr);
    // Listed, but not in the listed folder.
    EXPECT_EQ(files.fileInfo("/personal/f/b.sbc"), nullptr);
    EXPECT_EQ(files.fileInfo("/personal/g/b.sbc"), nullptr);
}

}  // namespace
