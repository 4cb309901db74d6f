#include "tests/music/sync/WatchLibrary.h"
#include "tests/peers/InMemoryWatch.h"

#include "music/sync/jspf/JSPFReader.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/watchlibrary/RunVerdict.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Music::PersonalMusicCache;
using synctest::audio;
using synctest::playlist;
using synctest::text;
using synctest::track;
using synctest::Transport;
using Strings = std::vector<std::string>;
using Tree = std::map<std::string, std::string>;
using PlaylistPtr = std::shared_ptr<const Music::RemotePlaylist>;

PlaylistPtr withIdentity(const PlaylistPtr& list, const Music::PlaylistIdentity& identity) {
    Music::RemotePlaylist::Builder builder(list);
    builder.playlist()->description.identity = identity;
    return builder.build();
}

class PlaylistMergeTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fixture.open(Transport::Plain)); }

    // A master that names these paths, relative to the music root as
    // written.
    void seedMaster(const Strings& paths) {
        auto master = std::make_shared<Music::MasterPlaylist>();
        for (const std::string& path : paths)
            master->entries.push_back({"Alpha", "/personal/" + path, "id"});
        fixture.watch.addFile("/personal/playlists.jspf", text(Music::JSPF::writeMasterPlaylist(master, "/personal")));
    }

    Strings masterPaths() const {
        Strings paths;
        const auto master = Music::JSPF::readMasterPlaylist(
            fixture.watch.fileContent("/personal/playlists.jspf").value_or(""), "/personal");
        for (const auto& entry : master ? master->entries : std::vector<Music::MasterPlaylist::Entry>())
            paths.push_back(entry.path);
        return paths;
    }

    Strings deletes(size_t from) const { return fixture.received(from, {"DELETE"}); }

    synctest::WatchFixture fixture;
    std::shared_ptr<PersonalMusicCache> cache = PersonalMusicCache::create();
};

// Two playlist files whose identity names no playlist are two playlists,
// whatever their tracks: neither is taken for a copy of the other, and both
// count in the library's view, so that the all-tracks playlist and the
// reservation hold the tracks of each.
TEST_F(PlaylistMergeTest, FilesWithoutAValidIdentityAreNeverMerged) {
    const Music::PlaylistIdentity identities[] = {
        {}, {"", "id-Alpha", "database"}, {"machine", "", "database"}};
    for (const auto& identity : identities) {
        SCOPED_TRACE(identity.sourceId);
        const PlaylistPtr a = withIdentity(playlist("fa", "Alpha", {track("fa", "k1", "One")}), identity);
        const PlaylistPtr b =
            withIdentity(playlist("fb", "Beta", {track("fb", "k2", "Two"), track("fb", "k3", "Three")}), identity);
        fixture.watch.remove("/personal");
        fixture.watch.addFolder("/personal");
        fixture.seed(a);
        fixture.seed(b);
        fixture.seedIndex({a, b});
        const Tree before = fixture.watch.tree("/personal");
        const size_t from = fixture.mark();
        WebDav::Client client = fixture.client();
        const auto reader = PersonalMusicCache::create();
        ASSERT_FALSE(reader->update(client).hasError());
        EXPECT_EQ(deletes(from), Strings());
        EXPECT_EQ(fixture.watch.tree("/personal"), before);
        EXPECT_EQ(reader->loadedPlaylists().size(), 2u);
        EXPECT_EQ(reader->desiredPlaylists().size(), 2u);
        EXPECT_TRUE(reader->readBack().allTracksAgrees);
    }
}

// A whole upload recorded without an identity (as older versions wrote
// them) is no copy of a playlist file without one: it is listed in its
// folder, not deleted as left over.
TEST_F(PlaylistMergeTest, ARecordedUploadWithoutAnIdentityIsNoCopy) {
    const PlaylistPtr a = withIdentity(playlist("fa", "Alpha", {track("fa", "k1", "One")}), {});
    fixture.seed(a);
    fixture.seedIndex({a});
    fixture.watch.addFolder("/personal/fb");
    fixture.watch.addFile("/personal/fb/k2.sbc", audio("k2"));
    auto record = std::make_shared<Music::UploadRecord>(testsupport::rootPath("uploads"));
    Music::UploadRecord::Upload upload;
    upload.path = "/personal/fb/k2.sbc";
    upload.size = int64_t(audio("k2").size());
    upload.key = "k2";
    upload.sourcePaths = {"/music/Two.mp3"};
    upload.playlistName = "Beta";
    record->append(upload);

    cache->setUploadRecord(record);
    WebDav::Client client = fixture.client();
    ASSERT_FALSE(cache->update(client).hasError());
    EXPECT_EQ(fixture.watch.fileContent("/personal/fb/k2.sbc"), audio("k2"));
    EXPECT_TRUE(fixture.watch.exists("/personal/fb/playlist.jspf"));
    EXPECT_TRUE(fixture.watch.exists("/personal/fa/k1.sbc"));
}

// A folder the master does not name is no proof of being the user's: the
// listed copy stays though the other holds more tracks.
TEST_F(PlaylistMergeTest, TheCopyTheMasterNamesStays) {
    const PlaylistPtr listed = playlist("fa", "Alpha", {track("fa", "k1", "One")});
    const PlaylistPtr unlisted = playlist("fz", "Alpha", {track("fz", "k1", "One"), track("fz", "k2", "Two")});
    fixture.seed(listed);
    fixture.seed(unlisted);
    fixture.seedIndex({listed});
    WebDav::Client client = fixture.client();
    ASSERT_FALSE(cache->update(client).hasError());
    EXPECT_TRUE(fixture.watch.exists("/personal/fa/playlist.jspf"));
    EXPECT_FALSE(fixture.watch.exists("/personal/fz"));
    EXPECT_EQ(masterPaths(), Strings{"/personal/fa/playlist.jspf"});
}

// A copy whose removal the watch refuses stays beside the one the library
// shows: the file it keeps of the copy stays reserved, and the library read
// back is not whole. The master does not come to name it, so that the next
// reading still keeps the named copy though the other holds more tracks.
TEST_F(PlaylistMergeTest, ACopyTheWatchKeepsIsReservedAndLeavesTheLibraryShort) {
    const PlaylistPtr listed = playlist("fa", "Alpha", {track("fa", "k1", "One")});
    const PlaylistPtr copy =
        playlist("fz", "Alpha", {track("fz", "k1", "One"), track("fz", "k2", "Two"), track("fz", "k3", "Three")});
    fixture.seed(listed);
    fixture.seed(copy);
    fixture.seedIndex({listed});
    fixture.watch.failRequest("DELETE", "/personal/fz/k2.sbc", 403);
    WebDav::Client client = fixture.client();
    ASSERT_FALSE(cache->update(client).hasError());
    ASSERT_TRUE(fixture.watch.exists("/personal/fz/playlist.jspf"));
    ASSERT_TRUE(fixture.watch.exists("/personal/fz/k2.sbc"));

    uint64_t reserved = cache->strayBytes();
    for (const auto& shown : cache->loadedPlaylists())
        reserved += uint64_t(shown.second->sizeInBytes());
    EXPECT_EQ(reserved, uint64_t(listed->sizeInBytes()) + audio("k2").size());
    const Music::LibraryReadBack library = cache->readBack();
    EXPECT_EQ(library.strayBytes, cache->strayBytes());
    EXPECT_EQ(library.hiddenCopies.size(), 1u);
    EXPECT_FALSE(Music::RunVerdict::shortfalls(library, {}, true).empty());

    EXPECT_EQ(masterPaths(), Strings{"/personal/fa/playlist.jspf"});
    fixture.watch.clearFaults();
    ASSERT_FALSE(cache->update(client).hasError());
    EXPECT_TRUE(fixture.watch.exists("/personal/fa/playlist.jspf"));
    EXPECT_FALSE(fixture.watch.exists("/personal/fz"));
    EXPECT_TRUE(cache->readBack().hiddenCopies.empty());
}

// A copy that goes keeps on the watch a file whose delete the watch refuses
// both when the copy's folder is read and when it is removed, and with it
// the copy's playlist file: its bytes are reserved once, not once for each
// step that met them.
TEST_F(PlaylistMergeTest, AFileTheWatchKeepsOfACopyThatGoesIsReservedOnce) {
    const PlaylistPtr listed = playlist("fa", "Alpha", {track("fa", "k1", "One")});
    const PlaylistPtr copy = playlist("fz", "Alpha", {track("fz", "k1", "One")});
    fixture.seed(listed);
    fixture.seed(copy);
    fixture.seedIndex({listed});
    fixture.watch.addFile("/personal/fz/loose.sbc", audio("loose"));
    for (int step = 0; step < 2; ++step)
        fixture.watch.failRequest("DELETE", "/personal/fz/loose.sbc", 403);
    WebDav::Client client = fixture.client();
    ASSERT_FALSE(cache->update(client).hasError());
    ASSERT_TRUE(fixture.watch.exists("/personal/fz/playlist.jspf"));
    uint64_t kept = 0;
    for (const auto& node : fixture.watch.tree("/personal/fz")) {
        if (node.second != "<folder>" && node.first != "/personal/fz/playlist.jspf")
            kept += node.second.size();
    }
    EXPECT_EQ(kept, audio("loose").size());
    EXPECT_EQ(cache->strayBytes(), kept);
    EXPECT_EQ(cache->readBack().strayBytes, kept);
}

// A folder that could not be read in this reading still has the copy an
// earlier reading read; it is no copy to weigh, and the copy read now stays.
TEST_F(PlaylistMergeTest, OnlyCopiesReadWholeInTheReadingAreWeighed) {
    const PlaylistPtr earlier = playlist("fb", "Alpha", {track("fb", "k1", "One"), track("fb", "k2", "Two")});
    fixture.seed(earlier);
    fixture.seedIndex({earlier});
    WebDav::Client client = fixture.client();
    ASSERT_FALSE(cache->update(client).hasError());

    const PlaylistPtr now = playlist("fa", "Alpha", {track("fa", "k1", "One")});
    fixture.seed(now);
    fixture.seedIndex({now, earlier});
    fixture.watch.failRequest("PROPFIND", "/personal/fb", 403);
    const Tree before = fixture.tree();
    const size_t from = fixture.mark();
    ASSERT_FALSE(cache->update(client).hasError());
    EXPECT_EQ(deletes(from), Strings());
    EXPECT_EQ(fixture.tree(), before);
    EXPECT_FALSE(cache->isWhole());
}

// Each spelling of an entry names the one folder it lies in: none reads as a
// folder without its playlist file, nor as a second copy of the playlist,
// and the master is written back naming the folder once.
TEST_F(PlaylistMergeTest, EverySpellingOfAMasterEntryNamesOneFolder) {
    const PlaylistPtr alpha = playlist("fa", "Alpha", {track("fa", "k1", "One")});
    const struct {
        const char* name;
        Strings entries;
    } cases[] = {
        {"doubled slash", {"fa//playlist.jspf"}},
        {"doubled slash beside the path", {"fa/playlist.jspf", "fa//playlist.jspf"}},
        {"dot", {"./fa/playlist.jspf", "fa/./playlist.jspf"}},
        {"other case on a store that folds it", {"FA/playlist.jspf", "fa/playlist.jspf"}},
        {"twice", {"fa/playlist.jspf", "fa/playlist.jspf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixture.watch.remove("/personal");
        fixture.watch.addFolder("/personal");
        fixture.seed(alpha);
        seedMaster(c.entries);
        // Asked for "FA", a store that folds case answers with the folder as
        // asked and its files as they are spelt.
        fixture.watch.failRequest("PROPFIND", "/personal/FA", 207,
                                  testpeers::StandInWatch::listing(
                                      {"/personal/FA/"}, {"/personal/fa/k1.sbc", "/personal/fa/playlist.jspf"}),
                                  "application/xml");
        const size_t from = fixture.mark();
        WebDav::Client client = fixture.client();
        auto reading = PersonalMusicCache::create();
        ASSERT_FALSE(reading->update(client).hasError());
        EXPECT_EQ(deletes(from), Strings());
        EXPECT_EQ(fixture.watch.fileContent("/personal/fa/k1.sbc"), audio("k1"));
        EXPECT_EQ(reading->loadedPlaylists().size(), 1u);
        EXPECT_EQ(masterPaths(), Strings{"/personal/fa/playlist.jspf"});
        EXPECT_TRUE(reading->isWhole());
        fixture.watch.clearFaults();
    }
}

// On a store that folds letter case, "F1" and "f1" are one folder. Asked for
// "F1", it lists the folder as asked and its files as they are spelt:
// nothing acts on that listing, and the folder keeps its playlist.
TEST(PlaylistMergeCaseTest, OnAStoreThatFoldsCaseEverySpellingNamesTheListedFolder) {
    const PlaylistPtr alpha = playlist("f1", "Alpha", {track("f1", "k1", "One")});
    for (const Strings& entries : {Strings{"F1/playlist.jspf"}, Strings{"F1/playlist.jspf", "f1/playlist.jspf"},
                                   Strings{"f1/playlist.jspf", "F1/playlist.jspf"}}) {
        SCOPED_TRACE(entries.front() + " of " + std::to_string(entries.size()));
        testpeers::InMemoryWatch::Options options;
        options.foldCase = true;
        const auto watch = testpeers::InMemoryWatch::create(options);
        watch->addFile("/personal/f1/k1.sbc", audio("k1"));
        watch->addFile("/personal/f1/playlist.jspf", text(Music::JSPF::writePlaylist(alpha)));
        auto master = std::make_shared<Music::MasterPlaylist>();
        for (const std::string& entry : entries)
            master->entries.push_back({"Alpha", "/personal/" + entry, "id"});
        watch->addFile("/personal/playlists.jspf", text(Music::JSPF::writeMasterPlaylist(master, "/personal")));
        const Tree before = watch->tree("/personal/f1");

        WebDav::Client client(watch, nullptr);
        auto cache = PersonalMusicCache::create();
        ASSERT_FALSE(cache->update(client).hasError());
        for (const auto& request : watch->requests())
            EXPECT_NE(request.method, "DELETE") << request.path;
        EXPECT_EQ(watch->tree("/personal/f1"), before);
        EXPECT_EQ(cache->loadedPlaylists().size(), 1u);
        EXPECT_TRUE(cache->isWhole());
        const auto written = Music::JSPF::readMasterPlaylist(
            watch->fileContent("/personal/playlists.jspf").value_or(""), "/personal");
        ASSERT_TRUE(written);
        ASSERT_EQ(written->entries.size(), 1u);
        EXPECT_EQ(written->entries.front().path, "/personal/f1/playlist.jspf");
    }
}

// Counts the times a file is replaced by a rename into its folder, as a
// record is rewritten. The moves away from the temporary files are watched
// too: the kernel folds an event into the one before it when the two are
// alike, as two moves onto one name are.
class Replacements {
public:
    explicit Replacements(const std::string& file)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(WebDav::Path(file).fileName()) {
        if (fd_ >= 0)
            ::inotify_add_watch(fd_, WebDav::Path(file).parent().str().c_str(), IN_MOVED_FROM | IN_MOVED_TO);
    }
    ~Replacements() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Replacements(const Replacements&) = delete;
    Replacements& operator=(const Replacements&) = delete;

    bool valid() const { return fd_ >= 0; }

    // Since the last call.
    int count() {
        int found = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(fd_, buffer, sizeof(buffer))) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_MOVED_TO) && event->len > 0 && name_ == event->name)
                    ++found;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return found;
    }

private:
    int fd_;
    std::string name_;
};

// The copies that go, and every other folder read whole, are forgotten by
// the record in one rewrite: a rewrite for each copy made a reading of a
// long record with many copies take minutes.
TEST_F(PlaylistMergeTest, AReadingRewritesTheRecordOnce) {
    const std::string file = testsupport::rootPath("record/watch.uploads");
    auto record = std::make_shared<Music::UploadRecord>(file);
    std::vector<PlaylistPtr> copies;
    for (const std::string folder : {"fa", "fb", "fc", "fd"}) {
        copies.push_back(playlist(folder, "Alpha", {track(folder, "k1", "One")}));
        fixture.seed(copies.back());
        Music::UploadRecord::Upload upload;
        upload.path = copies.back()->tracks.front()->path;
        upload.size = int64_t(audio("k1").size());
        upload.key = "k1";
        upload.sourcePaths = {"/music/One.mp3"};
        upload.playlistName = "Alpha";
        upload.identity = copies.back()->description.identity;
        record->append(upload);
    }
    fixture.seedIndex({copies.front()});
    Replacements replacements(file);
    ASSERT_TRUE(replacements.valid());

    cache->setUploadRecord(record);
    WebDav::Client client = fixture.client();
    ASSERT_FALSE(cache->update(client).hasError());
    EXPECT_EQ(replacements.count(), 1);
    for (const char* gone : {"fb", "fc", "fd"})
        EXPECT_FALSE(fixture.watch.exists(std::string("/personal/") + gone)) << gone;
    EXPECT_TRUE(fixture.watch.exists("/personal/fa/k1.sbc"));
    EXPECT_TRUE(Music::UploadRecord(file).uploadsIn("/personal/fb").empty());
}

}  // namespace
