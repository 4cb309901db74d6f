// Syncs playlists to the stand-in watch behind stunnel (TLS-PSK on loopback)
// through the device's run loop and sync service, as the program does, and
// measures them against the honest limit of that work: the larger of the
// conversion's CPU time spread over the cores (this chain converting the same
// tracks in a process of its own) and one "curl -T" process uploading the
// converted bytes through a client-side stunnel to the same TLS-PSK front.
// The two sides run in turns that alternate which goes first; every turn
// syncs copies of the tracks of their own (a tag apart), so that each sync
// uploads them all. It prints each side's median and spread and, last, the
// ratio of the sync to the limit. Before that it syncs playlists of many
// short tracks, half as many and then all (a linear sync takes twice as long
// for twice the tracks), and syncs the long one again with nothing to do.
//
//   sync_bench [tracks] [seconds per track] [rounds] [short tracks]
//
// Defaults: 20 MP3 tracks of 60 s, 3 rounds, 1,000 short tracks. Needs
// ffmpeg, curl and stunnel4 on PATH. Build it in Release for meaningful
// figures.

#include "bench/support/BenchSupport.h"
#include "music/audio/MVTrackReaderProvider.h"
#include "music/audio/PCMInputStream.h"
#include "music/audio/SBCTranscoder.h"
#include "music/device/DeviceParams.h"
#include "music/device/InternalConnectionManager.h"
#include "music/device/InternalServiceRunLoop.h"
#include "music/library/LocalPlaylist.h"
#include "music/sync/MutableDeviceDataProvider.h"
#include "music/sync/SyncService.h"
#include "music/sync/TrackerManager.h"
#include "tests/peers/ChildProcess.h"
#include "tests/peers/LoopbackListener.h"
#include "tests/peers/MusicPeers.h"
#include "tests/support/TestSupport.h"
#include "toolkit/LogRoute.h"
#include "webdav/MVWebDavAPI.h"

#include <sys/stat.h>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The program's device as far as a sync needs it.
struct Device {
    explicit Device(testpeers::MusicPeers& peers)
        : trackers(Music::TrackerManager::create(peers.makeApi(), nullptr, nullptr)),
          connections(Music::InternalConnectionManager::create(
              Music::DeviceParams{std::make_shared<MVWebDavAPI>(), trackers, peers.watchUrl(), "", true})),
          loop(Music::InternalServiceRunLoop::create(connections, trackers)),
          service(std::make_shared<Music::SyncService>(loop, Music::MutableDeviceDataProvider::create())) {}

    ~Device() {
        service->stop();
        loop->stop();
        connections->releaseConnection(true);
    }

    // The wall time of one run, or -1 when it did not succeed.
    double sync(const std::shared_ptr<const Music::LocalPlaylist>& playlist) {
        const Clock::time_point start = Clock::now();
        if (!service->start({{}, {playlist}}, true))
            return -1;
        const bool ended = testsupport::waitFor(
            [this] { return service->state() == Music::Service::Idle && service->result(); },
            std::chrono::hours(1));
        const double elapsed = secondsSince(start);
        return ended && service->result()->status == 0 ? elapsed : -1;
    }

    std::shared_ptr<Music::TrackerManager> trackers;
    std::shared_ptr<Music::InternalConnectionManager> connections;
    std::shared_ptr<Music::InternalServiceRunLoop> loop;
    std::shared_ptr<Music::SyncService> service;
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

// Tones of their own pitch with some noise, in MP3.
std::vector<std::string> makeTracks(const std::string& folder, int count, int seconds) {
    std::filesystem::create_directories(folder);
    std::vector<std::string> files;
    const std::string length = std::to_string(seconds);
    for (int i = 0; i < count; ++i) {
        const std::string path = folder + "/track" + std::to_string(i) + ".mp3";
        const bool made = bench::runProcess({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i",
                                             "sine=f=" + std::to_string(200 + 7 * i) + ":sample_rate=44100:d=" + length,
                                             "-f", "lavfi", "-i", "anoisesrc=c=pink:a=0.1:r=44100:d=" + length,
                                             "-filter_complex", "amix=inputs=2,aformat=channel_layouts=stereo",
                                             "-c:a", "libmp3lame", "-b:a", "128k", path})
                              .succeeded;
        if (!made)
            return {};
        files.push_back(path);
    }
    return files;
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

// stunnel on the client side: plain HTTP in, TLS-PSK out to the watch's front.
class ClientTunnel {
public:
    bool start(const std::string& folder, const std::string& front) {
        port_ = testsupport::freePort();
        const std::string keyFile = folder + "/client-psk.txt";
        const std::string config = folder + "/client-stunnel.conf";
        std::ofstream(keyFile) << testpeers::PskTunnel::kIdentity << ":" << testpeers::MusicPeers::WatchKey << "\n";
        ::chmod(keyFile.c_str(), 0600);
        std::ofstream(config) << "foreground = yes\npid =\n[client]\nclient = yes\naccept = 127.0.0.1:" << port_
                              << "\nconnect = " << front.substr(front.find("//") + 2) << "\nPSKsecrets = " << keyFile
                              << "\nciphers = ECDHE-PSK-AES128-CBC-SHA256\nsslVersionMin = TLSv1.2\n"
                                 "sslVersionMax = TLSv1.2\n";
        if (!process_.start({testsupport::findProgram("stunnel4"), config}, folder + "/client-stunnel.out"))
            return false;
        return testsupport::waitFor([this] { return testpeers::portAccepts(port_); });
    }

    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    unsigned short port_ = 0;
    testpeers::ChildProcess process_;
};

// One curl process for every file over one connection into the watch's
// folder: the wall time, or -1.
double uploadWithCurl(const std::vector<std::string>& encoded, const std::string& folder, const std::string& url,
                      const std::string& watchFolder) {
    const std::string config = folder + "/curl.config";
    {
        std::ofstream out(config);
        for (const std::string& file : encoded)
            out << "url = \"" << url << watchFolder << "/" << std::filesystem::path(file).filename().string()
                << "\"\nupload-file = \"" << file << "\"\n";
    }
    const bench::ProcessCost cost =
        bench::runProcess({"curl", "--silent", "--show-error", "--fail", "--config", config});
    return cost.succeeded ? cost.wallSeconds : -1;
}

int emptyLevel() {
    return LogLevelInfo;
}

std::vector<double> ratiosOf(const std::vector<double>& numerators, const std::vector<double>& denominators) {
    std::vector<double> ratios;
    for (size_t i = 0; i < numerators.size() && i < denominators.size(); ++i)
        ratios.push_back(numerators[i] / denominators[i]);
    return ratios;
}

// Playlists of many short tracks: the first sync of half of them and of all,
// then all again with nothing to do.
bool syncShortTracks(testpeers::MusicPeers& peers, const std::string& root, int count) {
    const std::vector<std::string> files = makeShortTracks(root + "/short", count);
    if (files.empty())
        return false;
    const std::vector<std::string> half(files.begin(), files.begin() + static_cast<long>(files.size() / 2));
    const std::vector<std::string> rest(files.begin() + static_cast<long>(files.size() / 2), files.end());
    std::printf("%d tracks of 1 s, WAV\n", count);
    Device device(peers);
    // Tracks of their own for each playlist, so that both upload everything.
    const double halfTime = device.sync(makePlaylist("Half", half));
    const auto all = makePlaylist("All", files);
    const double allTime = device.sync(all);
    const int before = peers.watch.requestCount();
    const double again = device.sync(all);
    const int requests = peers.watch.requestCount() - before;
    std::printf("  first sync of %zu tracks %.2f s (%.1f ms a track), of all %d %.2f s of which %zu new "
                "(%.1f ms a new track)\n",
                half.size(), halfTime, 1000 * halfTime / static_cast<double>(half.size()), count, allTime, rest.size(),
                1000 * allTime / static_cast<double>(rest.size()));
    std::printf("  the sync of all with nothing to do %.3f s, %d HTTP requests\n", again, requests);
    return halfTime >= 0 && allTime >= 0 && again >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--convert")
        return convertCommand(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    const int tracks = std::max(1, argc > 1 ? std::atoi(argv[1]) : 20);
    const int seconds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 60);
    const int rounds = std::max(1, argc > 3 ? std::atoi(argv[3]) : 3);
    const int shortTracks = std::max(2, argc > 4 ? std::atoi(argv[4]) : 1000);

    const std::string root = bench::makeRoot("sync-bench");
    if (root.empty())
        return 1;
    testpeers::MusicPeers peers;
    // The program's own level: the peers' Debug lines would cost the sync time.
    LogRoute::setLevelSource(&emptyLevel);
    if (!peers.start()) {
        std::fprintf(stderr, "the stand-in peers did not start\n");
        return 1;
    }

    bool ok = syncShortTracks(peers, root, shortTracks);

    const std::vector<std::string> files = makeTracks(root + "/tracks", tracks, seconds);
    if (files.empty())
        return 1;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::printf("%d tracks of %d s, MP3; %d alternated rounds, %u cores\n", tracks, seconds, rounds, cores);
    ClientTunnel tunnel;
    if (!tunnel.start(root, peers.watchUrl())) {
        std::fprintf(stderr, "the client tunnel did not start\n");
        return 1;
    }
    std::vector<double> syncs;
    std::vector<double> conversions;
    std::vector<double> uploads;
    std::vector<double> limits;
    std::vector<double> requestsPerTrack;
    int turn = 0;
    Device device(peers);
    bench::alternate(
        rounds,
        [&] {
            const std::string folder = root + "/sync" + std::to_string(turn++);
            const auto playlist = makePlaylist(folder, copiesForTurn(files, folder, turn));
            const int before = peers.watch.requestCount();
            const double sync = device.sync(playlist);
            ok = ok && sync >= 0;
            syncs.push_back(sync);
            requestsPerTrack.push_back(double(peers.watch.requestCount() - before) / tracks);
        },
        [&] {
            const std::string folder = root + "/limit" + std::to_string(turn++);
            std::vector<std::string> encoded;
            const bench::ProcessCost conversion =
                convertWithChain(copiesForTurn(files, folder, turn), folder + "/sbc", encoded);
            const std::string watchFolder = "/tools" + std::to_string(turn);
            peers.watch.addFolder(watchFolder);
            const double upload = uploadWithCurl(encoded, folder, tunnel.baseUrl(), watchFolder);
            ok = ok && conversion.succeeded && upload >= 0;
            conversions.push_back(conversion.cpuSeconds / cores);
            uploads.push_back(upload);
            limits.push_back(std::max(conversion.cpuSeconds / cores, upload));
            std::filesystem::remove_all(folder);
        });
    std::printf("  sync s  %s; HTTP requests a track %s\n", bench::medianAndSpread(syncs).c_str(),
                bench::medianAndSpread(requestsPerTrack).c_str());
    std::printf("  this chain's conversion, cpu s over %u cores  %s\n", cores,
                bench::medianAndSpread(conversions).c_str());
    std::printf("  curl -T of the converted bytes s  %s\n", bench::medianAndSpread(uploads).c_str());
    std::printf("  limit (the larger of the two) s  %s\n", bench::medianAndSpread(limits).c_str());
    std::printf("ratio sync / limit: %.2f (per turn: %s)\n", bench::median(syncs) / bench::median(limits),
                bench::medianAndSpread(ratiosOf(syncs, limits)).c_str());
    std::filesystem::remove_all(root);
    return ok ? 0 : 1;
}
