// Syncs a playlist to the stand-in watch behind stunnel (TLS-PSK on
// loopback) through the device's run loop and sync service, as the program
// does, and then does the same work with the command-line tools: ffmpeg and
// sbcenc encode every track, and one "curl -T" process uploads the .sbc
// files through a client-side stunnel to the same TLS-PSK front. It prints
// both wall times, their ratio and the HTTP requests per track of the sync.
// Then it syncs a playlist of many short tracks and syncs it once more with
// nothing to do: the wall time and the requests of that second run.
//
//   sync_bench [tracks] [seconds per track] [tracks of the no-op run]
//
// Defaults: 50 tracks of 240 s, 1,000 tracks for the no-op run. Needs
// ffmpeg, sbcenc, curl and stunnel4 on PATH. Build it in Release for
// meaningful figures.

#include "bench/support/BenchSupport.h"
#include "music/audio/MVTrackReaderProvider.h"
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

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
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

// ffmpeg decodes each track to an AU file, sbcenc encodes it: the summed
// wall time, or -1.
double encodeWithTools(const std::vector<std::string>& files, const std::string& folder,
                       std::vector<std::string>& encoded) {
    std::filesystem::create_directories(folder);
    double total = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string au = folder + "/tool.au";
        encoded.push_back(folder + "/track" + std::to_string(i) + ".sbc");
        const bench::ProcessCost cost = bench::runProcesses(
            {{"ffmpeg", "-nostdin", "-y", "-i", files[i], "-ac", "2", "-ar", "44100", "-c:a", "pcm_s16be", au},
             {"sh", "-c", "exec sbcenc -s 8 -B 16 -b 52 -j -S \"$0\" > \"$1\"", au, encoded.back()}});
        if (!cost.succeeded)
            return -1;
        total += cost.wallSeconds;
    }
    return total;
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

// One curl process for every file over one connection: the wall time, or -1.
double uploadWithCurl(const std::vector<std::string>& encoded, const std::string& folder, const std::string& url) {
    const std::string config = folder + "/curl.config";
    {
        std::ofstream out(config);
        for (const std::string& file : encoded)
            out << "url = \"" << url << "/tools/" << std::filesystem::path(file).filename().string()
                << "\"\nupload-file = \"" << file << "\"\n";
    }
    const bench::ProcessCost cost =
        bench::runProcess({"curl", "--silent", "--show-error", "--fail", "--config", config});
    return cost.succeeded ? cost.wallSeconds : -1;
}

int emptyLevel() {
    return LogLevelInfo;
}

}  // namespace

int main(int argc, char** argv) {
    const int tracks = std::max(1, argc > 1 ? std::atoi(argv[1]) : 50);
    const int seconds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 240);
    const int shortTracks = std::max(1, argc > 3 ? std::atoi(argv[3]) : 1000);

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

    std::printf("%d tracks of %d s, MP3\n", tracks, seconds);
    const std::vector<std::string> files = makeTracks(root + "/tracks", tracks, seconds);
    if (files.empty())
        return 1;
    const auto playlist = makePlaylist("Long", files);
    bool ok = true;
    {
        Device device(peers);
        const int before = peers.watch.requestCount();
        const double sync = device.sync(playlist);
        const int requests = peers.watch.requestCount() - before;

        std::vector<std::string> encoded;
        const double encode = encodeWithTools(files, root + "/tools", encoded);
        peers.watch.addFolder("/tools");
        ClientTunnel tunnel;
        const double upload =
            tunnel.start(root, peers.watchUrl()) ? uploadWithCurl(encoded, root, tunnel.baseUrl()) : -1;
        ok = sync >= 0 && encode >= 0 && upload >= 0;
        std::printf("  sync %.2f s, %d HTTP requests (%.2f per track)\n", sync, requests, double(requests) / tracks);
        std::printf("  ffmpeg + sbcenc %.2f s, curl -T %.2f s, together %.2f s\n", encode, upload, encode + upload);
        std::printf("  sync / tools time ratio %.2f\n", sync / (encode + upload));
    }

    std::printf("%d tracks of 1 s, WAV, synced again with nothing to do\n", shortTracks);
    const auto many = makePlaylist("Many", makeShortTracks(root + "/short", shortTracks));
    {
        Device device(peers);
        const double first = device.sync(many);
        const int before = peers.watch.requestCount();
        const double again = device.sync(many);
        const int requests = peers.watch.requestCount() - before;
        ok = ok && first >= 0 && again >= 0;
        std::printf("  first sync %.2f s; the sync with nothing to do %.3f s, %d HTTP requests\n", first, again,
                    requests);
    }
    std::filesystem::remove_all(root);
    return ok ? 0 : 1;
}
