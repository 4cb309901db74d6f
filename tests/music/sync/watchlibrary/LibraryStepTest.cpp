#include "tests/music/sync/WatchLibrary.h"
#include "tests/peers/InMemoryWatch.h"

#include "tests/support/ModelBuilders.h"

#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/watchlibrary/RunVerdict.h"
#include "webdav/Client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using Answer = testpeers::InMemoryWatch::Answer;
using Music::PersonalMusicCache;
using testpeers::InMemoryWatch;
using Tree = std::map<std::string, std::string>;

// One step of the library's work and how the watch answers it every time
// it comes: the error the run reports for it, whether the reading already
// reports it, and the files it leaves other than meant ("Old" gone, "Fresh"
// on the watch).
struct StepAnswer {
    const char* name;
    const char* method;
    const char* path;
    Answer answer;
    // None: only the library's not being whole tells of it.
    std::optional<WebDav::Error> reported;
    // The reading reports it, and the run changes nothing.
    bool endsReading;
    std::set<std::string> differing;
    // What the refusal left is only files outside any playlist: the library
    // is whole, their bytes counted as stray until the next reading.
    bool leavesStray = false;
};

std::optional<std::string> valueAt(const Tree& tree, const std::string& path) {
    const auto found = tree.find(path);
    return found == tree.end() ? std::nullopt : std::optional<std::string>(found->second);
}

void PrintTo(const StepAnswer& row, std::ostream* out) {
    *out << row.name;
}

// The watch holds "Old" and "Kept"; a run reads the library, removes "Old",
// adds "Fresh" and flushes while the watch fails one step of the work every
// time it comes. The run reports the failure or does not take the library
// for whole; every file but those the step left is as meant, nothing outside
// the music root is asked and no file is written twice. The next reading
// without the fault leaves the library whole, and the same change then
// leaves it as meant.
class LibraryStepTest : public testing::TestWithParam<StepAnswer> {
protected:
    void SetUp() override {
        auto first = PersonalMusicCache::create();
        ASSERT_FALSE(first->update(client).hasError());
        for (const auto& list : {old, kept}) {
            upload(list);
            first->setPlaylist(list);
        }
        ASSERT_FALSE(first->flush(client).hasError());
        ASSERT_TRUE(first->isWhole());
    }

    void upload(const std::shared_ptr<const Music::RemotePlaylist>& list) {
        for (const auto& item : list->tracks)
            watch->addFile(item->path, synctest::audio(item->key()));
    }

    // The sync's change: "Old" goes, "Fresh" comes.
    void change(PersonalMusicCache& library) {
        library.removePlaylist(old->remotePath);
        upload(fresh);
        library.setPlaylist(fresh);
    }

    // The paths where the watch's tree and the meant one differ.
    std::set<std::string> differingFrom(const Tree& meant) const {
        const Tree held = watch->tree();
        std::set<std::string> differing;
        for (const Tree* side : {&meant, &held}) {
            for (const auto& entry : *side) {
                if (valueAt(meant, entry.first) != valueAt(held, entry.first))
                    differing.insert(entry.first);
            }
        }
        return differing;
    }

    // The library once "Old" is gone and "Fresh" is on the watch.
    static Tree healed(const std::vector<std::shared_ptr<const Music::RemotePlaylist>>& lists) {
        synctest::WatchFixture expected;
        for (const auto& list : lists)
            expected.seed(list);
        expected.seedIndex(lists);
        return expected.tree();
    }

    std::shared_ptr<const Music::RemotePlaylist> old =
        synctest::playlist("old", "Old", {synctest::track("old", "ka", "A"), synctest::track("old", "kb", "B")});
    std::shared_ptr<const Music::RemotePlaylist> kept =
        synctest::playlist("kept", "Kept", {synctest::track("kept", "kc", "C")});
    std::shared_ptr<const Music::RemotePlaylist> fresh =
        synctest::playlist("fresh", "Fresh", {synctest::track("fresh", "kd", "D")});
    std::shared_ptr<InMemoryWatch> watch = InMemoryWatch::create();
    WebDav::Client client{watch, nullptr};
};

TEST_P(LibraryStepTest, ARefusedStepLeavesTheLibraryNotWholeUntilReadAgain) {
    const StepAnswer& step = GetParam();
    watch->failRequest(step.method, step.path, step.answer);
    const size_t from = watch->requestCount();

    const Tree before = watch->tree();
    auto run = PersonalMusicCache::create();
    const auto read = run->update(client);
    std::optional<WebDav::Error> reported;
    if (read.hasError()) {
        reported = read.error();
    } else {
        change(*run);
        const auto flushed = run->flush(client);
        if (flushed.hasError())
            reported = flushed.error();
    }
    ASSERT_GE(watch->faultsAnswered(), 1u) << "the run never came to " << step.method << " " << step.path;

    EXPECT_EQ(read.hasError(), step.endsReading);
    EXPECT_EQ(reported, step.reported);
    // The run cannot take the library for whole, a lost link included.
    EXPECT_EQ(run->isWhole(), step.leavesStray);
    if (step.leavesStray) {
        // Exactly the audio files the watch still holds are counted: not one
        // whose delete it carried out while it answered a failure.
        const Tree held = watch->tree();
        uint64_t stays = 0;
        for (const std::string& path : step.differing) {
            const auto found = held.find(path);
            if (found != held.end() && WebDav::Path(path).fileName().find(".sbc") != std::string::npos)
                stays += found->second.size();
        }
        EXPECT_EQ(run->strayBytes(), stays);
        EXPECT_TRUE(run->readBack().filesInDoubt.empty());
    }
    if (step.answer.kind != Answer::Kind::NoAnswer && reported) {
        EXPECT_EQ(run->refusal(), reported);
    }

    // A reading that ends leaves the watch as it was; otherwise every file
    // but those the refused step left is as meant.
    const Tree meant = healed({kept, fresh});
    if (step.endsReading) {
        EXPECT_EQ(watch->tree(), before);
    } else {
        EXPECT_EQ(differingFrom(meant), step.differing);
    }
    // Nothing outside the music root is asked, and no file is written twice
    // (the sender's own attempts again aside).
    std::set<std::string> written;
    const auto requests = watch->requests();
    for (size_t i = from; i < requests.size(); ++i) {
        const auto& request = requests[i];
        EXPECT_TRUE(WebDav::Path(request.path).isBelow("/personal") || request.path == "/personal") << request.path;
        if (request.method == "PUT" && request.attempt == 1) {
            EXPECT_TRUE(written.insert(request.path).second) << "written twice: " << request.path;
        }
    }

    // The next reading without the fault settles the library, and the same
    // change then leaves it as meant.
    watch->clearFaults();
    auto next = PersonalMusicCache::create();
    ASSERT_FALSE(next->update(client).hasError());
    ASSERT_FALSE(next->flush(client).hasError());
    EXPECT_TRUE(next->isWhole());
    change(*next);
    ASSERT_FALSE(next->flush(client).hasError());
    EXPECT_TRUE(next->isWhole());
    EXPECT_EQ(watch->tree(), meant);
}

// The rows, apart from the names of the other tables built with them.
namespace rows {

const auto kForbidden = Answer::withStatus(403);
const auto kServerFailure = Answer::withStatus(500);
const auto kFull = Answer::withStatus(507);
// The link is cut after the watch carried the request out.
const auto kNone = Answer::lost(true);
using Error = WebDav::Error;
const std::optional<Error> kUntold;

const std::string kMaster = "/personal/playlists.jspf";
const std::string kAllTracks = "/personal/playlist.jspf";
const std::string kFreshFile = "/personal/fresh/playlist.jspf";
const std::string kOld = "/personal/old";
const std::string kOldFile = "/personal/old/playlist.jspf";
const std::string kOldA = "/personal/old/ka.sbc";
const std::string kOldB = "/personal/old/kb.sbc";

const StepAnswer kSteps[] = {
    // Writes. A lost link ends the flush at once: what came after is left.
    {"MasterForbidden", "PUT", "/personal/playlists.jspf", kForbidden, Error::HttpFailure, false, {kMaster}},
    {"MasterServerFailure", "PUT", "/personal/playlists.jspf", kServerFailure, Error::ServerFailure, false, {kMaster}},
    {"MasterFull", "PUT", "/personal/playlists.jspf", kFull, Error::InsufficientStorage, false, {kMaster}},
    {"MasterNone", "PUT", "/personal/playlists.jspf", kNone, Error::ConnectionFailure, false, {kAllTracks, kFreshFile}},
    {"AllTracksForbidden", "PUT", "/personal/playlist.jspf", kForbidden, Error::HttpFailure, false, {kAllTracks}},
    {"AllTracksServerFailure", "PUT", "/personal/playlist.jspf", kServerFailure, Error::ServerFailure, false,
     {kAllTracks}},
    {"AllTracksFull", "PUT", "/personal/playlist.jspf", kFull, Error::InsufficientStorage, false, {kAllTracks}},
    {"AllTracksNone", "PUT", "/personal/playlist.jspf", kNone, Error::ConnectionFailure, false, {kFreshFile}},
    {"PlaylistFileForbidden", "PUT", "/personal/*/playlist.jspf", kForbidden, Error::HttpFailure, false, {kFreshFile}},
    {"PlaylistFileServerFailure", "PUT", "/personal/*/playlist.jspf", kServerFailure, Error::ServerFailure, false,
     {kFreshFile}},
    {"PlaylistFileFull", "PUT", "/personal/*/playlist.jspf", kFull, Error::InsufficientStorage, false, {kFreshFile}},
    {"PlaylistFileNone", "PUT", "/personal/*/playlist.jspf", kNone, Error::ConnectionFailure, false, {}},
    // Readings. Of the root and the master the reading cannot go on; an
    // all-tracks playlist, a folder or a playlist file it cannot read leaves
    // the all-tracks playlist waiting for the next reading.
    {"RootForbidden", "PROPFIND", "/personal", kForbidden, Error::HttpFailure, true, {}},
    {"RootServerFailure", "PROPFIND", "/personal", kServerFailure, Error::ServerFailure, true, {}},
    {"RootNone", "PROPFIND", "/personal", kNone, Error::ConnectionFailure, true, {}},
    {"MasterReadForbidden", "GET", "/personal/playlists.jspf", kForbidden, Error::HttpFailure, true, {}},
    {"MasterReadServerFailure", "GET", "/personal/playlists.jspf", kServerFailure, Error::ServerFailure, true, {}},
    {"MasterReadNone", "GET", "/personal/playlists.jspf", kNone, Error::ConnectionFailure, true, {}},
    {"AllTracksReadForbidden", "GET", "/personal/playlist.jspf", kForbidden, Error::HttpFailure, false, {kAllTracks}},
    {"AllTracksReadServerFailure", "GET", "/personal/playlist.jspf", kServerFailure, Error::ServerFailure, false,
     {kAllTracks}},
    {"AllTracksReadNone", "GET", "/personal/playlist.jspf", kNone, Error::ConnectionFailure, true, {}},
    {"FolderReadForbidden", "PROPFIND", "/personal/kept", kForbidden, kUntold, false, {kAllTracks}},
    {"FolderReadServerFailure", "PROPFIND", "/personal/kept", kServerFailure, kUntold, false, {kAllTracks}},
    {"FolderReadNone", "PROPFIND", "/personal/kept", kNone, Error::ConnectionFailure, true, {}},
    {"PlaylistFileReadForbidden", "GET", "/personal/kept/playlist.jspf", kForbidden, kUntold, false, {kAllTracks}},
    {"PlaylistFileReadServerFailure", "GET", "/personal/kept/playlist.jspf", kServerFailure, kUntold, false,
     {kAllTracks}},
    {"PlaylistFileReadNone", "GET", "/personal/kept/playlist.jspf", kNone, Error::ConnectionFailure, true, {}},
    // Deletes. The audio files go first, each tried whatever the others
    // answered, and the playlist file only once they are gone: a refused
    // audio file keeps "Old" and its playlist file, listed by the master;
    // a refused playlist file keeps "Old" listed by the master too, without
    // the files that went before it, which the all-tracks playlist no longer
    // lists. Once the playlist file is gone, the master and the all-tracks
    // playlist are written without "Old" whatever of its folder stays, which
    // is then no failure.
    {"PlaylistFileDeleteForbidden", "DELETE", "/personal/old/playlist.jspf", kForbidden, Error::HttpFailure, false,
     {kOld, kOldFile, kMaster}},
    {"PlaylistFileDeleteServerFailure", "DELETE", "/personal/old/playlist.jspf", kServerFailure, Error::ServerFailure,
     false, {kOld, kOldFile, kMaster}},
    {"PlaylistFileDeleteNone", "DELETE", "/personal/old/playlist.jspf", kNone, Error::ConnectionFailure, false,
     {kOld, kMaster, kAllTracks, kFreshFile}},
    {"AudioFileDeleteForbidden", "DELETE", "/personal/old/*.sbc", kForbidden, Error::HttpFailure, false,
     {kOld, kOldFile, kOldA, kOldB, kMaster, kAllTracks}},
    {"AudioFileDeleteServerFailure", "DELETE", "/personal/old/*.sbc", kServerFailure, Error::ServerFailure, false,
     {kOld, kOldFile, kOldA, kOldB, kMaster, kAllTracks}},
    {"AudioFileDeleteCarriedOutServerFailure", "DELETE", "/personal/old/*.sbc", Answer::withStatus(500, true), kUntold,
     false, {}, true},
    {"AudioFileDeleteNone", "DELETE", "/personal/old/*.sbc", kNone, Error::ConnectionFailure, false,
     {kOld, kOldFile, kOldB, kMaster, kAllTracks, kFreshFile}},
    {"FolderDeleteForbidden", "DELETE", "/personal/old", kForbidden, kUntold, false, {kOld}, true},
    {"FolderDeleteServerFailure", "DELETE", "/personal/old", kServerFailure, kUntold, false, {kOld}, true},
    {"FolderDeleteNone", "DELETE", "/personal/old", kNone, Error::ConnectionFailure, false,
     {kMaster, kAllTracks, kFreshFile}},
};

}  // namespace rows

INSTANTIATE_TEST_SUITE_P(Steps, LibraryStepTest, testing::ValuesIn(rows::kSteps),
                         [](const testing::TestParamInfo<StepAnswer>& info) { return std::string(info.param.name); });

// The library on an in-memory watch, as the first reading after a setup
// leaves it, and the run that reads it next.
class LibraryReadBackTest : public testing::Test {
protected:
    void SetUp() override {
        auto first = PersonalMusicCache::create();
        ASSERT_FALSE(first->update(client).hasError());
        ASSERT_FALSE(first->flush(client).hasError());
    }

    std::shared_ptr<InMemoryWatch> watch = InMemoryWatch::create();
    WebDav::Client client{watch, nullptr};
    std::shared_ptr<PersonalMusicCache> run = PersonalMusicCache::create();
};

// A playlist that lists no file goes at every reading. When the watch keeps
// its file, the library read back holds it, and a run that chose it is not
// done.
TEST_F(LibraryReadBackTest, APlaylistFileTheWatchKeepsIsHeld) {
    const auto empty = synctest::playlist("empty", "Empty", {});
    const std::string file = "/personal/empty/playlist.jspf";
    run->setPlaylist(empty);
    ASSERT_FALSE(run->flush(client).hasError());
    ASSERT_EQ(watch->tree().count(file), 1u);

    watch->failRequest("DELETE", file, Answer::withStatus(403));
    ASSERT_FALSE(run->update(client).hasError());
    ASSERT_GE(watch->faultsAnswered(), 1u);
    EXPECT_EQ(watch->tree().count(file), 1u);
    const Music::LibraryReadBack library = run->readBack();
    EXPECT_EQ(library.playlists.count(empty->description.identity.text), 1u);
    EXPECT_TRUE(library.masterAgrees);
    EXPECT_FALSE(run->isWhole());
    const Music::RunVerdict::Choice chosen{{modeltest::localPlaylist({}, "Empty", empty->description.identity)}, {}};
    EXPECT_TRUE(Music::RunVerdict::decide(library, chosen, {}));
}

// A DELETE answered with a failure may have been carried out: a listing
// taken after it decides whether the file's room is still taken. Without
// one the room stays reserved and the file in doubt, and the run is not
// done.
TEST_F(LibraryReadBackTest, AFileWhoseDeleteWasAnsweredWithAFailureIsLookedForAgain) {
    struct Row {
        const char* name;
        bool carriedOut;
        bool listed;
        bool stays;
        bool inDoubt;
    };
    const Row rows[] = {
        {"kept", false, true, true, false},
        {"deleted", true, true, false, false},
        {"deleted, not listed again", true, false, false, true},
    };
    const std::string stray = "/personal/loose.sbc";
    const std::string bytes = synctest::audio("loose");
    for (const Row& row : rows) {
        watch->clearFaults();
        watch->addFile(stray, bytes);
        watch->failRequest("DELETE", stray, Answer::withStatus(403, row.carriedOut));
        // The root's second listing is the one taken after the delete.
        if (!row.listed)
            watch->failRequest("PROPFIND", "/personal", Answer::withStatus(403), 2);
        auto reading = PersonalMusicCache::create();
        ASSERT_FALSE(reading->update(client).hasError()) << row.name;
        ASSERT_EQ(watch->tree().count(stray), row.stays ? 1u : 0u) << row.name;
        const Music::LibraryReadBack library = reading->readBack();
        EXPECT_EQ(library.strayBytes, row.stays || row.inDoubt ? bytes.size() : 0u) << row.name;
        EXPECT_EQ(library.filesInDoubt, row.inDoubt ? std::set<std::string>{stray} : std::set<std::string>())
            << row.name;
        EXPECT_EQ(Music::RunVerdict::decide(library, {}, {}).has_value(), row.inDoubt) << row.name;
    }
}

// A removal whose folder cannot be listed deletes nothing of it: the
// playlist stays whole, held, named by the master and listed by the
// all-tracks playlist, and the flush answers the refusal. Deleted ahead of
// that listing, the playlist file left its tracks without their playlist,
// a master still naming it, and no error.
TEST_F(LibraryReadBackTest, APlaylistWhoseFolderCannotBeListedIsNotRemoved) {
    const auto old = synctest::playlist("old", "Old", {synctest::track("old", "ka", "A")});
    watch->addFile(old->tracks.front()->path, synctest::audio("ka"));
    run->setPlaylist(old);
    ASSERT_FALSE(run->flush(client).hasError());
    const Tree before = watch->tree();

    // The reading lists the folder first; the removal second.
    watch->failRequest("PROPFIND", "/personal/old", Answer::withStatus(403), 2);
    ASSERT_FALSE(run->update(client).hasError());
    // The user unticked it.
    run->setChosenRemovals({old->description.identity.text});
    run->removePlaylist(old->remotePath);
    const auto flushed = run->flush(client);
    ASSERT_TRUE(flushed.hasError());
    EXPECT_EQ(flushed.error(), WebDav::Error::HttpFailure);
    EXPECT_EQ(watch->tree(), before);
    EXPECT_EQ(run->loadedPlaylists().count(old->description.identity.text), 1u);
    EXPECT_EQ(run->strayBytes(), 0u);
    EXPECT_FALSE(run->isWhole());
    const Music::LibraryReadBack library = run->readBack();
    EXPECT_TRUE(library.masterAgrees);
    EXPECT_TRUE(library.allTracksAgrees);

    watch->clearFaults();
    auto next = PersonalMusicCache::create();
    ASSERT_FALSE(next->update(client).hasError());
    next->setChosenRemovals({old->description.identity.text});
    next->removePlaylist(old->remotePath);
    ASSERT_FALSE(next->flush(client).hasError());
    EXPECT_FALSE(watch->exists("/personal/old"));
    EXPECT_TRUE(next->loadedPlaylists().empty());
}

}  // namespace
