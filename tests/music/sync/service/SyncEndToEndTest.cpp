#include "tests/music/sync/WatchLibrary.h"
#include "tests/peers/MusicPeers.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/ManualClock.h"

#include "music/audio/MVTrackReaderProvider.h"
#include "music/device/DeviceParams.h"
#include "music/device/InternalConnectionManager.h"
#include "music/device/InternalServiceRunLoop.h"
#include "music/library/LocalPlaylist.h"
#include "music/sync/jspf/JSPFReader.h"
#include "music/sync/devicedata/MutableDeviceDataProvider.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/tracker/StorageInfo.h"
#include "music/sync/service/SyncService.h"
#include "music/sync/tasks/SyncServiceOperation.h"
#include "music/sync/tracker/Tracker.h"
#include "music/sync/tracker/TrackerManager.h"
#include "webdav/MVWebDavAPI.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using Music::SyncService;
using Music::SyncServiceOperation;
using Strings = std::vector<std::string>;
using OperationPtr = std::shared_ptr<SyncServiceOperation>;
using Tree = std::map<std::string, std::string>;

// The operations' ends as the run loop's thread tells them.
class OperationLog : public Music::SyncServiceListener {
public:
    void stateChanged(const std::shared_ptr<Music::Service>&, Music::Service::State, Music::Service::State) override {}
    void operationFinished(const std::shared_ptr<SyncService>&, const OperationPtr& operation) override {
        std::lock_guard<std::mutex> lock(mutex);
        finished.push_back(operation);
    }

    std::mutex mutex;
    std::vector<OperationPtr> finished;
};

// One source file of the library and what its upload must look like.
struct Source {
    std::string path;
    std::string title;
    int64_t sbcSize = 0;
    // Whole SBC frames of the source's PCM as ffmpeg decodes it.
    int64_t frames = 0;
};

class SyncEndToEndTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* program : {"stunnel4", "ffmpeg", "sbcdec"}) {
            if (testsupport::findProgram(program).empty())
                GTEST_SKIP() << program << " is not installed";
        }
        ASSERT_TRUE(peers.start());
        trackers = Music::TrackerManager::create(peers.makeApi(), nullptr, nullptr);
        connections = Music::InternalConnectionManager::create(
            Music::DeviceParams{std::make_shared<MVWebDavAPI>(), trackers, peers.watchUrl(), "", true, nullptr});
        loop = Music::InternalServiceRunLoop::create(connections, trackers);
        service = std::make_shared<SyncService>(loop, provider, clock);
        service->addListener(log);
    }

    void TearDown() override {
        if (!service)
            return;
        service->cancel();
        EXPECT_TRUE(testsupport::waitFor([this] { return service->state() == Music::Service::Idle; },
                                         std::chrono::seconds(120)));
        service->stop();
        loop->stop();
        connections->releaseConnection(true);
        EXPECT_EQ(Strings(), peers.linesWithSecrets());
    }

    struct TrackSpec {
        std::string title;
        std::string extension;
        // Five seconds of PCM fill the transcoder's buffer a dozen times over
        // and make a few hundred SBC frames: longer tracks only cost time.
        int seconds = 5;
    };

    // Stereo tones of their own pitch in the formats of their extensions, all
    // made in one ffmpeg run and decoded for reference in another.
    std::vector<Music::LocalTrackPtr> makeTracks(const std::vector<TrackSpec>& specs) {
        static const std::map<std::string, Strings> codecs = {
            {"mp3", {"-c:a", "libmp3lame", "-b:a", "96k"}}, {"m4a", {"-c:a", "aac", "-b:a", "96k"}}, {"wav", {}}};
        std::vector<audiofixtures::Tone> tones;
        for (const TrackSpec& spec : specs) {
            const int pitch = 300 + 40 * int(sources.size() + tones.size());
            tones.push_back({spec.title + "." + spec.extension, double(spec.seconds), codecs.at(spec.extension), pitch});
        }
        const Strings paths = audiofixtures::tones(tones);
        const Strings decoded = audiofixtures::decodeWithFfmpeg(paths);
        EXPECT_EQ(decoded.size(), specs.size());
        std::vector<Music::LocalTrackPtr> built;
        for (size_t i = 0; i < decoded.size(); ++i)
            built.push_back(localTrack(paths[i], specs[i].title, specs[i].seconds, decoded[i].size()));
        return built;
    }

    // A readable track joins the sources: one SBC frame of 117 bytes for
    // every whole 512 bytes of its PCM as ffmpeg decodes it.
    Music::LocalTrackPtr localTrack(const std::string& path, const std::string& title, int seconds, size_t pcmBytes) {
        Music::LocalTrack::Builder builder;
        builder.track()->path = path;
        builder.track()->metadata.title = title;
        builder.track()->metadata.artist = "Tone";
        builder.track()->metadata.album = "Tests";
        builder.track()->metadata.duration = seconds;
        builder.track()->reader = readers->reader(path);
        Music::LocalTrackPtr built = builder.build();
        if (built->state == Music::LocalTrack::Ok) {
            const int64_t frames = int64_t(pcmBytes / 512);
            sources[built->key()] = Source{path, title, 117 * frames, frames};
        }
        return built;
    }

    std::shared_ptr<const Music::LocalPlaylist> playlist(const std::string& name,
                                                         const std::vector<Music::LocalTrackPtr>& tracks) {
        Music::LocalPlaylist::Builder builder;
        builder.playlist()->description.identity = Music::PlaylistIdentity("machine", "id-" + name, "database");
        builder.playlist()->description.name = name;
        for (const Music::LocalTrackPtr& item : tracks)
            builder.content()->addItem(item->path, item);
        return builder.build();
    }

    using Poll = std::function<void(const SyncService::Status&)>;

    // Starts a run and waits for its result, watching the progress on the
    // way as the screens poll it; the poll may act on the run too.
    std::shared_ptr<const Music::SyncServiceResult> sync(const SyncService::Params& params, bool force = true,
                                                         const Poll& poll = nullptr) {
        EXPECT_TRUE(service->start(params, force));
        uint64_t lastDone = 0;
        bool estimated = false;
        const bool ended = testsupport::waitFor(
            [&] {
                const SyncService::Status status = service->status();
                if (status.state == Music::Service::Running) {
                    EXPECT_GE(status.progress.doneBytes, lastDone);
                    EXPECT_LE(status.progress.doneBytes, status.progress.totalBytes);
                    lastDone = status.progress.doneBytes;
                    estimated = estimated || status.progress.remainingTime >= 0;
                    if (poll)
                        poll(status);
                }
                return status.state == Music::Service::Idle && status.result;
            },
            std::chrono::seconds(180));
        EXPECT_TRUE(ended);
        sawEstimate = estimated;
        return service->status().result;
    }

    // What a refresh of the watch reads, on a connection of its own, with
    // the record of the uploads the watch took, as the program's refresh.
    Music::PersonalMusicCache::PlaylistMap refresh() {
        auto connection = WebDav::Connection::create({peers.watchUrl(), testpeers::MusicPeers::WatchKey, true},
                                                     std::make_shared<MVWebDavAPI>());
        auto session = connection->openSession();
        EXPECT_TRUE(session);
        auto cache = Music::PersonalMusicCache::create();
        if (const auto tracker = trackers->currentTracker())
            cache->setUploadRecord(tracker->uploadRecord());
        WebDav::Client client(session->sender(), nullptr);
        EXPECT_FALSE(cache->update(client).hasError());
        return cache->loadedPlaylists();
    }

    // Every file that a playlist file or the all-tracks playlist lists, each
    // against what the watch holds: the problems found.
    Strings audit(bool decode = false) {
        Strings problems;
        const Tree tree = peers.watch.tree("/personal");
        // A file listed twice (its playlist and the all-tracks playlist) is
        // decoded once.
        std::map<std::string, Strings> decodeProblems;
        const auto listed = [&](const std::string& path, const std::string& key, const std::string& where) {
            const auto held = tree.find(path);
            const auto source = sources.find(key);
            if (held == tree.end())
                problems.push_back(where + " lists a missing " + path);
            else if (source == sources.end())
                problems.push_back(where + " lists an unknown key " + key);
            else if (int64_t(held->second.size()) != source->second.sbcSize)
                problems.push_back(where + " lists " + path + " of " + std::to_string(held->second.size()) +
                                   " bytes, not " + std::to_string(source->second.sbcSize));
            else if (decode) {
                if (decodeProblems.count(path) == 0)
                    checkDecodes(held->second, source->second, decodeProblems[path]);
                const Strings& found = decodeProblems.at(path);
                problems.insert(problems.end(), found.begin(), found.end());
            }
        };

        std::set<std::string> audioFiles;
        std::set<std::string> playlistFiles;
        for (const auto& entry : tree) {
            if (entry.first.size() > 4 && entry.first.compare(entry.first.size() - 4, 4, ".sbc") == 0)
                audioFiles.insert(entry.first);
            if (WebDav::Path(entry.first).fileName() == "playlist.jspf" && entry.first != "/personal/playlist.jspf")
                playlistFiles.insert(entry.first);
        }

        std::set<std::string> inPlaylists;
        for (const std::string& file : playlistFiles) {
            const std::string folder = WebDav::Path(file).parent().str();
            for (const auto& track : tracksOf(tree.at(file))) {
                const std::string path = folder + "/" + track.second;
                listed(path, track.first, file);
                inPlaylists.insert(path);
            }
        }
        std::set<std::string> inAllTracks;
        const auto allTracks = tree.find("/personal/playlist.jspf");
        if (allTracks != tree.end()) {
            for (const auto& track : tracksOf(allTracks->second)) {
                listed("/personal/" + track.second, track.first, "all tracks");
                inAllTracks.insert("/personal/" + track.second);
            }
        }
        if (inAllTracks != inPlaylists)
            problems.push_back("the all-tracks playlist does not list exactly the playlists' files");

        std::set<std::string> inMaster;
        const auto master = tree.find("/personal/playlists.jspf");
        if (master != tree.end()) {
            const auto entries = Music::JSPF::readMasterPlaylist(master->second, "/personal");
            for (const auto& entry : entries->entries)
                inMaster.insert(entry.path);
        }
        if (inMaster != playlistFiles)
            problems.push_back("the master playlist does not list exactly the playlist files");
        return problems;
    }

    // Identifier and location of every track of a playlist document.
    static std::vector<std::pair<std::string, std::string>> tracksOf(const std::string& text) {
        Json::Value document;
        Json::CharReaderBuilder builder;
        std::string errors;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::vector<std::pair<std::string, std::string>> tracks;
        if (!reader->parse(text.data(), text.data() + text.size(), &document, &errors))
            return tracks;
        for (const Json::Value& entry : document["playlist"]["track"]) {
            if (entry.isMember("location"))
                tracks.emplace_back(entry["identifier"].asString(), entry["location"][0].asString());
        }
        return tracks;
    }

    static void checkDecodes(const std::string& sbc, const Source& source, Strings& problems) {
        const std::string sbcPath = testsupport::rootPath("check.sbc");
        const std::string auPath = testsupport::rootPath("check.au");
        testsupport::writeFile(sbcPath, sbc);
        if (audiofixtures::run({"sbcdec", "-f", auPath, sbcPath}) != 0) {
            problems.push_back(source.title + " does not decode");
            return;
        }
        const std::string decoded = testsupport::readFile(auPath);
        const uint32_t header = (uint8_t(decoded[4]) << 24) | (uint8_t(decoded[5]) << 16) |
                                (uint8_t(decoded[6]) << 8) | uint8_t(decoded[7]);
        if (int64_t(decoded.size() - header) != 512 * source.frames)
            problems.push_back(source.title + " decodes to " + std::to_string(decoded.size() - header) +
                               " bytes, not " + std::to_string(512 * source.frames));
    }

    // The names of the audio files sent since the mark, in order.
    Strings sentAudio(size_t from) const {
        Strings sent;
        const auto requests = peers.watch.requests();
        for (size_t i = from; i < requests.size(); ++i) {
            const std::string name = WebDav::Path(requests[i].target).fileName();
            if (requests[i].method == "PUT" && name.size() > 4 && name.compare(name.size() - 4, 4, ".sbc") == 0)
                sent.push_back(name);
        }
        return sent;
    }

    // The problems of the web API's reservation against what the watch's
    // library lists, as the run last told it.
    Strings reservationProblems() {
        const auto told = provider->deviceData();
        if (!told)
            return {"no device data"};
        uint64_t bytes = 0;
        for (const auto& entry : told->playlists)
            bytes += uint64_t(entry.second->sizeInBytes());
        for (const auto& service : peers.webApi.storageServices()) {
            if (service.id != testpeers::StandInWebApi::MusicServiceId)
                continue;
            if (service.numEntities != int(told->playlists.size()) || service.allocatedBytes != bytes)
                return {"reserved " + std::to_string(service.numEntities) + " playlists of " +
                        std::to_string(service.allocatedBytes) + " bytes, the library lists " +
                        std::to_string(told->playlists.size()) + " of " + std::to_string(bytes)};
            return {};
        }
        return {"no reservation"};
    }

    std::vector<OperationPtr> finishedOperations() {
        std::lock_guard<std::mutex> lock(log->mutex);
        return log->finished;
    }

    testpeers::MusicPeers peers;
    std::shared_ptr<Music::TrackerManager> trackers;
    std::shared_ptr<Music::InternalConnectionManager> connections;
    std::shared_ptr<Music::InternalServiceRunLoop> loop;
    std::shared_ptr<Music::MutableDeviceDataProvider> provider = Music::MutableDeviceDataProvider::create();
    // The run's clock; empty: the system's.
    std::shared_ptr<MV::Clock> clock;
    std::shared_ptr<SyncService> service;
    std::shared_ptr<OperationLog> log = std::make_shared<OperationLog>();
    std::shared_ptr<MVTrackReaderProvider> readers = MVTrackReaderProvider::create();
    std::map<std::string, Source> sources;
    bool sawEstimate = false;
};

TEST_F(SyncEndToEndTest, LibraryReachesTheWatchFileByFile) {
    const Strings formats = {"mp3", "m4a", "wav"};
    std::vector<TrackSpec> specs;
    for (int list = 0; list < 3; ++list) {
        for (int i = 0; i < 4; ++i)
            specs.push_back({"T" + std::to_string(list) + std::to_string(i), formats[size_t(list + i) % formats.size()]});
    }
    const std::vector<Music::LocalTrackPtr> made = makeTracks(specs);
    ASSERT_EQ(made.size(), 12u);
    std::vector<std::shared_ptr<const Music::LocalPlaylist>> lists;
    for (int list = 0; list < 3; ++list) {
        std::vector<Music::LocalTrackPtr> members(made.begin() + 4 * list, made.begin() + 4 * list + 4);
        if (list == 0)
            members.push_back(localTrack(audiofixtures::junk("broken.mp3", 4096), "Broken", 20, 0));
        if (list == 1)
            members.push_back(localTrack(testsupport::rootPath("nowhere/gone.mp3"), "Gone", 20, 0));
        lists.push_back(playlist("List" + std::to_string(list), members));
    }
    ASSERT_EQ(sources.size(), 12u);

    const auto first = sync({{}, {lists[0], lists[1], lists[2]}});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 0);
    EXPECT_EQ(first->stage, 1);
    EXPECT_TRUE(sawEstimate);
    EXPECT_EQ(audit(true), Strings());
    // The web API lists the music feature's room once, under the service id
    // the sync reserves it with, holding the three playlists.
    ASSERT_TRUE(first->storageInfo);
    EXPECT_EQ(first->storageInfo->services.size(), 1u);
    const auto reserved = Music::findReservedItem(first->storageInfo);
    ASSERT_TRUE(reserved);
    EXPECT_EQ(reserved->info.numEntities, 3);
    const auto read = refresh();
    ASSERT_EQ(read.size(), 3u);
    for (const auto& entry : read)
        EXPECT_EQ(entry.second->tracks.size(), 4u) << entry.second->description.name;
    for (const OperationPtr& operation : finishedOperations())
        EXPECT_EQ(operation->status().error, std::nullopt) << operation->identifier();

    // In sync: nothing is written again.
    const size_t from = peers.watch.requests().size();
    const auto second = sync({{}, {lists[0], lists[1], lists[2]}});
    EXPECT_EQ(second->status, 0);
    for (size_t i = from; i < peers.watch.requests().size(); ++i) {
        const std::string method = peers.watch.requests()[i].method;
        EXPECT_TRUE(method != "PUT" && method != "DELETE") << method << " " << peers.watch.requests()[i].target;
    }

    // Deselected: its folder and its master entry go.
    const std::string folder = WebDav::Path(read.at(lists[1]->description.identity.text)->remotePath).parent().str();
    const auto third = sync({{read.at(lists[1]->description.identity.text)}, {lists[0], lists[2]}});
    EXPECT_EQ(third->status, 0);
    EXPECT_FALSE(peers.watch.exists(folder));
    EXPECT_EQ(audit(), Strings());
    EXPECT_EQ(refresh().size(), 2u);
}

// The watch holds "Faults" with one short track; the next sync adds three
// more, and a fault hits it. Afterwards no playlist file lists anything but whole
// files, before and after a refresh, and a later sync completes it.
class SyncFaultTest : public SyncEndToEndTest {
protected:
    void SetUp() override {
        SyncEndToEndTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        tracks = makeTracks({{"A", "wav", 3}, {"B", "mp3", 3}, {"C", "m4a", 3}, {"D", "wav", 3}});
        ASSERT_EQ(tracks.size(), 4u);
        ASSERT_EQ(sync({{}, {playlist("Faults", {tracks[0]})}})->status, 0);
        const auto read = refresh();
        ASSERT_EQ(read.size(), 1u);
        folder = WebDav::Path(read.begin()->second->remotePath).parent().str();
        full = playlist("Faults", tracks);
        peers.watch.keepTruncatedPuts(true);
    }

    std::string audioPath(size_t track) const { return folder + "/" + tracks[track]->key() + ".sbc"; }

    // The error the operation of "Faults" finished with in the last run.
    std::optional<int> operationError() {
        const auto finished = finishedOperations();
        return finished.empty() ? std::optional<int>(-1) : finished.back()->status().error;
    }

    // Whole files only, and the next sync brings all four tracks.
    void expectRecovery() {
        EXPECT_EQ(audit(), Strings());
        const auto read = refresh();
        EXPECT_EQ(audit(), Strings());
        const auto next = sync({{}, {full}});
        ASSERT_TRUE(next);
        EXPECT_EQ(next->status, 0);
        EXPECT_EQ(audit(), Strings());
        const auto done = refresh();
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done.begin()->second->tracks.size(), 4u);
    }

    // Syncs all four tracks and lets the watch go away as soon as the poll
    // asks for it: the run ends with a communication error.
    void syncLosingTheWatch(const std::function<bool(const SyncService::Status&)>& loseNow) {
        bool lost = false;
        const auto result = sync({{}, {full}}, true, [&](const SyncService::Status& status) {
            if (!lost && loseNow(status)) {
                lost = true;
                peers.loseWatch();
            }
        });
        ASSERT_TRUE(result);
        ASSERT_TRUE(lost);
        EXPECT_EQ(result->status, 1);
        EXPECT_EQ(result->errorKind, 2);
        EXPECT_NE(result->stage, 0);
    }

    std::vector<Music::LocalTrackPtr> tracks;
    std::string folder;
    std::shared_ptr<const Music::LocalPlaylist> full;
};

TEST_F(SyncFaultTest, LinkDroppedMidUpload) {
    // B's upload loses the link half way; the watch keeps what arrived. The
    // sender may send it again whole, or the playlist stops there.
    peers.watch.dropRequestMidBody("PUT", audioPath(1));
    const auto result = sync({{}, {full}});
    ASSERT_TRUE(result);
    const auto error = operationError();
    EXPECT_TRUE(!error || *error == 2 || *error == 3 || *error == 6) << *error;
    // A playlist stopped short leaves the run unfinished.
    EXPECT_EQ(result->status, error ? 1 : 0);
    expectRecovery();
}

TEST_F(SyncFaultTest, CancelHalfWay) {
    // The watch holds D's upload back, so that the cancel meets a transfer.
    peers.watch.stallRequestBody("PUT", audioPath(3), std::chrono::seconds(3));
    bool cancelled = false;
    const auto result = sync({{}, {full}}, true, [&](const SyncService::Status& status) {
        if (!cancelled && status.progress.doneBytes * 2 > status.progress.totalBytes) {
            cancelled = true;
            service->cancel();
        }
    });
    ASSERT_TRUE(result);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(result->status, 2);
    EXPECT_EQ(result->errorKind, 0);
    EXPECT_EQ(operationError(), 8);
    expectRecovery();
}

// The watch stays reachable, but a file does not reach it, some times over.
// The run does not pass for a success. A file refused or unreadable ends it
// with an error of its own kind, not a lost watch, while the library read
// back after it shows the watch still there; a full watch ends it out of
// space; a link cut in a transfer as a lost watch. It tells of the watch the
// playlist without that file.
struct Refusal {
    enum Fault { Answer, DropMidBody, FileGone };

    const char* name;
    // The track whose audio file is refused; none: the playlist file.
    std::optional<size_t> track;
    Fault fault;
    // The answer's status, for an answer.
    int status;
    int times;
    int errorKind;
    // What the operation may end with: a link cut while the body is still
    // being sent fails the send (6), one cut once the body sat in the
    // socket's buffer reads as a lost connection (3).
    std::vector<int> operationErrors;
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.name;
}

class SyncRefusalTest : public SyncFaultTest, public testing::WithParamInterface<Refusal> {};

TEST_P(SyncRefusalTest, TheRunEndsWithAnOutcomeOfItsOwn) {
    const Refusal& refusal = GetParam();
    const std::string path = refusal.track ? audioPath(*refusal.track) : folder + "/playlist.jspf";
    // Gone from this computer after the library was read, back for the
    // next sync.
    const std::string source = refusal.track ? tracks[*refusal.track]->path : std::string();
    const std::string away = testsupport::rootPath("away");
    for (int i = 0; i < refusal.times; ++i) {
        if (refusal.fault == Refusal::Answer)
            peers.watch.failRequest("PUT", path, refusal.status);
        else if (refusal.fault == Refusal::DropMidBody)
            peers.watch.dropRequestMidBody("PUT", path);
        else {
            ASSERT_EQ(0, std::rename(source.c_str(), away.c_str()));
        }
    }
    const auto result = sync({{}, {full}});
    peers.watch.clearFaults();
    if (refusal.fault == Refusal::FileGone) {
        ASSERT_EQ(0, std::rename(away.c_str(), source.c_str()));
    }
    ASSERT_TRUE(result);
    // Whatever was refused, the run leaves the library as the watch holds it;
    // a refused playlist file ends in a reading of the library, which the
    // reservation follows.
    EXPECT_EQ(audit(), Strings());
    if (!refusal.track) {
        EXPECT_EQ(reservationProblems(), Strings());
    }
    EXPECT_EQ(result->status, 1);
    EXPECT_EQ(result->errorKind, refusal.errorKind);
    EXPECT_EQ(result->stage, 1);
    EXPECT_EQ(result->leftPlaylistsShort(), refusal.errorKind == 1);
    const std::optional<int> error = operationError();
    ASSERT_TRUE(error);
    EXPECT_THAT(refusal.operationErrors, testing::Contains(*error));
    if (refusal.track) {
        EXPECT_FALSE(peers.watch.exists(path));
    }
    const auto told = provider->deviceData();
    ASSERT_TRUE(told);
    const auto held = told->playlists.find(full->description.identity.text);
    ASSERT_NE(held, told->playlists.end());
    EXPECT_LT(held->second->tracks.size(), 4u);
    expectRecovery();
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, SyncRefusalTest,
    testing::Values(Refusal{"ForbiddenTrack", 1, Refusal::Answer, 403, 1, 1, {4}},
                    // Out of room: said once, and the run ends as a full watch.
                    Refusal{"TrackWithoutRoom", 1, Refusal::Answer, 507, 1, 3, {9}},
                    // Cut at every attempt of the sender: a transfer
                    // interrupted, tried again once the watch is found anew.
                    Refusal{"LinkDroppedInATrack", 1, Refusal::DropMidBody, 0, 3, 2, {6, 3}},
                    Refusal{"ForbiddenPlaylistFile", std::nullopt, Refusal::Answer, 403, 20, 1, {4}},
                    Refusal{"TrackFileGone", 1, Refusal::FileGone, 0, 1, 1, {7}}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(SyncFaultTest, WatchGoneForGood) {
    peers.watch.stallRequestBody("PUT", audioPath(3), std::chrono::seconds(3));
    ASSERT_NO_FATAL_FAILURE(syncLosingTheWatch([](const SyncService::Status& status) {
        return status.progress.doneBytes * 2 > status.progress.totalBytes;
    }));
    ASSERT_TRUE(peers.regainWatch());
    expectRecovery();
}

// A new playlist of six tracks; the watch goes away while the fifth is on its
// way, and keeps what arrived of it or drops it. The run's clock stands still,
// so the library is written with the first track only: the second to the
// fourth are whole on the watch but unlisted. Once the watch is back, only
// the fifth and the sixth are sent.
class SyncWatchLostTest : public SyncFaultTest, public testing::WithParamInterface<bool> {
protected:
    SyncWatchLostTest() { clock = std::make_shared<testsupport::ManualClock>(); }
};

TEST_P(SyncWatchLostTest, WholeFilesOfANewPlaylistAreNotSentAgain) {
    peers.watch.keepTruncatedPuts(GetParam());
    // Not A, which "Faults" holds: the all-tracks playlist lists a track
    // shared by two playlists once.
    std::vector<Music::LocalTrackPtr> six(tracks.begin() + 1, tracks.end());
    for (const Music::LocalTrackPtr& made : makeTracks({{"E", "mp3", 3}, {"F", "wav", 3}, {"G", "m4a", 3}}))
        six.push_back(made);
    ASSERT_EQ(six.size(), 6u);
    const auto fresh = playlist("Fresh", six);
    peers.watch.stallRequestBody("PUT", "/personal/*/" + six[4]->key() + ".sbc", std::chrono::seconds(3));
    bool lost = false;
    const auto result = sync({{}, {fresh}}, true, [&](const SyncService::Status& status) {
        // The fifth track is on its way, held back by the watch: four are
        // behind it.
        const auto& current = status.operations.current;
        if (!lost && current && current->status().currentTrackKey && current->status().pendingTrackKeys.size() == 1 &&
            peers.watch.faultsWaiting() == 0) {
            lost = true;
            peers.loseWatch();
        }
    });
    ASSERT_TRUE(result);
    ASSERT_TRUE(lost);
    EXPECT_EQ(result->status, 1);
    EXPECT_EQ(result->errorKind, 2);
    ASSERT_TRUE(peers.regainWatch());
    EXPECT_EQ(audit(), Strings());
    // The watch notes the held-back upload once it gives up on its body.
    const std::string fifth = six[4]->key() + ".sbc";
    ASSERT_TRUE(testsupport::waitFor([&] {
        const Strings sent = sentAudio(0);
        return std::find(sent.begin(), sent.end(), fifth) != sent.end();
    }));

    const size_t from = peers.watch.requests().size();
    const auto next = sync({{}, {fresh}});
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 0);
    EXPECT_EQ(audit(), Strings());
    EXPECT_EQ(sentAudio(from), (Strings{fifth, six[5]->key() + ".sbc"}));
    const auto done = refresh();
    const auto held = done.find(fresh->description.identity.text);
    ASSERT_NE(held, done.end());
    EXPECT_EQ(held->second->tracks.size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(TruncatedBodies, SyncWatchLostTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Kept" : "Dropped"; });

// A new playlist of three tracks; the watch goes away as the first upload
// ends, before the library was written with the playlist: after the watch
// answered the upload, or while its answer was on the way. The watch holds
// the first file whole either way. Once it is back, a file whose upload was
// answered is not sent again; one whose answer never came is, as nothing
// here tells it from the rest of a cut upload. Either way the watch ends
// with the playlist in one folder and no other folder left of it.
struct FirstUploadCut {
    const char* name;
    bool answered;
};

void PrintTo(const FirstUploadCut& cut, std::ostream* out) {
    *out << cut.name;
}

class SyncFirstUploadLostTest : public SyncFaultTest, public testing::WithParamInterface<FirstUploadCut> {
protected:
    SyncFirstUploadLostTest() { clock = std::make_shared<testsupport::ManualClock>(); }

    // The folders of the music root.
    Strings folders() const {
        Strings found;
        for (const auto& entry : peers.watch.tree("/personal")) {
            if (entry.second == "<folder>" && WebDav::Path(entry.first).parent().str() == "/personal")
                found.push_back(entry.first);
        }
        return found;
    }
};

TEST_P(SyncFirstUploadLostTest, TheWatchEndsWithThePlaylistOnceAndAnAnsweredUploadIsNotSentAgain) {
    const FirstUploadCut& cut = GetParam();
    const std::vector<Music::LocalTrackPtr> three(tracks.begin() + 1, tracks.end());
    const auto fresh = playlist("Fresh", three);
    const std::string first = three[0]->key() + ".sbc";
    if (cut.answered) {
        // The first write of the library, which the first track brings,
        // begins with the master playlist.
        peers.watch.stallRequestBody("PUT", "/personal/playlists.jspf", std::chrono::seconds(3));
    } else {
        peers.watch.delayRequest("PUT", "/personal/*/" + first, std::chrono::seconds(3));
    }
    // Whether the watch holds the body it is to take the link away from.
    const auto arrived = [&] {
        if (cut.answered)
            return true;
        for (const auto& request : peers.watch.requests()) {
            if (request.method == "PUT" && request.complete && WebDav::Path(request.target).fileName() == first)
                return true;
        }
        return false;
    };
    bool lost = false;
    const auto result = sync({{}, {fresh}}, true, [&](const SyncService::Status&) {
        if (!lost && peers.watch.faultsWaiting() == 0 && arrived()) {
            lost = true;
            peers.loseWatch();
        }
    });
    ASSERT_TRUE(result);
    ASSERT_TRUE(lost);
    EXPECT_EQ(result->status, 1);
    EXPECT_EQ(result->errorKind, 2);
    ASSERT_TRUE(peers.regainWatch());
    // The folder that holds the first file whole, once the watch has taken it.
    std::string cutFolder;
    ASSERT_TRUE(testsupport::waitFor([&] {
        for (const auto& entry : peers.watch.tree("/personal")) {
            const WebDav::Path path(entry.first);
            if (path.fileName() == first && int64_t(entry.second.size()) == sources.at(three[0]->key()).sbcSize)
                cutFolder = path.parent().str();
        }
        return !cutFolder.empty();
    }));

    const size_t from = peers.watch.requests().size();
    const auto next = sync({{}, {fresh}});
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 0);
    EXPECT_EQ(audit(), Strings());
    EXPECT_EQ(reservationProblems(), Strings());
    Strings expected;
    for (size_t i = cut.answered ? 1 : 0; i < three.size(); ++i)
        expected.push_back(three[i]->key() + ".sbc");
    EXPECT_EQ(sentAudio(from), expected);
    const auto done = refresh();
    ASSERT_EQ(done.size(), 2u);
    const auto held = done.find(fresh->description.identity.text);
    ASSERT_NE(held, done.end());
    EXPECT_EQ(held->second->tracks.size(), 3u);
    const std::string freshFolder = WebDav::Path(held->second->remotePath).parent().str();
    EXPECT_EQ(folders(), (Strings{std::min(folder, freshFolder), std::max(folder, freshFolder)}));
    if (cut.answered) {
        EXPECT_EQ(freshFolder, cutFolder);
    }
}

INSTANTIATE_TEST_SUITE_P(Cuts, SyncFirstUploadLostTest,
                         testing::Values(FirstUploadCut{"AfterTheAnswer", true}, FirstUploadCut{"AnswerLost", false}),
                         [](const testing::TestParamInfo<FirstUploadCut>& info) { return std::string(info.param.name); });

TEST_F(SyncFaultTest, WatchGoneDuringTheFinalWrites) {
    // Every track reaches the watch; then, while the all-tracks playlist is
    // written (the playlist file follows it), the watch goes away.
    bool armed = false;
    ASSERT_NO_FATAL_FAILURE(syncLosingTheWatch([&](const SyncService::Status& status) {
        const auto& current = status.operations.current;
        if (!armed && current && current->status().currentTrackKey && current->status().pendingTrackKeys.empty()) {
            // The last track has started, and the library was written with
            // the first one, less than a rewrite interval ago: the next write
            // of the all-tracks playlist is the final one.
            armed = true;
            peers.watch.stallRequestBody("PUT", "/personal/playlist.jspf", std::chrono::seconds(3));
        }
        // The final write has begun: the watch holds that write's body back.
        return armed && peers.watch.faultsWaiting() == 0;
    }));
    EXPECT_EQ(operationError(), 3);
    // What the run last told of the watch is the playlist its file still
    // lists (A, and the tracks written with it between the tracks), so that
    // the playlist does not pass for synced.
    const auto told = provider->deviceData();
    ASSERT_TRUE(told);
    const auto held = told->playlists.find(full->description.identity.text);
    ASSERT_NE(held, told->playlists.end());
    EXPECT_LT(held->second->tracks.size(), 4u);
    ASSERT_TRUE(peers.regainWatch());
    const size_t from = peers.watch.requests().size();
    expectRecovery();
    // Every track was whole on the watch before it went.
    EXPECT_EQ(sentAudio(from), Strings());
}

// The watch refuses every write of a new playlist's file: its tracks reach the
// watch, its file never does. The run fails, and leaves no master or
// all-tracks entry for it, nor room reserved; once the watch takes the file,
// the tracks already there are listed, not sent again.
TEST_F(SyncFaultTest, RefusedFileOfANewPlaylistLeavesTheLibraryConsistent) {
    const auto fresh = playlist("Fresh", {tracks[1], tracks[2], tracks[3]});
    for (int i = 0; i < 20; ++i)
        peers.watch.failRequest("PUT", "/personal/*/playlist.jspf", 403);
    const auto result = sync({{}, {fresh}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 1);
    EXPECT_EQ(audit(), Strings());
    EXPECT_EQ(reservationProblems(), Strings());
    const auto told = provider->deviceData();
    ASSERT_TRUE(told);
    EXPECT_EQ(told->playlists.count(fresh->description.identity.text), 0u);
    peers.watch.clearFaults();

    const size_t from = peers.watch.requests().size();
    const auto next = sync({{}, {fresh}});
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 0);
    EXPECT_EQ(audit(), Strings());
    EXPECT_EQ(sentAudio(from), Strings());
    const auto done = refresh();
    const auto held = done.find(fresh->description.identity.text);
    ASSERT_NE(held, done.end());
    EXPECT_EQ(held->second->tracks.size(), 3u);
}

}  // namespace
