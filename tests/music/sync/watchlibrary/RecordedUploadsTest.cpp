#include "tests/music/sync/WatchLibrary.h"
#include "tests/peers/InMemoryWatch.h"
#include "tests/support/TestSupport.h"

#include "music/sync/jspf/JSPFWriter.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "webdav/Client.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Answer = testpeers::InMemoryWatch::Answer;
using Music::PersonalMusicCache;
using Music::UploadRecord;
using synctest::audio;
using synctest::playlist;
using synctest::text;
using synctest::track;
using testpeers::InMemoryWatch;
using Playlists = std::vector<std::shared_ptr<const Music::RemotePlaylist>>;
using Strings = std::vector<std::string>;

// The watch holding the playlists' folders, master and all-tracks playlists
// as the program writes them.
std::shared_ptr<InMemoryWatch> watchHolding(const Playlists& lists) {
    synctest::WatchFixture made;
    for (const auto& list : lists)
        made.seed(list);
    made.seedIndex(lists);
    auto watch = InMemoryWatch::create();
    for (const auto& entry : made.watch.tree("/personal")) {
        if (entry.second == "<folder>")
            watch->addFolder(entry.first);
        else
            watch->addFile(entry.first, entry.second);
    }
    return watch;
}

Strings deletesOf(const InMemoryWatch& watch) {
    Strings deletes;
    for (const auto& request : watch.requests()) {
        if (request.method == "DELETE")
            deletes.push_back(request.path);
    }
    return deletes;
}

Strings recordedIn(UploadRecord& record, const std::string& folder) {
    Strings paths;
    for (const UploadRecord::Upload& upload : record.uploadsIn(folder))
        paths.push_back(upload.path);
    return paths;
}

// The record forgets an upload only on a listing of its folder, just read
// whole, that lists it in the playlist or does not show it: a sync that was
// cut left whole files in a playlist's folder that its file does not list
// yet, and only the record says they are the playlist's next tracks.
class RecordedUploadsTest : public testing::Test {
protected:
    // Sent as the sync sends a track: for its entry of the playlist.
    UploadRecord::Upload uploadOf(const Music::RemoteTrackPtr& sent,
                                  const std::shared_ptr<const Music::RemotePlaylist>& list) const {
        UploadRecord::Upload upload;
        upload.path = sent->path;
        upload.size = sent->size;
        upload.key = sent->key();
        upload.metadata = sent->metadata;
        upload.sourcePaths = {"/music/" + sent->metadata.title + ".mp3"};
        upload.playlistName = list->description.name;
        upload.identity = list->description.identity;
        return upload;
    }

    // Alpha as its last write left it: listing only its first `listed`
    // tracks, the others on the watch whole and in the record.
    std::shared_ptr<InMemoryWatch> alphaBeingBuilt(size_t listed, UploadRecord& record) const {
        Music::RemotePlaylist::Builder builder(alpha);
        builder.clearContent();
        for (size_t i = 0; i < listed; ++i)
            builder.content()->addItem(alpha->items[i]->id.key, alpha->items[i]->track);
        auto watch = watchHolding({builder.build()});
        for (size_t i = listed; i < alpha->tracks.size(); ++i) {
            watch->addFile(alpha->tracks[i]->path, audio(alpha->tracks[i]->key()));
            record.append(uploadOf(alpha->tracks[i], alpha));
        }
        return watch;
    }

    const std::shared_ptr<const Music::RemotePlaylist> alpha =
        playlist("fa", "Alpha", {track("fa", "k1", "One"), track("fa", "k2", "Two")});
    const std::string alphaFile = "/personal/fa/playlist.jspf";
};

// A playlist file that lists none of its tracks yet, or only the first, is a
// playlist being built: the whole uploads the record names beside it are
// listed after what it lists, and nothing is deleted. A watch that refuses
// the file listing them leaves the folder unread, with its files and its
// record.
TEST_F(RecordedUploadsTest, WholeUploadsBesideAPlaylistFileAreListedAfterItsTracks) {
    const struct {
        const char* name;
        size_t listed;
        bool refuseWrite;
    } cases[] = {
        {"the file lists no track", 0, false},
        {"the file lists the first track", 1, false},
        {"the watch refuses the file listing them", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = std::make_shared<UploadRecord>(testsupport::rootPath(std::string(c.name) + ".uploads"));
        const auto watch = alphaBeingBuilt(c.listed, *record);
        if (c.refuseWrite)
            watch->failRequest("PUT", alphaFile, Answer::withStatus(403));
        const auto cache = PersonalMusicCache::create();
        cache->setUploadRecord(record);
        WebDav::Client client(watch, nullptr);
        ASSERT_FALSE(cache->update(client).hasError());

        EXPECT_EQ(deletesOf(*watch), Strings());
        for (const auto& sent : alpha->tracks)
            EXPECT_TRUE(watch->exists(sent->path)) << sent->path;
        if (c.refuseWrite) {
            EXPECT_EQ(cache->unreadFolders(), std::vector<WebDav::Path>{WebDav::Path("/personal/fa")});
            EXPECT_EQ(recordedIn(*record, "/personal/fa").size(), alpha->tracks.size() - c.listed);
            continue;
        }
        EXPECT_TRUE(cache->isWhole());
        EXPECT_EQ(watch->fileContent(alphaFile).value_or(""), text(Music::JSPF::writePlaylist(alpha)));
        EXPECT_EQ(recordedIn(*record, "/personal/fa"), Strings());
    }
}

// Alpha's folder holds its two tracks, whole by the record, and no playlist
// file; the master does not name it. A watch that refuses the file listing
// them leaves them outside any playlist, and they go, as they do beside a
// changed copy of it that the watch kept; one that refuses it after writing
// it holds a playlist that lists them: they stay, and the folder is unread
// until a reading reads the file, so too when the file is then answered
// shorter than its listing says, which is no changed copy the watch kept.
TEST_F(RecordedUploadsTest, UploadsWithoutAPlaylistFileGoOnlyWhenTheFileListingThemWasNotMade) {
    Answer damaged = Answer::withStatus(403, true);
    damaged.kept = [](std::string body) { return body.replace(0, 1, "#"); };
    const struct {
        const char* name;
        Answer answer;
        bool carriedOut;
        Answer read = Answer::normal();
    } cases[] = {
        {"the write is refused", Answer::withStatus(403), false},
        {"the write is refused after it was made", Answer::withStatus(403, true), true},
        {"the write is refused, a changed copy kept", damaged, false},
        {"the write is refused after it was made, then answered short", Answer::withStatus(403, true), true,
         Answer::changedBody([](const std::string& bytes) { return bytes.substr(1); })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = std::make_shared<UploadRecord>(testsupport::rootPath(std::string(c.name) + ".uploads"));
        const auto watch = watchHolding({});
        for (const auto& sent : alpha->tracks) {
            watch->addFile(sent->path, audio(sent->key()));
            record->append(uploadOf(sent, alpha));
        }
        watch->failRequest("PUT", alphaFile, c.answer, 1);
        watch->failRequest("GET", alphaFile, c.read, 1);
        const auto cache = PersonalMusicCache::create();
        cache->setUploadRecord(record);
        WebDav::Client client(watch, nullptr);
        ASSERT_FALSE(cache->update(client).hasError());

        for (const auto& sent : alpha->tracks)
            EXPECT_EQ(watch->exists(sent->path), c.carriedOut) << sent->path;
        EXPECT_EQ(cache->holdsUnreadFolders(), c.carriedOut);
        if (!c.carriedOut)
            continue;
        ASSERT_FALSE(cache->update(client).hasError());
        EXPECT_TRUE(cache->isWhole());
        EXPECT_EQ(deletesOf(*watch), Strings());
        const auto kept = cache->loadedPlaylistWithIdentity(alpha->description.identity.text);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->tracks.size(), alpha->tracks.size());
    }
}

// Alpha is on the watch twice, both copies named by the master: "fa" lists
// One and holds Two whole by the record, "fb" lists One. A first reading
// could not read "fa"; the next one weighs the copies each with what was
// sent into its own folder, and "fa", the fuller, stays with Two listed.
TEST_F(RecordedUploadsTest, EachCopyOfAPlaylistListsTheUploadsSentIntoItsOwnFolder) {
    const auto copy = playlist("fb", "Alpha", {track("fb", "k1", "One")});
    Music::RemotePlaylist::Builder first(alpha);
    first.clearContent();
    first.content()->addItem(alpha->items[0]->id.key, alpha->items[0]->track);
    const auto watch = watchHolding({first.build(), copy});
    watch->addFile(alpha->tracks[1]->path, audio(alpha->tracks[1]->key()));
    auto record = std::make_shared<UploadRecord>(testsupport::rootPath("copies.uploads"));
    record->append(uploadOf(alpha->tracks[1], alpha));

    const auto cache = PersonalMusicCache::create();
    cache->setUploadRecord(record);
    WebDav::Client client(watch, nullptr);
    watch->failRequest("PROPFIND", "/personal/fa", Answer::withStatus(500));
    ASSERT_FALSE(cache->update(client).hasError());
    ASSERT_EQ(cache->unreadFolders(), std::vector<WebDav::Path>{WebDav::Path("/personal/fa")});
    watch->clearFaults();
    ASSERT_FALSE(cache->update(client).hasError());

    EXPECT_TRUE(watch->exists(alpha->tracks[1]->path));
    const auto kept = cache->loadedPlaylistWithIdentity(alpha->description.identity.text);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->remotePath, alphaFile);
    EXPECT_EQ(kept->tracks.size(), 2u);
    EXPECT_EQ(watch->fileContent(alphaFile).value_or(""), text(Music::JSPF::writePlaylist(alpha)));
}

// Alpha's copy in "fb" lists One; "fa" holds One and Two whole by the
// record but no playlist file, and the master names neither. The file the
// reading writes into "fa" from the record makes a copy the library made:
// the copy the watch held stays, though it has fewer tracks.
TEST_F(RecordedUploadsTest, ACopyWrittenFromTheRecordOutranksNoneTheWatchHeld) {
    const auto copy = playlist("fb", "Alpha", {track("fb", "k1", "One")});
    const auto watch = watchHolding({});
    watch->addFile("/personal/fb/playlist.jspf", text(Music::JSPF::writePlaylist(copy)));
    watch->addFile(copy->tracks[0]->path, audio(copy->tracks[0]->key()));
    auto record = std::make_shared<UploadRecord>(testsupport::rootPath("made.uploads"));
    for (const auto& sent : alpha->tracks) {
        watch->addFile(sent->path, audio(sent->key()));
        record->append(uploadOf(sent, alpha));
    }

    const auto cache = PersonalMusicCache::create();
    cache->setUploadRecord(record);
    WebDav::Client client(watch, nullptr);
    ASSERT_FALSE(cache->update(client).hasError());

    const auto kept = cache->loadedPlaylistWithIdentity(alpha->description.identity.text);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->remotePath, "/personal/fb/playlist.jspf");
    EXPECT_TRUE(watch->exists(copy->tracks[0]->path));
    EXPECT_FALSE(watch->exists(alphaFile));
}

// A reading that did not read the folder (the root's listing failed, the
// folder's listing failed or answered 404 where the root did not list it,
// its playlist file was not served) or took it for gone (its playlist file,
// which the master names, answered 404 as well) settles nothing there: nothing is
// written or deleted in it, and the record keeps what it names in it. The
// next reading lists it.
TEST_F(RecordedUploadsTest, AFolderThatWasNotReadKeepsItsRecordedUploads) {
    struct Fault {
        const char* method;
        const char* path;
        Answer answer;
    };
    const struct {
        const char* name;
        std::vector<Fault> faults;
        // The reading took the folder for gone: the library holds nothing it
        // could not read.
        bool whole;
    } cases[] = {
        {"root listing answers 500", {{"PROPFIND", "/personal", Answer::withStatus(500)}}, false},
        {"root listing answers 403", {{"PROPFIND", "/personal", Answer::withStatus(403)}}, false},
        {"root listing unanswered", {{"PROPFIND", "/personal", Answer::lost()}}, false},
        {"folder listing answers 507", {{"PROPFIND", "/personal/fa", Answer::withStatus(507)}}, false},
        {"folder listing answers 404, the root leaving it out",
         {{"PROPFIND", "/personal", Answer::listingWithout("fa")},
          {"PROPFIND", "/personal/fa", Answer::withStatus(404)}},
         false},
        {"folder listing and playlist file answer 404, the root leaving it out",
         {{"PROPFIND", "/personal", Answer::listingWithout("fa")},
          {"PROPFIND", "/personal/fa", Answer::withStatus(404)},
          {"PROPFIND", "/personal/fa/playlist.jspf", Answer::withStatus(404)}},
         true},
        {"playlist file answers 404", {{"GET", "/personal/fa/playlist.jspf", Answer::withStatus(404)}}, false},
        {"playlist file answers 403", {{"GET", "/personal/fa/playlist.jspf", Answer::withStatus(403)}}, false},
        {"playlist file answers 500", {{"GET", "/personal/fa/playlist.jspf", Answer::withStatus(500)}}, false},
        {"playlist file unanswered", {{"GET", "/personal/fa/playlist.jspf", Answer::lost()}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = std::make_shared<UploadRecord>(testsupport::rootPath(std::string(c.name) + ".uploads"));
        const auto watch = alphaBeingBuilt(1, *record);
        const auto before = watch->tree("/personal/fa");
        for (const Fault& fault : c.faults)
            watch->failRequest(fault.method, fault.path, fault.answer);
        WebDav::Client client(watch, nullptr);
        const auto faulty = PersonalMusicCache::create();
        faulty->setUploadRecord(record);
        faulty->update(client);

        EXPECT_EQ(faulty->isWhole(), c.whole);
        EXPECT_EQ(watch->tree("/personal/fa"), before);
        EXPECT_EQ(recordedIn(*record, "/personal/fa"), Strings{alpha->tracks[1]->path});

        watch->clearFaults();
        const auto healthy = PersonalMusicCache::create();
        healthy->setUploadRecord(record);
        ASSERT_FALSE(healthy->update(client).hasError());
        EXPECT_TRUE(healthy->isWhole());
        EXPECT_EQ(watch->fileContent(alphaFile).value_or(""), text(Music::JSPF::writePlaylist(alpha)));
        EXPECT_EQ(recordedIn(*record, "/personal/fa"), Strings());
    }
}

}  // namespace
