#include "tests/music/sync/service/SyncEndToEndFixture.h"

#include "music/library/RemotePlaylist.h"
#include "webdav/Path.h"

#include <json/reader.h>
#include <json/value.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace synctest {
namespace {

class SyncReservationTest;

// A fault that leaves the run unable to read a folder of the watch.
struct ReservationFault {
    const char* name;
    // Sets the fault, and anything else the run meets, before the run.
    std::function<void(SyncReservationTest&)> before;
    // The lists of the faulted run and of the healthy run after it.
    std::function<SyncService::Params(SyncReservationTest&)> change;
    // The faulted run comes twice, the program starting again in between.
    bool twice = false;
    // What the audit finds after a faulted run.
    Strings faultedAudit;
};

void PrintTo(const ReservationFault& row, std::ostream* out) {
    *out << row.name;
}

// The watch holds "Old" and "Kept", and the web API the reservation of
// both. The watch then cannot read a folder for a run. The reservation
// posted to the web API equals what the watch holds after that run, counted
// for the folders it could not read by what their listing or the last
// reading showed, and again after the next healthy run.
class SyncReservationTest : public SyncEndToEndTest, public testing::WithParamInterface<ReservationFault> {
public:
    bool onMemoryWatch() const override { return true; }

    void SetUp() override {
        SyncEndToEndTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const auto tracks = makeTracks({{"A", "wav", 1}, {"B", "mp3", 2}, {"C", "m4a", 2}, {"D", "wav", 4}});
        ASSERT_EQ(tracks.size(), 4u);
        old = playlist("Old", {tracks[0]});
        kept = playlist("Kept", {tracks[1], tracks[2]});
        keptLonger = playlist("Kept", {tracks[1], tracks[2], tracks[3]});
        // More than "Old": room the run takes beyond what it frees.
        fresh = playlist("Fresh", {tracks[3]});
        freshPair = playlist("Fresh pair", {tracks[3], tracks[1]});
        freshFiles = {tracks[3]->key() + ".sbc", tracks[1]->key() + ".sbc"};
        ASSERT_NO_FATAL_FAILURE(startFromLibrary("Old and Kept, reserved", [this] {
            const auto first = sync({{}, {old, kept}});
            ASSERT_TRUE(first);
            ASSERT_EQ(first->status, 0);
        }));
        ASSERT_EQ(reservationAgainstTheWatch(), Strings());
        const auto read = refresh();
        ASSERT_EQ(read.count(old->description.identity.text), 1u);
        ASSERT_EQ(read.count(kept->description.identity.text), 1u);
        oldOnWatch = read.at(old->description.identity.text);
        keptFolder = WebDav::Path(read.at(kept->description.identity.text)->remotePath).parent().str();
    }

    // The program starts again: the screens have shown nothing of the watch
    // yet, and only what this computer wrote down is known of it.
    void startAgain() {
        ASSERT_NO_FATAL_FAILURE(restartProgram());
        provider->setDeviceData(nullptr);
    }

    // The web API's reservation against the watch: the bytes of every audio
    // file, and one playlist for each title its playlist files bear.
    Strings reservationAgainstTheWatch() const {
        std::set<std::string> titles;
        uint64_t bytes = 0;
        Json::CharReaderBuilder builder;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        for (const auto& entry : watch.tree()) {
            const std::string name = WebDav::Path(entry.first).fileName();
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".sbc") == 0)
                bytes += entry.second.size();
            if (name != "playlist.jspf" || entry.first == "/personal/playlist.jspf")
                continue;
            Json::Value document;
            std::string errors;
            if (reader->parse(entry.second.data(), entry.second.data() + entry.second.size(), &document, &errors))
                titles.insert(document["playlist"]["title"].asString());
        }
        for (const auto& service : peers.webApi.storageServices()) {
            if (service.id != testpeers::StandInWebApi::MusicServiceId)
                continue;
            if (service.numEntities == int(titles.size()) && service.allocatedBytes == bytes)
                return {};
            return {"reserved " + std::to_string(service.numEntities) + " playlists of " +
                    std::to_string(service.allocatedBytes) + " bytes, the watch holds " +
                    std::to_string(titles.size()) + " of " + std::to_string(bytes)};
        }
        return {"no reservation"};
    }

    // "Fresh pair" as the watch holds it, if it holds it; to be unticked.
    std::vector<std::shared_ptr<const Music::RemotePlaylist>> freshPairOnWatch() {
        const auto read = refresh();
        const auto found = read.find(freshPair->description.identity.text);
        if (found == read.end())
            return {};
        return {found->second};
    }

    // Every listing of the folder of "Kept" is refused.
    void refuseKeptListing() { watch.fail("PROPFIND", keptFolder, 403); }

    // Every write of the playlist file of "Kept" is stored and answered 500,
    // and every read of it gives half its bytes.
    void storeKeptFileAndReadItShort() {
        const std::string file = keptFolder + "/playlist.jspf";
        watch.fail("PUT", file, 500, 0, testpeers::StandInWatch::KeptCopy::Whole);
        watch.answer("GET", file, testpeers::InMemoryWatch::Answer::truncatedBody());
    }

    // A second copy of "Kept", in a folder the master does not name.
    void copyKept() {
        for (const auto& entry : watch.tree(keptFolder))
            watch.add("/personal/Kept copy" + entry.first.substr(keptFolder.size()), entry.second);
        watch.add("/personal/Kept copy", "<folder>");
    }

    std::shared_ptr<const Music::LocalPlaylist> old;
    std::shared_ptr<const Music::LocalPlaylist> kept;
    std::shared_ptr<const Music::LocalPlaylist> keptLonger;
    std::shared_ptr<const Music::LocalPlaylist> fresh;
    std::shared_ptr<const Music::LocalPlaylist> freshPair;
    Strings freshFiles;
    std::shared_ptr<const Music::RemotePlaylist> oldOnWatch;
    std::string keptFolder;
};

TEST_P(SyncReservationTest, EqualsWhatTheWatchHoldsAfterTheFaultedRunAndTheNext) {
    const ReservationFault& row = GetParam();
    for (int run = 0; run < (row.twice ? 2 : 1); ++run) {
        ASSERT_NO_FATAL_FAILURE(row.before(*this));
        const auto faulted = sync(row.change(*this));
        ASSERT_TRUE(faulted);
        ASSERT_TRUE(watch.faultMet()) << "run " << run;
        watch.clearFaults();
        EXPECT_NE(faulted->status, 0) << "run " << run;
        EXPECT_EQ(audit(), row.faultedAudit) << "run " << run;
        EXPECT_EQ(reservationAgainstTheWatch(), Strings()) << "run " << run;
    }

    const auto healthy = sync(row.change(*this));
    ASSERT_TRUE(healthy);
    EXPECT_EQ(healthy->status, 0);
    EXPECT_EQ(audit(), Strings());
    EXPECT_EQ(foldersWithoutPlaylistFile(), Strings());
    EXPECT_EQ(reservationAgainstTheWatch(), Strings());
}

// The upload of a new playlist ends with the watch gone at one of its
// files, before any reading back: the room reserved for the upload goes
// back but for the files the watch took whole, which it holds outside any
// playlist until a run lists them. The next healthy run sends the rest.
TEST_F(SyncReservationTest, EqualsWhatTheWatchHoldsWhenAnUploadEndsWithTheWatchGone) {
    using Answer = testpeers::InMemoryWatch::Answer;
    const struct {
        const char* name;
        size_t file;
        Answer answer;
    } cases[] = {
        {"FirstFileRefusedForWantOfRoom", 0, Answer::withStatus(507)},
        {"SecondFileLost", 1, Answer::lost()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        watch.goAwayAt("PUT", "/personal/*/" + freshFiles[c.file], c.answer);
        const auto faulted = sync({{}, {old, kept, freshPair}});
        ASSERT_TRUE(faulted);
        ASSERT_TRUE(watch.gone());
        watch.comeBack();
        watch.clearFaults();
        EXPECT_NE(faulted->status, 0);
        EXPECT_EQ(reservationAgainstTheWatch(), Strings());

        const auto healthy = sync(SyncService::Params{freshPairOnWatch(), {old, kept}});
        ASSERT_TRUE(healthy);
        EXPECT_EQ(healthy->status, 0);
        EXPECT_EQ(audit(), Strings());
        EXPECT_EQ(reservationAgainstTheWatch(), Strings());
    }
}

// The folder of "Kept" holds a folder of its own whose delete the watch
// refuses: what it holds is not known, and the reservation never goes
// lower. An upload beside it adds its files once, whether the room reserved
// for it or the files sent make the figure.
TEST_F(SyncReservationTest, CountsAnUploadOnceWhileTheRoomIsNotKnown) {
    const std::string subfolder = keptFolder + "/Extra";
    watch.add(subfolder, "<folder>");
    watch.fail("DELETE", subfolder, 403);
    const auto upload = sync({{}, {old, kept, fresh}});
    ASSERT_TRUE(upload);
    ASSERT_TRUE(watch.faultMet());
    ASSERT_EQ(watch.tree().count(subfolder), 1u);
    EXPECT_EQ(reservationAgainstTheWatch(), Strings());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SyncReservationTest,
    testing::Values(
        ReservationFault{"KeptFolderRefusedForGood",
                         [](SyncReservationTest& test) {
                             ASSERT_NO_FATAL_FAILURE(test.startAgain());
                             test.refuseKeptListing();
                         },
                         [](SyncReservationTest& test) {
                             return SyncService::Params{{test.oldOnWatch}, {test.kept}};
                         },
                         true,
                         {}},
        ReservationFault{"OwnPlaylistFileStoredButAnswered500ThenReadBackShort",
                         [](SyncReservationTest& test) {
                             test.storeKeptFileAndReadItShort();
                         },
                         [](SyncReservationTest& test) {
                             return SyncService::Params{{}, {test.old, test.keptLonger}};
                         },
                         false,
                         {}},
        ReservationFault{"DuplicateWhoseOriginalFolderCannotBeRead",
                         [](SyncReservationTest& test) {
                             test.copyKept();
                             ASSERT_NO_FATAL_FAILURE(test.startAgain());
                             test.refuseKeptListing();
                         },
                         [](SyncReservationTest& test) {
                             return SyncService::Params{{}, {test.old, test.kept}};
                         },
                         false,
                         // The copy stays out of the master and all-tracks
                         // playlists until the original's folder is read.
                         {"the all-tracks playlist does not list exactly the playlists' files",
                          "the master playlist does not list exactly the playlist files"}},
        ReservationFault{"FolderRefusedFromTheFirstReadingInARunThatUploads",
                         [](SyncReservationTest& test) {
                             ASSERT_NO_FATAL_FAILURE(test.startAgain());
                             test.refuseKeptListing();
                         },
                         [](SyncReservationTest& test) {
                             return SyncService::Params{{test.oldOnWatch}, {test.kept, test.fresh}};
                         },
                         false,
                         {}}),
    [](const testing::TestParamInfo<ReservationFault>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace synctest
