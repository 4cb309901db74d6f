#include "tests/music/sync/service/SyncEndToEndFixture.h"

#include "tests/support/TestSupport.h"

#include "music/library/RemotePlaylist.h"
#include "music/sync/jspf/JSPFReader.h"
#include "music/sync/watchlibrary/FolderNotes.h"
#include "webdav/Path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace synctest {
namespace {

// Calls the action when the run takes its first operation off the queue: the
// run's first reading of the library is over, its read-back is still ahead.
class FirstOperationHook : public Music::SyncServiceListener {
public:
    explicit FirstOperationHook(std::function<void()> action) : action_(std::move(action)) {}
    void stateChanged(const std::shared_ptr<Music::Service>&, Music::Service::State, Music::Service::State) override {}
    void operationStarted(const std::shared_ptr<SyncService>&, const OperationPtr&) override {
        if (action_)
            std::exchange(action_, nullptr)();
    }

private:
    std::function<void()> action_;
};

// A folder the run could not read.
struct Unread {
    const char* name;
    // "<kept>" stands for the folder of "Kept".
    const char* path;
    int status;
    // Not empty: the listing leaves out this child instead of failing.
    const char* leftOut;
    // From the run's first reading on, or only once its operations began.
    bool fromTheStart;
    // The run's first reading could read "Old" and send "Fresh".
    bool operationsRun;
};

void PrintTo(const Unread& row, std::ostream* out) {
    *out << row.name;
}

// The watch holds "Old" and "Kept", which this computer sent, and the
// program starts again on it.
class UnreadFolderLibrary : public SyncEndToEndTest {
protected:
    bool onMemoryWatch() const override { return true; }

    void SetUp() override {
        SyncEndToEndTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const auto tracks = makeTracks({{"A", "wav", 2}, {"B", "mp3", 2}, {"C", "m4a", 2}, {"D", "wav", 2}});
        ASSERT_EQ(tracks.size(), 4u);
        old = playlist("Old", {tracks[0], tracks[1]});
        kept = playlist("Kept", {tracks[2]});
        keptTrack = tracks[2];
        fresh = playlist("Fresh", {tracks[3]});
        // The rows share the library; the program starts again on it, and
        // its first run reads it afresh.
        ASSERT_NO_FATAL_FAILURE(startFromLibrary("Old and Kept, read afresh", [this] {
            const auto first = sync({{}, {old, kept}});
            ASSERT_TRUE(first);
            ASSERT_EQ(first->status, 0);
        }));
        const auto read = refresh();
        ASSERT_EQ(read.count(old->description.identity.text), 1u);
        ASSERT_EQ(read.count(kept->description.identity.text), 1u);
        oldOnWatch = read.at(old->description.identity.text);
        keptFolder = WebDav::Path(read.at(kept->description.identity.text)->remotePath).parent().str();
    }

    SyncService::Params change() const { return {{oldOnWatch}, {kept, fresh}}; }

    std::string pathOf(const std::string& pattern) const {
        const size_t at = pattern.find("<kept>");
        return at == std::string::npos ? pattern : std::string(pattern).replace(at, 6, keptFolder);
    }

    // The titles the watch's master playlist names.
    Strings masterTitles() const {
        Strings titles;
        const auto master =
            Music::JSPF::readMasterPlaylist(watch.file("/personal/playlists.jspf").value_or(""), "/personal");
        if (master) {
            for (const auto& entry : master->entries)
                titles.push_back(entry.title);
        }
        std::sort(titles.begin(), titles.end());
        return titles;
    }

    // The web API's reservation against the playlist files and the audio
    // bytes on the watch.
    Strings reservationAgainstTheWatch() const {
        int playlists = 0;
        uint64_t bytes = 0;
        for (const auto& entry : watch.tree()) {
            const std::string name = WebDav::Path(entry.first).fileName();
            if (name == "playlist.jspf" && entry.first != "/personal/playlist.jspf")
                ++playlists;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".sbc") == 0)
                bytes += entry.second.size();
        }
        for (const auto& service : peers.webApi.storageServices()) {
            if (service.id != testpeers::StandInWebApi::MusicServiceId)
                continue;
            if (service.numEntities == playlists && service.allocatedBytes == bytes)
                return {};
            return {"reserved " + std::to_string(service.numEntities) + " playlists of " +
                    std::to_string(service.allocatedBytes) + " bytes, the watch holds " + std::to_string(playlists) +
                    " of " + std::to_string(bytes)};
        }
        return {"no reservation"};
    }

    std::shared_ptr<const Music::LocalPlaylist> old;
    std::shared_ptr<const Music::LocalPlaylist> kept;
    Music::LocalTrackPtr keptTrack;
    std::shared_ptr<const Music::LocalPlaylist> fresh;
    std::shared_ptr<const Music::RemotePlaylist> oldOnWatch;
    std::string keptFolder;
};

// The user unticks every playlist on the watch: an untick of all is an
// untick of each, which the run carries out whole, though no playlist is
// left on the watch.
TEST_F(UnreadFolderLibrary, UntickingEveryPlaylistTakesThemAllOff) {
    SyncService::Params params;
    for (const auto& held : refresh())
        params.playlistsToDelete.push_back(held.second);
    ASSERT_EQ(params.playlistsToDelete.size(), 2u);
    const auto result = sync(params);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 0);
    EXPECT_EQ(masterTitles(), Strings());
    EXPECT_EQ(playlistFilesTitled("Old") + playlistFilesTitled("Kept"), 0u);
    EXPECT_EQ(foldersWithoutPlaylistFile(), Strings());
    EXPECT_EQ(reservationAgainstTheWatch(), Strings());
}

// The user unticks "Old", and the watch refuses the delete of one of its
// audio files for good. The other file goes, but the playlist file stays,
// listing the file the watch keeps: a folder without its playlist file would
// hold a file that no playlist lists, which a checker of the library on the
// watch rejects. The run is no success and the untick stays; a tick of "Old"
// meanwhile sends only the file that went; once the watch lets it, the next
// untick takes the folder off.
TEST_F(UnreadFolderLibrary, AnAudioFileTheWatchKeepsKeepsThePlaylistFileAndTheUntick) {
    ASSERT_EQ(oldOnWatch->tracks.size(), 2u);
    const std::string refused = oldOnWatch->tracks[0]->path;
    const std::string taken = oldOnWatch->tracks[1]->path;
    watch.fail("DELETE", refused, 403);
    const SyncService::Params untick{{oldOnWatch}, {kept}};
    const auto checkLibrary = [this] {
        EXPECT_EQ(foldersWithoutPlaylistFile(), Strings());
        EXPECT_EQ(audit(), Strings());
        EXPECT_EQ(reservationProblems(), Strings());
        EXPECT_EQ(reservationAgainstTheWatch(), Strings());
    };

    const auto faulted = sync(untick);
    ASSERT_TRUE(faulted);
    EXPECT_NE(faulted->status, 0);
    EXPECT_TRUE(watch.holds(refused));
    EXPECT_FALSE(watch.holds(taken));
    EXPECT_EQ(playlistFilesTitled("Old"), 1u);
    EXPECT_EQ(masterTitles(), (Strings{"Kept", "Old"}));
    checkLibrary();

    size_t from = watch.requestCount();
    const auto ticked = sync({{}, {old, kept}});
    ASSERT_TRUE(ticked);
    EXPECT_EQ(ticked->status, 0);
    EXPECT_EQ(sentAudio(from), Strings{WebDav::Path(taken).fileName()});
    EXPECT_EQ(playlistFilesTitled("Old"), 1u);
    checkLibrary();

    watch.clearFaults();
    from = watch.requestCount();
    const auto healthy = sync(untick);
    ASSERT_TRUE(healthy);
    EXPECT_EQ(healthy->status, 0);
    EXPECT_EQ(sentAudio(from), Strings());
    EXPECT_FALSE(watch.holds(refused));
    EXPECT_FALSE(watch.holds(taken));
    EXPECT_EQ(playlistFilesTitled("Old"), 0u);
    EXPECT_EQ(masterTitles(), Strings{"Kept"});
    checkLibrary();
}

// The user unticks "Old" and ticks "Fresh", and the watch answers the listing
// of a folder, or of the music root, in a way that contradicts what it listed
// or refuses it, or lists Kept's folder without its playlist file, which the
// master names and the run's first reading may have read whole. "Kept" keeps
// its folder, its master entry, its row and its room, nothing is sent twice,
// the run names what it could not read and does not pass for a success, and
// the next run without the fault heals the library.
class SyncUnreadFolderTest : public UnreadFolderLibrary, public testing::WithParamInterface<Unread> {};

TEST_P(SyncUnreadFolderTest, WhatCouldNotBeReadKeepsItsPlace) {
    const Unread& row = GetParam();
    const std::string path = pathOf(row.path);
    const auto failEvery = [this, &row, path] {
        if (*row.leftOut)
            watch.leaveOut(path, row.leftOut);
        else
            watch.fail("PROPFIND", path, row.status);
    };
    auto hook = std::make_shared<FirstOperationHook>(row.fromTheStart ? std::function<void()>() : failEvery);
    service->addListener(hook);
    if (row.fromTheStart)
        failEvery();
    const auto keptBefore = watch.tree(keptFolder);
    const size_t from = watch.requestCount();

    const auto result = sync(change());
    const bool hit = watch.faultMet();
    watch.clearFaults();
    ASSERT_TRUE(result);
    ASSERT_TRUE(hit) << "the run never listed " << path;

    EXPECT_NE(result->status, 0);
    EXPECT_NE(std::find(result->unreadFolders.begin(), result->unreadFolders.end(), keptFolder),
              result->unreadFolders.end());
    EXPECT_EQ(watch.tree(keptFolder), keptBefore);
    EXPECT_EQ(playlistFilesTitled("Kept"), 1u);
    EXPECT_EQ(playlistFilesTitled("Fresh"), row.operationsRun ? 1u : 0u);
    EXPECT_EQ(playlistFilesTitled("Old"), row.operationsRun ? 0u : 1u);
    EXPECT_EQ(sentAudio(from).size(), row.operationsRun ? 1u : 0u);
    EXPECT_EQ(masterTitles(), row.operationsRun ? (Strings{"Fresh", "Kept"}) : (Strings{"Kept", "Old"}));
    // No playlist file and no all-tracks playlist names a file the run
    // deleted, and what "Kept" holds stays in the room and on its row.
    EXPECT_EQ(audit(), Strings());
    EXPECT_EQ(reservationAgainstTheWatch(), Strings());
    const auto shown = provider->deviceData();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->playlists.count(kept->description.identity.text), 1u);
    for (const auto& operation : finishedOperations()) {
        if (operation->identifier() == kept->description.identity.text) {
            EXPECT_FALSE(operation->status().error) << *operation->status().error;
        }
    }

    const auto next = sync(change());
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 0);
    EXPECT_TRUE(next->unreadFolders.empty());
    EXPECT_EQ(audit(), Strings());
    EXPECT_EQ(foldersWithoutPlaylistFile(), Strings());
    EXPECT_EQ(reservationAgainstTheWatch(), Strings());
    EXPECT_EQ(masterTitles(), (Strings{"Fresh", "Kept"}));
    EXPECT_EQ(playlistFilesTitled("Kept"), 1u);
    EXPECT_EQ(playlistFilesTitled("Fresh"), 1u);
    EXPECT_EQ(sentAudio(from).size(), 1u);
}

// The user unticks "Old", and the listing of its folder is refused, by the
// removal or from the run's first reading on: nothing of the folder goes,
// and "Old" stays whole, named by the master and listed by the all-tracks
// playlist, in the room and on its row; its removal fails, so that the
// screens keep the untick, and the run fails naming the folder. Deleted
// ahead of that listing, Old's playlist file left its tracks in a folder
// without a playlist, a master naming a file that was gone, and a removal
// that reported no error. The next run without the fault removes "Old"
// whole.
class SyncUntickedFolderTest : public SyncUnreadFolderTest {};

TEST_P(SyncUntickedFolderTest, AnUntickedPlaylistWhoseFolderCannotBeListedStaysWhole) {
    const Unread& row = GetParam();
    const std::string oldFolder = WebDav::Path(oldOnWatch->remotePath).parent().str();
    const auto failEvery = [this, oldFolder] { watch.fail("PROPFIND", oldFolder, 403); };
    service->addListener(std::make_shared<FirstOperationHook>(row.fromTheStart ? std::function<void()>() : failEvery));
    if (row.fromTheStart)
        failEvery();
    const auto oldBefore = watch.tree(oldFolder);
    const size_t from = watch.requestCount();

    const auto result = sync(change());
    const bool hit = watch.faultMet();
    watch.clearFaults();
    ASSERT_TRUE(result);
    ASSERT_TRUE(hit) << "the run never listed " << oldFolder;

    EXPECT_NE(result->status, 0);
    EXPECT_NE(std::find(result->unreadFolders.begin(), result->unreadFolders.end(), oldFolder),
              result->unreadFolders.end());
    EXPECT_EQ(watch.tree(oldFolder), oldBefore);
    EXPECT_EQ(masterTitles(), (Strings{"Fresh", "Kept", "Old"}));
    EXPECT_EQ(playlistFilesTitled("Fresh"), 1u);
    EXPECT_EQ(sentAudio(from).size(), 1u);
    EXPECT_EQ(audit(), Strings());
    EXPECT_EQ(foldersWithoutPlaylistFile(), Strings());
    EXPECT_EQ(reservationAgainstTheWatch(), Strings());
    const auto shown = provider->deviceData();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->playlists.count(old->description.identity.text), 1u);
    size_t removals = 0;
    for (const auto& operation : finishedOperations()) {
        if (operation->identifier() == old->description.identity.text && !operation->playlist()) {
            ++removals;
            EXPECT_TRUE(operation->status().error);
        }
    }
    EXPECT_EQ(removals, 1u);

    const auto next = sync(change());
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 0);
    EXPECT_FALSE(watch.holds(oldFolder));
    EXPECT_EQ(masterTitles(), (Strings{"Fresh", "Kept"}));
    EXPECT_EQ(audit(), Strings());
    EXPECT_EQ(foldersWithoutPlaylistFile(), Strings());
    EXPECT_EQ(reservationAgainstTheWatch(), Strings());
}

INSTANTIATE_TEST_SUITE_P(
    Readings, SyncUnreadFolderTest,
    testing::Values(Unread{"KeptListingAnswers404AtTheReadBack", "<kept>", 404, "", false, true},
                    Unread{"RootListingAnswers404", "/personal", 404, "", true, false},
                    Unread{"KeptListingForbiddenFromTheStart", "<kept>", 403, "", true, true},
                    Unread{"KeptListingLeavesOutItsPlaylistFileAtTheReadBack", "<kept>", 207, "playlist.jspf", false,
                           true},
                    Unread{"KeptListingLeavesOutItsPlaylistFileFromTheStart", "<kept>", 207, "playlist.jspf", true,
                           true}),
    [](const testing::TestParamInfo<Unread>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Removals, SyncUntickedFolderTest,
    testing::Values(Unread{"OldListingForbiddenAtTheRemoval", "<old>", 403, "", false, true},
                    Unread{"OldListingForbiddenFromTheStart", "<old>", 403, "", true, true}),
    [](const testing::TestParamInfo<Unread>& info) { return std::string(info.param.name); });

// "Kept", renamed on this computer, while its folder cannot be read from the
// program's first reading on, and the screens were never shown the watch:
// its master entry bears the old name, yet the library knows the folder
// holds that playlist, and holds it back rather than send a second copy that
// the merge would later delete. The next run without the fault renames it.
TEST_F(UnreadFolderLibrary, ARenamedPlaylistInAnUnreadFolderIsNotSentAgain) {
    provider->setDeviceData(nullptr);
    Music::LocalPlaylist::Builder builder;
    builder.playlist()->description = kept->description;
    builder.playlist()->description.name = "Kept anew";
    builder.content()->addItem(keptTrack->path, keptTrack);
    const std::shared_ptr<const Music::LocalPlaylist> renamed = builder.build();
    ASSERT_EQ(renamed->description.identity.text, kept->description.identity.text);
    watch.fail("PROPFIND", keptFolder, 403);
    const size_t from = watch.requestCount();

    const auto result = sync({{}, {renamed}});
    const bool hit = watch.faultMet();
    watch.clearFaults();
    ASSERT_TRUE(result);
    ASSERT_TRUE(hit) << "the run never listed " << keptFolder;
    EXPECT_NE(result->status, 0);
    EXPECT_EQ(playlistFilesTitled("Kept"), 1u);
    EXPECT_EQ(playlistFilesTitled("Kept anew"), 0u);
    EXPECT_EQ(sentAudio(from), Strings());
    EXPECT_EQ(masterTitles(), (Strings{"Kept", "Old"}));
    EXPECT_EQ(reservationAgainstTheWatch(), Strings());

    const auto next = sync({{}, {renamed}});
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 0);
    EXPECT_EQ(playlistFilesTitled("Kept"), 0u);
    EXPECT_EQ(playlistFilesTitled("Kept anew"), 1u);
    EXPECT_EQ(sentAudio(from), Strings());
    EXPECT_EQ(masterTitles(), (Strings{"Kept anew", "Old"}));
    EXPECT_EQ(audit(), Strings());
    EXPECT_EQ(reservationAgainstTheWatch(), Strings());
}

// The playlist file of "Kept", which another computer may have written,
// answers whole with JSON that holds its tracks in a form this version does
// not read, and the program's first reading after a start meets it. Taken
// for an empty playlist, its file, its audio and its folder went, the master
// was rewritten without it, and the run said SUCCESS. The folder stays as it
// is, with its master entry and its room, and the run does not pass for a
// success; once the file reads again, the next run is whole.
TEST_F(UnreadFolderLibrary, APlaylistFileOfAnotherFormIsUnreadNeverEmpty) {
    const std::string file = keptFolder + "/playlist.jspf";
    const std::optional<std::string> body = watch.file(file);
    ASSERT_TRUE(body);
    const char* const others[] = {
        R"({"playlist": 7})",
        R"({"playlist": "Zeta"})",
        R"({"playlist": [{"title": "Zeta"}]})",
        R"({"playlist": {"title": "Kept", "track": {"title": "C", "location": ["C.sbc"]}}})",
    };
    for (const char* other : others) {
        SCOPED_TRACE(other);
        ASSERT_NO_FATAL_FAILURE(restartProgram());
        provider->setDeviceData(nullptr);
        watch.add(file, other);
        const auto before = watch.tree(keptFolder);

        const auto faulted = sync({{}, {old}});
        ASSERT_TRUE(faulted);
        EXPECT_NE(faulted->status, 0);
        EXPECT_NE(std::find(faulted->unreadFolders.begin(), faulted->unreadFolders.end(), keptFolder),
                  faulted->unreadFolders.end());
        EXPECT_EQ(watch.tree(keptFolder), before);
        EXPECT_EQ(masterTitles(), (Strings{"Kept", "Old"}));
        EXPECT_EQ(reservationAgainstTheWatch(), Strings());

        watch.add(file, *body);
        const auto healthy = sync({{}, {old}});
        ASSERT_TRUE(healthy);
        EXPECT_EQ(healthy->status, 0);
        EXPECT_TRUE(healthy->unreadFolders.empty());
        EXPECT_EQ(watch.file(file), body);
        EXPECT_EQ(masterTitles(), (Strings{"Kept", "Old"}));
        EXPECT_EQ(audit(), Strings());
        EXPECT_EQ(foldersWithoutPlaylistFile(), Strings());
        EXPECT_EQ(reservationAgainstTheWatch(), Strings());
    }
}

// What this computer noted of the watch's folders is lost, the screens have
// shown nothing yet, and the watch answers the listing of its music root
// and its master playlist with 404, while it holds both: it answers the
// root's making with 405. Taken for an empty watch, the reservation was
// posted as nothing, the rows said the playlists were not on the watch, and
// the user's tick had an empty all-tracks playlist written. The watch is
// left unread, at a second such run too: nothing is written, the
// reservation stays what the watch holds, and the next run without the
// fault sends only the new playlist.
TEST_F(UnreadFolderLibrary, TwoAnswers404AgainstARootThatIsThereLeaveTheWatchUnread) {
    ASSERT_NO_FATAL_FAILURE(stopStack());
    size_t lost = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(testsupport::rootPath(""))) {
        if (entry.is_regular_file() && entry.path().extension() == Music::FolderNotes::kExtension) {
            std::filesystem::resize_file(entry.path(), 0);
            ++lost;
        }
    }
    ASSERT_EQ(lost, 1u);
    startStack();
    provider->setDeviceData(nullptr);
    const auto before = watch.tree();
    const size_t from = watch.requestCount();

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        watch.fail("PROPFIND", "/personal", 404);
        watch.fail("GET", "/personal/playlists.jspf", 404);
        const auto faulted = sync({{}, {old, kept, fresh}});
        ASSERT_TRUE(faulted);
        ASSERT_TRUE(watch.faultMet());
        watch.clearFaults();
        EXPECT_NE(faulted->status, 0);
        EXPECT_TRUE(watch.tree() == before);
        EXPECT_EQ(reservationAgainstTheWatch(), Strings());
        const auto shown = provider->deviceData();
        EXPECT_TRUE(!shown || shown->playlists.count(kept->description.identity.text) == 1);
    }

    const auto healthy = sync({{}, {old, kept, fresh}});
    ASSERT_TRUE(healthy);
    EXPECT_EQ(healthy->status, 0);
    EXPECT_EQ(sentAudio(from).size(), 1u);
    EXPECT_EQ(masterTitles(), (Strings{"Fresh", "Kept", "Old"}));
    EXPECT_EQ(playlistFilesTitled("Kept"), 1u);
    EXPECT_EQ(playlistFilesTitled("Old"), 1u);
    EXPECT_EQ(audit(), Strings());
    EXPECT_EQ(foldersWithoutPlaylistFile(), Strings());
    EXPECT_EQ(reservationAgainstTheWatch(), Strings());
}

// A folder that cannot be read, which nothing this computer noted, sent or
// read names, as another computer's may be.
struct Stranger {
    const char* name;
    // Of every listing of the folder; 0: the listing answers, and the
    // playlist file answers whole in a form this version cannot read.
    int status;
    // The runs by which a new playlist is sent at the latest.
    size_t runs;
};

void PrintTo(const Stranger& row, std::ostream* out) {
    *out << row.name;
}

// Held back for such a folder, a playlist the user ticked was never sent,
// run after run, and nothing said why. Across new starts of the program, it
// is sent by the third run at the latest, or at once beside a playlist file
// of another form, and only once; the folder stays as it is.
class SyncStrangerFolderTest : public UnreadFolderLibrary, public testing::WithParamInterface<Stranger> {};

TEST_P(SyncStrangerFolderTest, ANewPlaylistIsSentBesideAFolderThatCannotBeRead) {
    const Stranger& row = GetParam();
    const std::string folder = "/personal/Stranger";
    watch.add(folder, "<folder>");
    watch.add(folder + "/tone.sbc", std::string(4096, 'x'));
    watch.add(folder + "/playlist.jspf", R"({"playlist": "Zeta"})");
    const auto before = watch.tree(folder);
    const size_t from = watch.requestCount();

    size_t sentAt = 0;
    for (size_t run = 1; run <= 3 && sentAt == 0; ++run) {
        SCOPED_TRACE(run);
        ASSERT_NO_FATAL_FAILURE(restartProgram());
        if (row.status != 0)
            watch.fail("PROPFIND", folder, row.status);
        const auto result = sync({{}, {old, kept, fresh}});
        watch.clearFaults();
        ASSERT_TRUE(result);
        EXPECT_NE(std::find(result->unreadFolders.begin(), result->unreadFolders.end(), folder),
                  result->unreadFolders.end());
        EXPECT_EQ(watch.tree(folder), before);
        const Strings titles = masterTitles();
        if (std::find(titles.begin(), titles.end(), "Fresh") != titles.end())
            sentAt = run;
    }
    EXPECT_NE(sentAt, 0u);
    EXPECT_LE(sentAt, row.runs);
    EXPECT_EQ(sentAudio(from).size(), 1u);
    EXPECT_EQ(masterTitles(), (Strings{"Fresh", "Kept", "Old"}));
}

INSTANTIATE_TEST_SUITE_P(Folders, SyncStrangerFolderTest,
                         testing::Values(Stranger{"PlaylistFileOfAnotherForm", 0, 1},
                                         Stranger{"ListingForbidden", 403, 3}, Stranger{"ListingNotFound", 404, 3}),
                         [](const testing::TestParamInfo<Stranger>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace synctest
