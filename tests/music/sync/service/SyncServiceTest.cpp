#include "tests/music/sync/WatchLibrary.h"
#include "tests/peers/MusicPeers.h"
#include "tests/support/LockProbe.h"
#include "tests/support/ManualRunLoop.h"
#include "tests/support/SyncFakes.h"

#include "music/device/BackgroundThreads.h"
#include "music/device/DeviceParams.h"
#include "music/device/InternalConnectionManager.h"
#include "music/sync/devicedata/MutableDeviceDataProvider.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/service/SyncService.h"
#include "music/sync/tasks/SyncServiceOperation.h"
#include "music/sync/tracker/TrackerManager.h"
#include "webdav/MVWebDavAPI.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Music::Service;
using Music::SyncService;
using Music::SyncServiceOperation;
using synctest::localPlaylist;
using synctest::localTrack;
using testpeers::StandInWebApi;
using Strings = std::vector<std::string>;
using OperationPtr = std::shared_ptr<SyncServiceOperation>;

// The music feature's own entry in the web API's storage listing.
const char* const kReservedServices =
    R"({"totalBytes":2000000000,"storageVersion":"7","services":[{"id":"a197e51a-c5dc-42dc-a48b-d7cae22d0ddd",)"
    R"("serviceName":"Music","allocatedBytes":0,"numEntities":0,"appId":"app","logoUrl":"","entityType":"track",)"
    R"("storageBarColorCode":"#00B0B9","isActivated":true}]})";
// The same entry with the same total and storage version, but here it bears its id as "serviceId"
// instead of "id".
const char* const kReservedStorage =
    R"({"totalBytes":2000000000,"storageVersion":"7","services":[{"serviceId":"a197e51a-c5dc-42dc-a48b-d7cae22d0ddd",)"
    R"("serviceName":"Music","allocatedBytes":0,"numEntities":0}]})";

std::string nameOf(const OperationPtr& operation) {
    if (!operation)
        return "none";
    // Only an upload carries a playlist; a removal has just its identifier to be named by.
    if (operation->playlist())
        return "upload " + operation->playlist()->description.name;
    // "machine:id-<name>:database"
    const std::string& identity = operation->identifier();
    // Skips the four characters of ":id-" and stops at the last colon: in
    // "machine:id-Alpha:database" the name starts at 11 and the colon is at 16, which leaves the
    // five letters of "Alpha". An identifier without ":id-" must not come here, as npos plus 4
    // wraps round to 3.
    const size_t from = identity.find(":id-") + 4;
    return "delete " + identity.substr(from, identity.rfind(':') - from);
}

Strings namesOf(const std::vector<OperationPtr>& operations) {
    Strings names;
    for (const OperationPtr& operation : operations)
        names.push_back(nameOf(operation));
    return names;
}

// Writes down what the service tells, in order; hooks let a test act at the
// moment an operation starts or ends.
class Recorder : public Music::SyncServiceListener {
public:
    void stateChanged(const std::shared_ptr<Service>&, Service::State from, Service::State to) override {
        // States are written as their numbers: 0>1 comes with an accepted start, 1>2 when the run
        // begins and 2>0 when it is over.
        events.push_back("state " + std::to_string(from) + ">" + std::to_string(to));
    }
    void operationStarted(const std::shared_ptr<SyncService>& service, const OperationPtr& operation) override {
        events.push_back("started " + nameOf(operation));
        // The hook comes after the event is noted, so whatever it sets off is recorded behind it.
        if (onStarted)
            onStarted(service, operation);
    }
    void operationFinished(const std::shared_ptr<SyncService>& service, const OperationPtr& operation) override {
        const auto error = operation->status().error;
        // The error is added only when there is one, so a bare "finished upload Alpha" in an
        // expected list also asserts that the operation ended without an error.
        events.push_back("finished " + nameOf(operation) + (error ? " error " + std::to_string(*error) : ""));
        if (onFinished)
            onFinished(service, operation);
    }
    void pendingOperationsChanged(const std::shared_ptr<SyncService>& service) override {
        // Queue and progress come from one status, so plans and progress grow together and the
        // same index in both means the same moment.
        const SyncService::Status status = service->status();
        plans.push_back(namesOf(status.operations.pending));
        progress.push_back(status.progress);
    }

    Strings events;
    std::vector<Strings> plans;
    std::vector<SyncService::Progress> progress;
    std::function<void(const std::shared_ptr<SyncService>&, const OperationPtr&)> onStarted;
    std::function<void(const std::shared_ptr<SyncService>&, const OperationPtr&)> onFinished;
};

class SyncServiceTest : public testing::Test {
protected:
    void SetUp() override {
        // Comes before anything is created. TearDown still runs after a skip, with the pointers
        // set below still null.
        if (testsupport::findProgram("stunnel4").empty())
            GTEST_SKIP() << "stunnel4 is not installed";
        // The peers must be up first, since the API object and the watch's address are both taken
        // from them; the connections in turn need the trackers.
        ASSERT_TRUE(peers.start());
        trackers = Music::TrackerManager::create(peers.makeApi(), nullptr, nullptr);
        connections = Music::InternalConnectionManager::create(
            Music::DeviceParams{std::make_shared<MVWebDavAPI>(), trackers, peers.watchUrl(), "", true, nullptr});
        service = std::make_shared<SyncService>(loop, provider);
        service->addListener(recorder);
    }

    void TearDown() override {
        // Null when SetUp was skipped or failed early.
        if (connections)
            connections->releaseConnection(true);
        // The connection closes on a thread of its own, which must not
        // outlive the test program.
        EXPECT_TRUE(Music::BackgroundThreads::instance().waitUntilIdle(std::chrono::seconds(60)));
        // Checked after the wait, so that lines added while the connection closes are covered too.
        EXPECT_EQ(Strings(), peers.linesWithSecrets());
    }

    // Runs the queued jobs as one burst of the device's run loop.
    std::shared_ptr<const Music::SyncServiceResult> runJobs() {
        // Every drain gets the same cache, connections and trackers, so a second run in a test
        // starts with what the first one left in them.
        loop->drain(Music::ServiceParams{cache, connections, trackers});
        return service->status().result;
    }

    std::shared_ptr<const Music::SyncServiceResult> sync(const SyncService::Params& params, bool force = false) {
        // A refused start fails the test but does not stop it. After a run that did not succeed,
        // force has to be true for the start to be accepted.
        EXPECT_TRUE(service->start(params, force));
        return runJobs();
    }

    std::shared_ptr<const Music::RemotePlaylist> onWatch(const std::string& name) {
        // A new cache for each call: the service's own could still show what it believes rather
        // than what the watch serves. The answer is null when the watch has no such playlist.
        auto fresh = Music::PersonalMusicCache::create();
        WebDav::Client client(connections->connection(trackers->currentTracker())->openSession()->sender(), nullptr);
        EXPECT_FALSE(fresh->update(client).hasError());
        return fresh->playlistWithIdentity(Music::PlaylistIdentity("machine", "id-" + name, "database").text);
    }

    // Declared first and so destroyed last: the peers outlive the trackers, connections and
    // service that talk to them.
    testpeers::MusicPeers peers;
    std::shared_ptr<Music::TrackerManager> trackers;
    std::shared_ptr<Music::InternalConnectionManager> connections;
    std::shared_ptr<synctest::ManualRunLoop> loop = std::make_shared<synctest::ManualRunLoop>();
    std::shared_ptr<Music::MutableDeviceDataProvider> provider = Music::MutableDeviceDataProvider::create();
    std::shared_ptr<SyncService> service;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<Music::PersonalMusicCache> cache = Music::PersonalMusicCache::create();

    std::shared_ptr<const Music::LocalPlaylist> alpha = localPlaylist("Alpha", {localTrack("One", "k1"), localTrack("Two", "k2")});
    std::shared_ptr<const Music::LocalPlaylist> beta = localPlaylist("Beta", {localTrack("Three", "k3")});
};

TEST_F(SyncServiceTest, StartSchedulesOnlyWhatThereIsToDo) {
    // With no lists and no run under way there is nothing to queue, so the start is refused and no
    // state change is told.
    EXPECT_FALSE(service->start(SyncService::Params(), false));
    EXPECT_TRUE(loop->jobs.empty());
    EXPECT_EQ(recorder->events, Strings());

    EXPECT_TRUE(service->start({{}, {alpha}}, false));
    // The second start is accepted but joins the job already queued: one job, one state change.
    EXPECT_TRUE(service->start({{}, {alpha, beta}}, false));
    EXPECT_EQ(loop->jobs.size(), 1u);
    EXPECT_EQ(recorder->events, Strings{"state 0>1"});

    // Cancelled while scheduled: no connection is tried.
    service->cancel();
    // The result is there at once, before the queued job has had its turn.
    const auto cancelled = service->status().result;
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->status, 2);
    EXPECT_EQ(cancelled->errorKind, 0);
    EXPECT_EQ(cancelled->stage, 0);
    // The job is still in the loop and has to be drained; it must then end without asking the web
    // API for devices.
    runJobs();
    EXPECT_EQ(peers.webApi.count(StandInWebApi::Devices), 0);

    // After a run that did not succeed only a forced start runs.
    EXPECT_FALSE(service->start({{}, {alpha}}, false));
    EXPECT_TRUE(service->start({{}, {alpha}}, true));
    service->stop();
    // After stop() not even a forced start is accepted.
    EXPECT_FALSE(service->start({{}, {alpha}}, true));
}

TEST_F(SyncServiceTest, SyncUploadsDeletesAndReportsInOrder) {
    const auto uploaded = sync({{}, {alpha, beta, alpha}});
    ASSERT_TRUE(uploaded);
    EXPECT_EQ(uploaded->status, 0);
    // Stage 1 means that the run got as far as its operations; one that ends before them reports
    // 0.
    EXPECT_EQ(uploaded->stage, 1);
    ASSERT_TRUE(uploaded->storageInfo);
    EXPECT_EQ(recorder->events, (Strings{"state 0>1", "state 1>2", "started upload Alpha", "finished upload Alpha",
                                         "started upload Beta", "finished upload Beta", "state 2>0"}));
    // One operation per playlist, planned once.
    ASSERT_FALSE(recorder->plans.empty());
    // The first plan is the whole queue before any operation has been taken from it.
    EXPECT_EQ(recorder->plans.front(), (Strings{"upload Alpha", "upload Beta"}));
    const SyncService::Progress first = recorder->progress.front();
    // The bytes of three tracks, two of Alpha and one of Beta. Alpha is listed twice, and counting
    // it twice would give more than 9000.
    EXPECT_EQ(first.totalBytes, 9000u);
    EXPECT_EQ(first.doneBytes, 0u);
    EXPECT_GE(first.elapsedTime, 0);
    // Once over, only the result is left.
    const SyncService::Status after = service->status();
    EXPECT_EQ(after.progress.totalBytes, 0u);
    EXPECT_TRUE(after.operations.finished.empty());
    EXPECT_EQ(namesOf(after.operations.pending), Strings());
    ASSERT_TRUE(provider->deviceData());
    EXPECT_EQ(provider->deviceData()->playlists.size(), 2u);
    EXPECT_EQ(onWatch("Alpha")->tracks.size(), 2u);

    // A playlist both to delete and to upload is only deleted.
    recorder->events.clear();
    // Cleared so that front() below is the first plan of the second run.
    recorder->plans.clear();
    const auto watchAlpha = onWatch("Alpha");
    const auto deleted = sync({{watchAlpha}, {alpha, beta}});
    EXPECT_EQ(deleted->status, 0);
    // The removal comes first. Beta is planned although the watch already has it: the plan follows
    // the lists, not what is left to send.
    EXPECT_EQ(recorder->plans.front(), (Strings{"delete Alpha", "upload Beta"}));
    EXPECT_EQ(onWatch("Alpha"), nullptr);
    EXPECT_NE(onWatch("Beta"), nullptr);
    EXPECT_EQ(provider->deviceData()->playlists.size(), 1u);
}

TEST_F(SyncServiceTest, SelectionChangesDuringARunAreTakenAtItsNextStep) {
    auto gamma = localPlaylist("Gamma", {localTrack("Four", "k4")});
    recorder->onStarted = [&](const std::shared_ptr<SyncService>& running, const OperationPtr& operation) {
        // Acts on Alpha alone, as Gamma's own start comes through this hook too.
        if (nameOf(operation) == "upload Alpha") {
            // Beta leaves the queue, Gamma joins it; Alpha goes on.
            EXPECT_TRUE(running->start({{}, {alpha, gamma}}, false));
        }
    };
    const auto result = sync({{}, {alpha, beta}});
    EXPECT_EQ(result->status, 0);
    // The start made during the run brings no state change: the run under way takes the new lists,
    // and no second one follows.
    EXPECT_EQ(recorder->events, (Strings{"state 0>1", "state 1>2", "started upload Alpha", "finished upload Alpha",
                                         "started upload Gamma", "finished upload Gamma", "state 2>0"}));
    // The last queue told is the one with Gamma; a later notice of an empty queue would fail here.
    EXPECT_EQ(recorder->plans.back(), (Strings{"upload Gamma"}));
    EXPECT_EQ(onWatch("Beta"), nullptr);
    EXPECT_NE(onWatch("Gamma"), nullptr);
}

TEST_F(SyncServiceTest, CancellingOnePlaylistRemovesItAndTheSyncGoesOn) {
    ASSERT_EQ(sync({{}, {alpha}})->status, 0);
    // Alpha grows by a long track; its upload is cancelled half way.
    auto longTrack = localTrack("Long", "k9", synctest::Analysis::PassThrough, 1 << 20);
    // Has Alpha's name and so its identity, which makes it a change to the playlist on the watch
    // and not a second one.
    auto grown = localPlaylist("Alpha", {localTrack("One", "k1"), localTrack("Two", "k2"), longTrack});
    OperationPtr cancelled;
    recorder->onStarted = [&](const std::shared_ptr<SyncService>&, const OperationPtr& operation) {
        if (operation->playlist() == grown)
            cancelled = operation;
    };
    std::static_pointer_cast<synctest::BytesReader>(longTrack->reader)->hook = [&](size_t read) {
        // The track is 1,048,576 bytes long and the cancel comes past 524,288. Until the upload
        // has started there is no operation to cancel, so earlier reads pass untouched.
        if (read > (1u << 19) && cancelled)
            cancelled->cancel();
    };
    const auto result = sync({{}, {grown, beta}});
    // An operation cancelled on its own ends with error 8, yet the run as a whole counts as a
    // success.
    EXPECT_EQ(result->status, 0);
    // Covers both runs, as the events were not cleared in between. The removal that the cancel
    // queued goes ahead of Beta, which was already waiting.
    EXPECT_EQ(recorder->events, (Strings{"state 0>1", "state 1>2", "started upload Alpha", "finished upload Alpha",
                                         "state 2>0", "state 0>1", "state 1>2", "started upload Alpha",
                                         "finished upload Alpha error 8", "started delete Alpha",
                                         "finished delete Alpha", "started upload Beta", "finished upload Beta",
                                         "state 2>0"}));
    // The whole playlist is gone, with the two tracks that the first run had put there.
    EXPECT_EQ(onWatch("Alpha"), nullptr);
    EXPECT_NE(onWatch("Beta"), nullptr);
}

// The screens answer a cancelled upload with lists that leave the playlist
// out, often before the run's next step: the removal the cancel queued still
// runs. Lists that name the playlist again upload it instead.
TEST_F(SyncServiceTest, TheRemovalAfterACancelOutlastsTheListsThatFollow) {
    struct Case {
        const char* name;
        bool listedAgain;
        // The events expected between the cancelled upload and the end of the run.
        Strings after;
        size_t tracksOnWatch;
    };
    const Case cases[] = {
        {"left out", false, {"started delete Alpha", "finished delete Alpha"}, 0},
        {"listed again", true, {"started upload Alpha", "finished upload Alpha"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts Alpha back with its two tracks, since the cases share one watch and the first of
        // them ends with the playlist removed.
        ASSERT_EQ(sync({{}, {alpha}})->status, 0);
        auto longTrack = localTrack("Long", "k9", synctest::Analysis::PassThrough, 1 << 20);
        auto grown = localPlaylist("Alpha", {localTrack("One", "k1"), localTrack("Two", "k2"), longTrack});
        OperationPtr cancelled;
        recorder->onStarted = [&](const std::shared_ptr<SyncService>&, const OperationPtr& operation) {
            // Keeps the first upload only. When the playlist is listed again, a second operation
            // uploads the same one in the same run; taking that one here would let the reader's
            // hook cancel it as well.
            if (!cancelled && operation->playlist() == grown)
                cancelled = operation;
        };
        std::static_pointer_cast<synctest::BytesReader>(longTrack->reader)->hook = [&](size_t read) {
            if (read > (1u << 19) && cancelled)
                cancelled->cancel();
        };
        recorder->onFinished = [&](const std::shared_ptr<SyncService>& running, const OperationPtr& operation) {
            // The lists are handed over once, at the end of the cancelled upload, and not again
            // after the operation that follows it.
            if (operation != cancelled)
                return;
            // Empty lists are accepted here because a run is under way; with the service idle the
            // same start returns false.
            EXPECT_TRUE(running->start(c.listedAgain ? SyncService::Params{{}, {grown}} : SyncService::Params(), false));
        };
        recorder->events.clear();
        const auto result = sync({{}, {grown}});
        // The hooks hold references to this pass's locals and must go before the next pass, whose
        // first sync would call them.
        recorder->onStarted = nullptr;
        recorder->onFinished = nullptr;
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 0);
        Strings expected{"state 0>1", "state 1>2", "started upload Alpha", "finished upload Alpha error 8"};
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        expected.push_back("state 2>0");
        EXPECT_EQ(recorder->events, expected);
        const auto watchAlpha = onWatch("Alpha");
        // Three are One, Two and Long; a playlist missing from the watch counts as 0.
        EXPECT_EQ(watchAlpha ? watchAlpha->tracks.size() : 0u, c.tracksOnWatch);
    }
}

TEST_F(SyncServiceTest, CancelledSyncEndsCancelledEvenWhenOnlyDeletesRemain) {
    ASSERT_EQ(sync({{}, {beta}})->status, 0);
    auto longTrack = localTrack("Long", "k9", synctest::Analysis::PassThrough, 1 << 20);
    auto big = localPlaylist("Big", {longTrack});
    std::static_pointer_cast<synctest::BytesReader>(longTrack->reader)->hook = [&](size_t read) {
        // Cancels the whole service, not one operation, from within the run's own reading of the
        // track.
        if (read > (1u << 19))
            service->cancel();
    };
    recorder->events.clear();
    // Beta is read from the watch while the arguments are built, before the run starts.
    const auto result = sync({{onWatch("Beta")}, {big}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 2);
    EXPECT_EQ(result->errorKind, 0);
    EXPECT_EQ(recorder->events.back(), "state 2>0");
    // Nothing of the cancelled upload is listed on the watch.
    EXPECT_EQ(onWatch("Big"), nullptr);
}

// The upload whose room the web API did not grant never runs, and carries
// the error that kept it from running, so that it does not pass for done.
TEST_F(SyncServiceTest, AnUploadWithoutItsReservationDoesNotRunAndCarriesTheError) {
    // Both listings already show the music entry with nothing allocated, so what varies between
    // the cases is the answer to the request for room.
    peers.webApi.setReply(StandInWebApi::Services, {200, kReservedServices});
    peers.webApi.setReply(StandInWebApi::Storage, {200, kReservedStorage});
    struct Case {
        const char* name;
        StandInWebApi::Reply reply;
        int errorKind;
        const char* finished;
    } const cases[] = {
        // Refused for lack of space: the library is reloaded, then the run ends.
        {"no space", {400, R"({"error":{"errorCode":1011}})"}, 3, "finished upload Alpha error 6"},
        {"server error", {500, "{}"}, 2, "finished upload Alpha error 3"},
    };
    for (const Case& c : cases) {
        recorder->events.clear();
        peers.webApi.setReply(StandInWebApi::PutStorage, c.reply);
        // Forced, because the first case leaves a run that did not succeed and a plain start would
        // then be refused.
        const auto result = sync({{}, {alpha}}, true);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->status, 1) << c.name;
        EXPECT_EQ(result->errorKind, c.errorKind) << c.name;
        EXPECT_EQ(result->stage, 1) << c.name;
        // The upload is still told as started and finished; only its error shows that nothing was
        // sent.
        EXPECT_EQ(recorder->events,
                  (Strings{"state 0>1", "state 1>2", "started upload Alpha", c.finished, "state 2>0"}))
            << c.name;
        EXPECT_EQ(onWatch("Alpha"), nullptr) << c.name;
    }
    // At least one request for each case, which shows that the errors came from the replies set
    // here.
    EXPECT_GE(peers.webApi.count(StandInWebApi::PutStorage), 2);
}

TEST_F(SyncServiceTest, NoWatchEndsBeforeAnyOperation) {
    peers.webApi.setReply(StandInWebApi::Devices, {200, "[]"});
    const auto result = sync({{}, {alpha}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 1);
    EXPECT_EQ(result->errorKind, 2);
    // The error kind is the same 2 as for a server error on the reservation; the stage tells the
    // two apart, 0 here and 1 there.
    EXPECT_EQ(result->stage, 0);
}

// The screens' managers ask the service for its status under locks of their
// own, which their listeners take too.
TEST_F(SyncServiceTest, TellsItsListenersWithoutHoldingItsMutex) {
    class ProbingListener : public Music::SyncServiceListener {
    public:
        // State changes are not probed, so the test claims nothing about the mutex during them.
        void stateChanged(const std::shared_ptr<Service>&, Service::State, Service::State) override {}
        void operationStarted(const std::shared_ptr<SyncService>& service, const OperationPtr&) override {
            probe(service);
        }
        void operationFinished(const std::shared_ptr<SyncService>& service, const OperationPtr&) override {
            probe(service);
        }
        void pendingOperationsChanged(const std::shared_ptr<SyncService>& service) override { probe(service); }

        int probes = 0;
        int unanswered = 0;

    private:
        void probe(const std::shared_ptr<SyncService>& service) {
            ++probes;
            // One probe left waiting tells enough.
            if (unanswered == 0 && !lockProbe_.answers([service] { service->status(); }))
                ++unanswered;
        }
        testsupport::LockProbe lockProbe_;
    };
    const auto listener = std::make_shared<ProbingListener>();
    service->addListener(listener);
    const auto result = sync({{}, {beta}});
    service->removeListener(listener);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 0);
    // One plan, one start and one finish for Beta make three. Without this check a listener that
    // was never called would pass with nothing unanswered.
    EXPECT_GE(listener->probes, 3);
    EXPECT_EQ(listener->unanswered, 0);
}

}  // namespace
