// Syncs one playlist of many long tracks to the stand-in watch behind
// stunnel (TLS-PSK on loopback), in a process of its own so that its wall
// time and peak resident memory are the sync's alone, and measures it against
// the honest limit of that work: the larger of the conversion's CPU time
// spread over the measured cores (this chain converting the same tracks in a
// process of its own) and one "curl -T" process uploading the converted bytes
// through a client-side stunnel to the same TLS-PSK front. The two sides run
// in turns that alternate which goes first, after a round of both that
// counts for nothing; every turn syncs copies of the tracks of its own (a
// tag apart), so that each sync uploads them all, to a watch holding what it
// held before the first turn. It prints each side's median and spread, the
// sync's peak memory and what the process still holds once the sync ended,
// and, last, the ratio of the sync to the limit.
//
// Beside the limit it prints, for reference only, the wall time of the same
// conversion split over as many processes as there are measured cores, all
// at once: no upload and nothing in series, so what it loses against the
// limit is what sharing the cores (their caches, memory and clock) costs
// any parallel conversion on this machine; the sync's time over it, per
// turn, says how close the sync comes to that.
//
// A real watch serves the upload on a processor of its own, so the stand-in
// watch, the web API and the watch's TLS front run on the last core this
// process may run on, and everything measured (the sync, the conversion,
// curl and its client-side stunnel) on the others; both sides meet the same
// split, which the output names. With one core allowed all share it.
//
//   sync_upload_bench [tracks] [seconds per track] [rounds]
//
// Defaults: 200 MP3 tracks of 30 s, 3 rounds. Needs ffmpeg, curl and
// stunnel4 on PATH. Build it in Release for meaningful figures; the typical
// run is "taskset -c 2-4 sync_upload_bench 200 30 3".

#include "bench/support/BenchSupport.h"
#include "bench/support/CoreSplit.h"
#include "bench/support/WatchUpload.h"
#include "music/audio/MVTrackReaderProvider.h"
#include "music/audio/PCMInputStream.h"
#include "music/audio/SBCTranscoder.h"
#include "music/device/DeviceParams.h"
#include "music/device/InternalConnectionManager.h"
#include "music/device/InternalServiceRunLoop.h"
#include "music/library/LocalPlaylist.h"
#include "music/sync/devicedata/MutableDeviceDataProvider.h"
#include "music/sync/service/SyncService.h"
#include "music/sync/tracker/TrackerManager.h"
#include "site/API.h"
#include "site/AuthenticationManager.h"
#include "site/MVSiteRequestHandler.h"
#include "tests/peers/MusicPeers.h"
#include "tests/support/TestSupport.h"
#include "toolkit/LogRoute.h"
#include "webdav/MVWebDavAPI.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int infoLevel() {
    return LogLevelInfo;
}

std::vector<std::string> filesIn(const std::string& folder, const std::string& extension) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == extension)
            files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The largest resident set of this process since its exec. The peak that
// wait4 reports is no use here: a child started by posix_spawn shares its
// parent's memory until its exec, and inherits that peak.
long ownStatusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + field.size());
    }
    return -1;
}

long ownPeakKiB() {
    return ownStatusKiB("VmHWM:");
}

// What the process holds now.
long ownResidentKiB() {
    return ownStatusKiB("VmRSS:");
}

// Warnings and errors go to the error output, which a failed turn keeps:
// rare lines, so that they cost the measured sync nothing.
void warningSink(const std::string& text, LogLevel level) {
    if (level <= LogLevelWarning)
        std::fprintf(stderr, "%s\n", text.c_str());
}

// The --sync step: the program's device as far as a sync needs it, one sync
// of the folder's tracks as one playlist; prints the sync's wall time, the
// process's peak resident memory and what it holds once the sync ended and
// the service waits (its run-loop stopped), in KiB. A sync that did not
// succeed also says its result on the error output.
int syncCommand(const std::string& watchUrl, const std::string& accessToken, const std::string& refreshToken,
                const std::string& folder) {
    LogRoute::setLevelSource(&infoLevel);
    LogRoute::setSink(&warningSink);
    const auto readers = MVTrackReaderProvider::create();
    Music::LocalPlaylist::Builder builder;
    builder.playlist()->description.identity = Music::PlaylistIdentity("bench", folder, "database");
    builder.playlist()->description.name = std::filesystem::path(folder).filename().string();
    for (const std::string& file : filesIn(folder, ".mp3")) {
        Music::LocalTrack::Builder track;
        track.track()->path = file;
        track.track()->metadata.title = std::filesystem::path(file).stem().string();
        track.track()->reader = readers->reader(file);
        builder.content()->addItem(file, track.build());
    }
    const std::shared_ptr<const Music::LocalPlaylist> playlist = builder.build();

    auto api = Site::API::create(0, std::make_shared<MVSiteRequestHandler>(),
                                 std::make_shared<Site::AuthenticationManager>(Site::OAuth(accessToken, refreshToken)));
    auto trackers = Music::TrackerManager::create(api, nullptr, nullptr);
    auto connections = Music::InternalConnectionManager::create(
        Music::DeviceParams{std::make_shared<MVWebDavAPI>(), trackers, watchUrl, "", true, nullptr});
    auto loop = Music::InternalServiceRunLoop::create(connections, trackers);
    auto service = std::make_shared<Music::SyncService>(loop, Music::MutableDeviceDataProvider::create());

    const Clock::time_point start = Clock::now();
    bool ok = service->start({{}, {playlist}}, true);
    ok = ok && testsupport::waitFor([&] { return service->state() == Music::Service::Idle && service->result(); },
                                    std::chrono::hours(1));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (ok && service->result()->status != 0) {
        const auto result = service->result();
        std::fprintf(stderr, "result: status %d, error kind %d, stage %d\n", result->status, result->errorKind,
                     result->stage);
        ok = false;
    }
    service->stop();
    loop->stop();
    const long afterKiB = ownResidentKiB();
    connections->releaseConnection(true);
    std::printf("%.3f %ld %ld\n", seconds, ownPeakKiB(), afterKiB);
    return ok ? 0 : 1;
}

// The --convert step: each track through its reader's PCM stream and SBC
// transcoder, one after the other, without ReplayGain as the sync has it by
// default; with a part, only every parts-th track from that one on.
int convertCommand(const std::string& folder, const std::string& into, size_t part, size_t parts) {
    const auto provider = MVTrackReaderProvider::create();
    std::vector<char> buffer(65536);
    const std::vector<std::string> tracks = filesIn(folder, ".mp3");
    for (size_t i = part; i < tracks.size(); i += parts) {
        const std::string& track = tracks[i];
        const std::shared_ptr<Music::TrackReader> reader = provider->reader(track);
        if (!reader || reader->error() != Music::TrackReader::Ok)
            return 1;
        const std::shared_ptr<Music::SBC::Transcoder> transcoder = reader->createSBCTranscoder();
        if (!transcoder)
            return 1;
        transcoder->setSource(reader->createPCMStream());
        if (!transcoder->open())
            return 1;
        std::ofstream out(into + "/" + std::filesystem::path(track).stem().string() + ".sbc", std::ios::binary);
        int count;
        while ((count = transcoder->read(buffer.data(), static_cast<int>(buffer.size()))) > 0)
            out.write(buffer.data(), count);
        transcoder->close();
        if (count < 0)
            return 1;
    }
    return 0;
}

// The turn's tracks: the tones in turn, each with an ID3v1 tag of the turn
// and its place, which gives every file a content key of its own but keeps
// its audio.
bool copiesForTurn(const std::vector<std::string>& tones, int tracks, const std::string& folder, int turn) {
    std::filesystem::create_directories(folder);
    std::vector<std::string> contents;
    for (const std::string& tone : tones) {
        std::ifstream in(tone, std::ios::binary);
        contents.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    for (int i = 0; i < tracks; ++i) {
        std::string tag = "TAG";
        std::string title = "Turn " + std::to_string(turn) + " track " + std::to_string(i);
        title.resize(30, '\0');
        tag += title;
        tag.resize(128, '\0');
        tag[127] = static_cast<char>(255);  // no genre
        char name[32];
        std::snprintf(name, sizeof(name), "/track%04d.mp3", i);
        std::ofstream out(folder + name, std::ios::binary);
        out << contents[static_cast<size_t>(i) % contents.size()] << tag;
        if (!out)
            return false;
    }
    return true;
}

// The numbers the --sync step prints.
struct SyncFigures {
    double seconds = -1;
    double peakKiB = -1;
    double afterKiB = -1;
};

SyncFigures readFigures(const std::string& file) {
    std::ifstream in(file);
    SyncFigures figures;
    in >> figures.seconds >> figures.peakKiB >> figures.afterKiB;
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    if (argc == 6 && std::string(argv[1]) == "--sync")
        return syncCommand(argv[2], argv[3], argv[4], argv[5]);
    if (argc == 4 && std::string(argv[1]) == "--convert")
        return convertCommand(argv[2], argv[3], 0, 1);
    if (argc == 6 && std::string(argv[1]) == "--convert")
        return convertCommand(argv[2], argv[3], std::stoul(argv[4]), std::max(1ul, std::stoul(argv[5])));
    const int tracks = std::max(1, argc > 1 ? std::atoi(argv[1]) : 200);
    const int seconds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 30);
    const int rounds = std::max(1, argc > 3 ? std::atoi(argv[3]) : 3);

    const std::string root = bench::makeRoot("sync-upload-bench");
    if (root.empty())
        return 1;
    const bench::CoreSplit split;
    testpeers::MusicPeers peers;
    LogRoute::setLevelSource(&infoLevel);
    bench::ClientTunnel tunnel;
    // The peers' threads and stunnel start on the peers' core and stay there;
    // whatever starts after the second pin runs on the measured cores.
    if (!split.pinToPeers() || !peers.start() || !split.pinToMeasured() || !tunnel.start(root, peers.watchUrl())) {
        std::fprintf(stderr, "the stand-in peers did not start on their cores\n");
        return 1;
    }
    peers.watch.addFolder("/tools");
    const std::vector<std::string> tones = bench::makeToneTracks(root + "/tones", "tone", std::min(tracks, 8), seconds, 37);
    if (tones.empty())
        return 1;
    const int cores = split.measuredCores();
    std::printf("%d tracks of %d s, MP3; %d alternated rounds; %s\n", tracks, seconds, rounds,
                split.describe().c_str());

    // What went wrong first, if anything: a failed turn's figures are no
    // figures, so the turns after it are skipped, its folder is kept, and the
    // run says so instead of printing figures.
    std::string failure;
    const auto check = [&failure](bool passed, const std::string& what) {
        if (!passed && failure.empty())
            failure = what;
    };
    std::vector<double> syncs, syncCpu, peaks, afterSync, conversions, parallelConversions, parallelCpu, uploads, limits,
        chunkedUploads;
    // Every sync turn meets the watch as the first did, as curl's turns meet
    // theirs: earlier turns' playlists would grow the stand-in's heap by the
    // whole upload each turn, on the peers' core, and the reading of the
    // library with them.
    const std::map<std::string, std::string> startingWatch = peers.watch.tree("/personal");
    const std::vector<testpeers::StandInWebApi::StorageService> startingStorage = peers.webApi.storageServices();
    const auto resetWatch = [&] {
        for (const auto& entry : peers.watch.tree("/personal")) {
            if (startingWatch.count(entry.first) == 0)
                peers.watch.remove(entry.first);
        }
        for (const auto& entry : startingWatch) {
            if (entry.second == "<folder>")
                peers.watch.addFolder(entry.first);
            else
                peers.watch.addFile(entry.first, entry.second);
        }
        peers.webApi.setStorageServices(startingStorage);
    };
    int turn = 0;
    const std::function<void()> syncTurn = [&] {
        if (!failure.empty())
            return;
        resetWatch();
        const std::string folder = root + "/sync" + std::to_string(++turn);
        check(copiesForTurn(tones, tracks, folder, turn), "copying the tracks for turn " + std::to_string(turn));
        const bench::ProcessCost cost = bench::runProcess(
            {self, "--sync", peers.watchUrl(), peers.webApi.accessToken(), peers.webApi.refreshToken(), folder},
            folder + "/sync.out", folder + "/sync.err");
        const SyncFigures figures = readFigures(folder + "/sync.out");
        check(cost.succeeded && figures.seconds > 0,
              "the sync of turn " + std::to_string(turn) + " (see " + folder + "/sync.out and sync.err)");
        syncs.push_back(figures.seconds);
        syncCpu.push_back(cost.cpuSeconds);
        peaks.push_back(figures.peakKiB / 1024);
        afterSync.push_back(figures.afterKiB / 1024);
        peers.watch.forgetRequests();
        if (failure.empty())
            std::filesystem::remove_all(folder);
    };
    const std::function<void()> limitTurn = [&] {
        if (!failure.empty())
            return;
        const std::string folder = root + "/limit" + std::to_string(++turn);
        check(copiesForTurn(tones, tracks, folder, turn), "copying the tracks for turn " + std::to_string(turn));
        std::filesystem::create_directories(folder + "/sbc");
        const bench::ProcessCost conversion = bench::runProcess({self, "--convert", folder, folder + "/sbc"});
        std::vector<std::vector<std::string>> parts;
        for (int part = 0; part < cores; ++part)
            parts.push_back({self, "--convert", folder, folder + "/sbc", std::to_string(part), std::to_string(cores)});
        const bench::ProcessCost parallel = bench::runProcessesAtOnce(parts);
        check(parallel.succeeded, "the conversion in processes at once of turn " + std::to_string(turn));
        parallelConversions.push_back(parallel.wallSeconds);
        parallelCpu.push_back(parallel.cpuSeconds);
        const std::vector<std::string> encoded = filesIn(folder + "/sbc", ".sbc");
        // The chunked upload goes first in every other turn, so that
        // neither framing always meets a peer warmed by the other.
        double chunked = -1;
        if (uploads.size() % 2 == 1)
            chunked = bench::uploadWithCurl(encoded, folder, tunnel.baseUrl(), "/tools", bench::Framing::Chunked);
        const double upload = bench::uploadWithCurl(encoded, folder, tunnel.baseUrl(), "/tools");
        if (uploads.size() % 2 == 0)
            chunked = bench::uploadWithCurl(encoded, folder, tunnel.baseUrl(), "/tools", bench::Framing::Chunked);
        chunkedUploads.push_back(chunked);
        check(conversion.succeeded, "the conversion of turn " + std::to_string(turn));
        check(upload >= 0 && chunked >= 0, "curl's uploads of turn " + std::to_string(turn));
        conversions.push_back(conversion.cpuSeconds / cores);
        uploads.push_back(upload);
        limits.push_back(std::max(conversion.cpuSeconds / cores, upload));
        peers.watch.forgetRequests();
        if (failure.empty())
            std::filesystem::remove_all(folder);
    };
    // A round that counts for nothing first: the first turn of a run meets
    // peers whose heap has yet to grow and files not yet in the page cache,
    // which would weigh on whichever side goes first.
    bench::alternate(1, syncTurn, limitTurn);
    for (std::vector<double>* values : {&syncs, &syncCpu, &peaks, &afterSync, &conversions, &parallelConversions,
                                        &parallelCpu, &uploads, &limits, &chunkedUploads})
        values->clear();
    bench::alternate(rounds, syncTurn, limitTurn);
    if (!failure.empty()) {
        std::fprintf(stderr, "failed: %s; no figures\n", failure.c_str());
        return 1;
    }
    std::printf("  sync s  %s\n", bench::medianAndSpread(syncs).c_str());
    std::printf("  sync's cpu s (reading the tracks' tags and keys included)  %s\n",
                bench::medianAndSpread(syncCpu).c_str());
    std::printf("  sync's peak resident MiB  %s\n", bench::medianAndSpread(peaks).c_str());
    std::printf("  resident MiB once the sync ended  %s\n", bench::medianAndSpread(afterSync).c_str());
    std::printf("  this chain's conversion, cpu s over %d measured cores  %s\n", cores,
                bench::medianAndSpread(conversions).c_str());
    std::printf("  for reference, the same conversion in %d processes at once: wall s  %s\n", cores,
                bench::medianAndSpread(parallelConversions).c_str());
    std::printf("  for reference, their cpu s  %s\n", bench::medianAndSpread(parallelCpu).c_str());
    std::printf("  for reference, sync / the conversion in processes at once, per turn  %s\n",
                bench::medianAndSpread(bench::ratiosOf(syncs, parallelConversions)).c_str());
    std::printf("  curl -T of the converted bytes s  %s\n", bench::medianAndSpread(uploads).c_str());
    std::printf("  for reference, curl -T of the same bytes in chunked bodies s  %s\n",
                bench::medianAndSpread(chunkedUploads).c_str());
    std::printf("  for reference, chunked / sized curl, per turn  %s\n",
                bench::medianAndSpread(bench::ratiosOf(chunkedUploads, uploads)).c_str());
    std::printf("  limit (the larger of the two) s  %s\n", bench::medianAndSpread(limits).c_str());
    std::printf("ratio sync / limit: %.2f (per turn: %s)\n", bench::median(syncs) / bench::median(limits),
                bench::medianAndSpread(bench::ratiosOf(syncs, limits)).c_str());
    std::filesystem::remove_all(root);
    return 0;
}
