// Syncs playlists to the stand-in watch behind stunnel (TLS-PSK on loopback)
// the way the program does: the user's selection, the all-playlists loader
// that turns it into the lists to sync, and the sync manager that runs the
// device's sync service on them. Every turn has peers of its own (a fresh
// watch), so that each sync uploads every track.
//
// First, playlists of many one-second tracks in several lengths, the lengths
// in turns that alternate their order: a sync linear in its tracks takes
// twice as long for twice the tracks, and the bench prints each length's
// median and spread, the time a track, and the ratio of each length to the
// one half as long.
//
// Then a playlist of longer tracks against the honest limit of that work: the
// larger of the conversion's CPU time spread over the cores (this chain
// converting the same tracks in a process of its own) and one "curl -T"
// process uploading the converted bytes through a client-side stunnel to the
// same TLS-PSK front. The two sides run in turns that alternate which goes
// first; it prints each side's median and spread and, last, the ratio of the
// sync to the limit.
//
//   sync_bench [tracks] [seconds per track] [rounds] [short playlist lengths...]
//   sync_bench --requests [playlist counts...]
//
// The second form prints the requests that the first sync of that many
// one-track playlists, and a sync with nothing to change after it, send to
// the watch and to the web API (default: 1, 20 and 200 playlists).
//
// Defaults: 20 MP3 tracks of 60 s, 3 rounds, playlists of 250, 500, 1,000 and
// 2,000 short tracks. Needs ffmpeg, curl and stunnel4 on PATH. Build it in
// Release for meaningful figures.

#include "bench/support/BenchSupport.h"
#include "bench/support/CoreSplit.h"
#include "bench/support/WatchUpload.h"
#include "music/audio/MVTrackReaderProvider.h"
#include "music/audio/PCMInputStream.h"
#include "music/audio/SBCTranscoder.h"
#include "music/context/MVAllPlaylistsLoaderOperation.h"
#include "music/context/MVPlaylistsSelection.h"
#include "music/context/MVPlaylistsSyncManager.h"
#include "music/device/BackgroundThreads.h"
#include "music/device/MovaroMusicDevice.h"
#include "music/library/LocalPlaylist.h"
#include "music/sync/devicedata/DeviceData.h"
#include "music/sync/devicedata/DeviceDataProvider.h"
#include "music/sync/service/SyncServiceResult.h"
#include "music/sync/tracker/TrackerManager.h"
#include "settings/MVMusicSettings.h"
#include "tests/peers/MusicPeers.h"
#include "tests/support/TestSupport.h"
#include "toolkit/LogRoute.h"
#include "toolkit/MVMusicUtils.h"
#include "toolkit/SystemClock.h"
#include "webdav/MVWebDavAPI.h"


#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The program's path from a choice to a finished sync, on peers of its own:
// the selection, the loader's lists, the sync manager bound to the device.
class Program : private MVPlaylistsSyncManagerListener {
public:
    Program() : ownPeers_(std::make_unique<testpeers::MusicPeers>()), peers_(*ownPeers_) {}
    // A later start of the program, on peers that run on.
    explicit Program(testpeers::MusicPeers& peers) : peers_(peers) {}

    bool start() {
        if (ownPeers_ && !peers_.start())
            return false;
        Music::MovaroMusicDevice::Params params;
        params.nativeAPI = std::make_shared<MVWebDavAPI>();
        params.trackerManager = Music::TrackerManager::create(peers_.makeApi(), nullptr, nullptr);
        params.url = peers_.watchUrl();
        params.useTls = true;
        device_ = Music::MovaroMusicDevice::create(params);
        manager_.started = true;
        manager_.start();
        manager_.addListener(this);
        manager_.setDevice(device_);
        return true;
    }

    ~Program() override {
        manager_.setDevice(nullptr);
        manager_.removeListener(this);
        if (device_) {
            const auto service = device_->syncService();
            testsupport::waitFor([&service] { return service->state() == Music::Service::Idle; });
            device_->close();
        }
        device_.reset();
        Music::BackgroundThreads::instance().waitUntilIdle(std::chrono::seconds(60));
    }

    // The wall time from the user's choice to the end of the sync, or -1
    // when it did not succeed.
    double sync(const std::shared_ptr<const Music::LocalPlaylist>& playlist) {
        return syncAll({playlist}, 1);
    }

    // The same for every playlist chosen at once; uploads: how many of them
    // the loader must hand over to be sent, none: any number.
    double syncAll(const std::vector<std::shared_ptr<const Music::LocalPlaylist>>& playlists,
                   std::optional<size_t> uploads) {
        finished_ = false;
        const Clock::time_point start = Clock::now();
        MVAllPlaylistsLoaderOperation::Inputs inputs;
        for (const auto& playlist : playlists) {
            const std::string identity = playlist->description.identity.text;
            selection_.select(identity, MVPlaylistSelectionSourceUser);
            inputs.localPlaylists[identity] = playlist;
        }
        inputs.scanCompleted = true;
        inputs.machineId = MVMusicUtils::machineId();
        if (const auto data = device_->deviceDataProvider()->deviceData())
            inputs.watchPlaylists = std::make_shared<const MVAllPlaylistsLoaderOperation::WatchPlaylistMap>(
                data->playlists.begin(), data->playlists.end());
        inputs.selected = selection_.selectedPlaylists();
        inputs.deselected = selection_.deselectedPlaylists();
        const auto loader = MVAllPlaylistsLoaderOperation::create(inputs, nullptr);
        loader->execute();
        if (!loader->result())
            return -1;
        const MVAllPlaylistsInfo::SyncLists lists = loader->result()->syncLists();
        if (uploads && lists.playlistsToUpload.size() != *uploads)
            return -1;
        manager_.update(lists.playlistsToDelete, lists.playlistsToUpload);
        const bool ended = testsupport::waitFor([this] { return finished_.load(); }, std::chrono::hours(1));
        const double elapsed = secondsSince(start);
        const auto result = manager_.lastResult();
        return ended && result && result->status == 0 ? elapsed : -1;
    }

private:
    void syncFinished(MVPlaylistsSyncManager*, const std::shared_ptr<const Music::SyncServiceResult>&) override {
        finished_ = true;
    }

    std::unique_ptr<testpeers::MusicPeers> ownPeers_;
    testpeers::MusicPeers& peers_;
    MVMusicSettings settings_;
    MVPlaylistsSelection selection_{&settings_};
    std::shared_ptr<Music::MovaroMusicDevice> device_;
    MVPlaylistsSyncManager manager_{MV::SystemClock::instance()};
    std::atomic<bool> finished_{false};
};

std::shared_ptr<const Music::LocalPlaylist> makePlaylist(const std::string& name, const std::vector<std::string>& files) {
    static const std::shared_ptr<MVTrackReaderProvider> readers = MVTrackReaderProvider::create();
    Music::LocalPlaylist::Builder builder;
    builder.playlist()->description.identity = Music::PlaylistIdentity("bench", name, "database");
    builder.playlist()->description.name = name;
    for (const std::string& file : files) {
        Music::LocalTrack::Builder track;
        track.track()->path = file;
        track.track()->metadata.title = std::filesystem::path(file).stem().string();
        track.track()->reader = readers->reader(file);
        builder.content()->addItem(file, track.build());
    }
    return builder.build();
}

// Copies of one short WAV file, each with one sample of its own, so that
// every copy has a content key of its own.
std::vector<std::string> makeShortTracks(const std::string& folder, int count) {
    std::filesystem::create_directories(folder);
    const std::string first = folder + "/short.wav";
    if (!bench::runProcess({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "sine=f=440:sample_rate=44100:d=1",
                            "-ac", "2", first})
             .succeeded)
        return {};
    std::ifstream in(first, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        std::string copy = bytes;
        copy[copy.size() - 4] = static_cast<char>(i & 0xff);
        copy[copy.size() - 3] = static_cast<char>((i >> 8) & 0xff);
        files.push_back(folder + "/short" + std::to_string(i) + ".wav");
        std::ofstream(files.back(), std::ios::binary) << copy;
    }
    return files;
}

// A copy of each track with an ID3v1 tag of the turn's own, which changes
// the file's content key but not its audio.
std::vector<std::string> copiesForTurn(const std::vector<std::string>& files, const std::string& folder, int turn) {
    std::filesystem::create_directories(folder);
    std::vector<std::string> copies;
    for (size_t i = 0; i < files.size(); ++i) {
        std::ifstream in(files[i], std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string tag = "TAG";
        std::string title = "Turn " + std::to_string(turn) + " track " + std::to_string(i);
        title.resize(30, '\0');
        tag += title;
        tag.resize(128, '\0');
        tag[127] = static_cast<char>(255);  // no genre
        copies.push_back(folder + "/" + std::filesystem::path(files[i]).filename().string());
        std::ofstream(copies.back(), std::ios::binary) << bytes << tag;
    }
    return copies;
}

// This chain's conversion of every track into an SBC file, as a process of
// its own (the bench itself with --convert): its cost.
bench::ProcessCost convertWithChain(const std::vector<std::string>& files, const std::string& folder,
                                    std::vector<std::string>& encoded) {
    std::filesystem::create_directories(folder);
    std::vector<std::string> command = {std::filesystem::canonical("/proc/self/exe").string(), "--convert", folder};
    command.insert(command.end(), files.begin(), files.end());
    encoded.clear();
    for (const std::string& file : files)
        encoded.push_back(folder + "/" + std::filesystem::path(file).stem().string() + ".sbc");
    return bench::runProcess(command);
}

// The --convert step: each track through its reader's PCM stream and SBC
// transcoder, without ReplayGain as the sync has it by default.
int convertCommand(const std::string& folder, const std::vector<std::string>& tracks) {
    auto provider = MVTrackReaderProvider::create();
    std::vector<char> buffer(16384);
    for (const std::string& track : tracks) {
        std::shared_ptr<Music::TrackReader> reader = provider->reader(track);
        std::shared_ptr<Music::SBC::Transcoder> transcoder = reader->createSBCTranscoder();
        transcoder->setSource(reader->createPCMStream());
        if (reader->error() != Music::TrackReader::Ok || !transcoder->open())
            return 1;
        std::ofstream out(folder + "/" + std::filesystem::path(track).stem().string() + ".sbc", std::ios::binary);
        int count;
        while ((count = transcoder->read(buffer.data(), static_cast<int>(buffer.size()))) > 0)
            out.write(buffer.data(), count);
        transcoder->close();
    }
    return 0;
}

int emptyLevel() {
    return LogLevelInfo;
}

// Playlists of one-second tracks in each of the lengths, each length once a
// round, the order of the lengths reversed every other round; each sync on
// a fresh watch. The times of each length, in seconds.
std::vector<std::vector<double>> syncLengths(const std::string& root, const std::vector<int>& lengths, int rounds,
                                             bool& ok) {
    const int longest = *std::max_element(lengths.begin(), lengths.end());
    const std::vector<std::string> files = makeShortTracks(root + "/short", longest);
    std::vector<std::vector<double>> times(lengths.size());
    if (files.empty()) {
        ok = false;
        return times;
    }
    for (int round = 0; round < rounds; ++round) {
        for (size_t step = 0; step < lengths.size(); ++step) {
            const size_t index = round % 2 == 0 ? step : lengths.size() - 1 - step;
            const int length = lengths[index];
            const auto playlist = makePlaylist("Short " + std::to_string(length),
                                               std::vector<std::string>(files.begin(), files.begin() + length));
            Program program;
            const double time = program.start() ? program.sync(playlist) : -1;
            ok = ok && time >= 0;
            times[index].push_back(time);
        }
    }
    return times;
}

void printLengths(const std::vector<int>& lengths, const std::vector<std::vector<double>>& times) {
    for (size_t i = 0; i < lengths.size(); ++i) {
        std::vector<double> perTrack;
        for (double time : times[i])
            perTrack.push_back(1000 * time / lengths[i]);
        std::printf("  %5d tracks: sync s  %s; ms a track  %s\n", lengths[i], bench::medianAndSpread(times[i]).c_str(),
                    bench::medianAndSpread(perTrack).c_str());
    }
    // A sync linear in its tracks takes twice as long for twice the tracks;
    // one quadratic in them, four times.
    for (size_t i = 1; i < lengths.size(); ++i) {
        if (lengths[i] != 2 * lengths[i - 1])
            continue;
        std::printf("  %d / %d tracks: %.2f (per round: %s; linear is 2.00)\n", lengths[i], lengths[i - 1],
                    bench::median(times[i]) / bench::median(times[i - 1]),
                    bench::medianAndSpread(bench::ratiosOf(times[i], times[i - 1])).c_str());
    }
}

// The requests a sync of that many one-track playlists sends to the watch and
// the web API: the first sync, then one with nothing to change, each on the
// same peers.
bool countRequests(const std::string& root, const std::vector<int>& counts) {
    const int most = *std::max_element(counts.begin(), counts.end());
    const std::vector<std::string> files = makeShortTracks(root + "/short", most);
    if (files.empty())
        return false;
    std::printf("%-10s %-10s %8s %8s  %s\n", "playlists", "sync", "watch", "web API", "watch requests by method");
    bool ok = true;
    for (const int count : counts) {
        testpeers::MusicPeers peers;
        if (!peers.start())
            return false;
        for (const char* sync : {"first", "no change"}) {
            // Each sync by a start of the program of its own, as a user's
            // next day's sync is.
            Program program(peers);
            if (!program.start())
                return false;
            peers.watch.forgetRequests();
            int webApi = 0;
            std::vector<int> before;
            for (int endpoint = 0; endpoint < testpeers::StandInWebApi::EndpointCount; ++endpoint)
                before.push_back(peers.webApi.count(static_cast<testpeers::StandInWebApi::Endpoint>(endpoint)));
            std::vector<std::shared_ptr<const Music::LocalPlaylist>> playlists;
            for (int i = 0; i < count; ++i)
                playlists.push_back(makePlaylist("Counted " + std::to_string(i), {files[i]}));
            const bool first = std::string(sync) == "first";
            ok = program.syncAll(playlists, first ? std::optional<size_t>(playlists.size()) : std::nullopt) >= 0 && ok;
            for (int endpoint = 0; endpoint < testpeers::StandInWebApi::EndpointCount; ++endpoint)
                webApi += peers.webApi.count(static_cast<testpeers::StandInWebApi::Endpoint>(endpoint)) -
                          before[endpoint];
            std::map<std::string, int> byMethod;
            const auto requests = peers.watch.requests();
            for (const auto& request : requests)
                ++byMethod[request.method];
            std::string methods;
            for (const auto& [method, number] : byMethod)
                methods += method + " " + std::to_string(number) + "  ";
            std::printf("%-10d %-10s %8zu %8d  %s\n", count, sync, requests.size(), webApi, methods.c_str());
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--requests") {
        std::vector<int> counts;
        for (int i = 2; i < argc; ++i)
            counts.push_back(std::max(1, std::atoi(argv[i])));
        if (counts.empty())
            counts = {1, 20, 200};
        const std::string root = bench::makeRoot("sync-requests");
        if (root.empty())
            return 1;
        LogRoute::setLevelSource(&emptyLevel);
        const bool ok = countRequests(root, counts);
        std::filesystem::remove_all(root);
        return ok ? 0 : 1;
    }
    if (argc > 2 && std::string(argv[1]) == "--convert")
        return convertCommand(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    const int tracks = std::max(1, argc > 1 ? std::atoi(argv[1]) : 20);
    const int seconds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 60);
    const int rounds = std::max(1, argc > 3 ? std::atoi(argv[3]) : 3);
    std::vector<int> lengths;
    for (int i = 4; i < argc; ++i)
        lengths.push_back(std::max(1, std::atoi(argv[i])));
    if (lengths.empty())
        lengths = {250, 500, 1000, 2000};

    const std::string root = bench::makeRoot("sync-bench");
    if (root.empty())
        return 1;
    // The program's own level: the peers' Debug lines would cost the sync time.
    LogRoute::setLevelSource(&emptyLevel);

    bool ok = true;
    std::printf("playlists of 1 s WAV tracks; %d alternated rounds\n", rounds);
    printLengths(lengths, syncLengths(root, lengths, rounds, ok));

    const std::vector<std::string> files = bench::makeToneTracks(root + "/tracks", "track", tracks, seconds, 7);
    if (files.empty())
        return 1;
    const int cores = bench::CoreSplit().allowedCores();
    std::printf("%d tracks of %d s, MP3; %d alternated rounds, %d cores\n", tracks, seconds, rounds, cores);
    std::vector<double> syncs;
    std::vector<double> conversions;
    std::vector<double> uploads;
    std::vector<double> limits;
    int turn = 0;
    bench::alternate(
        rounds,
        [&] {
            const std::string folder = root + "/sync" + std::to_string(turn++);
            const auto playlist = makePlaylist(folder, copiesForTurn(files, folder, turn));
            Program program;
            const double sync = program.start() ? program.sync(playlist) : -1;
            ok = ok && sync >= 0;
            syncs.push_back(sync);
            std::filesystem::remove_all(folder);
        },
        [&] {
            const std::string folder = root + "/limit" + std::to_string(turn++);
            std::vector<std::string> encoded;
            const bench::ProcessCost conversion =
                convertWithChain(copiesForTurn(files, folder, turn), folder + "/sbc", encoded);
            testpeers::MusicPeers peers;
            bench::ClientTunnel tunnel;
            const std::string watchFolder = "/tools";
            const bool started = peers.start() && tunnel.start(folder, peers.watchUrl());
            if (started)
                peers.watch.addFolder(watchFolder);
            const double upload = started ? bench::uploadWithCurl(encoded, folder, tunnel.baseUrl(), watchFolder) : -1;
            ok = ok && conversion.succeeded && upload >= 0;
            conversions.push_back(conversion.cpuSeconds / cores);
            uploads.push_back(upload);
            limits.push_back(std::max(conversion.cpuSeconds / cores, upload));
            std::filesystem::remove_all(folder);
        });
    std::printf("  sync s  %s\n", bench::medianAndSpread(syncs).c_str());
    std::printf("  this chain's conversion, cpu s over %d cores  %s\n", cores,
                bench::medianAndSpread(conversions).c_str());
    std::printf("  curl -T of the converted bytes s  %s\n", bench::medianAndSpread(uploads).c_str());
    std::printf("  limit (the larger of the two) s  %s\n", bench::medianAndSpread(limits).c_str());
    std::printf("ratio sync / limit: %.2f (per turn: %s)\n", bench::median(syncs) / bench::median(limits),
                bench::medianAndSpread(bench::ratiosOf(syncs, limits)).c_str());
    std::filesystem::remove_all(root);
    return ok ? 0 : 1;
}
