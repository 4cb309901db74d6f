// Times a scan of the local playlists whose tracks are real audio files, as
// the playlists manager runs it (the folder searches, then a load of every
// playlist that creates each track's reader and reads its tags), beside the
// floor of that work: reading and hashing every track file once, on as many
// threads as the machine has cores. The two sides run in turns that alternate
// which goes first; it prints each side's median and spread and, last, the
// ratio of the medians:
//
//   track_scan_bench [tracks] [playlists] [seconds per track] [rounds]
//
// Defaults: 10,000 MP3 tracks of 20 s (128 kbit/s, each with tags of its
// own) in 300 playlists, half M3U and half WPL; 5 rounds after one unmeasured
// turn of each side that fills the page cache. Needs ffmpeg on PATH. Each
// step runs in a child process of its own and times its work from inside.
// Build it in Release for meaningful figures.

#include "bench/support/BenchSupport.h"
#include "music/library/LocalPlaylist.h"
#include "music/library/MVLocalPlaylistsManager.h"
#include "settings/MVMusicSettings.h"
#include "toolkit/WinToolkit.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const int kBaseTones = 8;

std::string treeRoot() {
    return std::string(std::getenv("MOVARO_ROOT")) + "/tree";
}

std::string trackPath(int track) {
    return treeRoot() + "/Artist " + std::to_string(track % 50) + "/Album " + std::to_string(track % 500) +
           "/Track " + std::to_string(track) + ".mp3";
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An ID3v2.3 text frame in Latin-1.
std::string textFrame(const char* id, const std::string& text) {
    const uint32_t size = static_cast<uint32_t>(text.size() + 1);
    std::string frame(id, 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        frame += static_cast<char>((size >> shift) & 0xff);
    frame += std::string(2, '\0');
    frame += '\0';
    return frame + text;
}

// The track's own tags, which also give every file a content of its own.
std::string id3Tag(int track) {
    const std::string frames = textFrame("TIT2", "Song " + std::to_string(track)) +
                               textFrame("TPE1", "Artist " + std::to_string(track % 50)) +
                               textFrame("TALB", "Album " + std::to_string(track % 500));
    const uint32_t size = static_cast<uint32_t>(frames.size());
    std::string header = "ID3";
    header += '\x03';
    header += '\0';
    header += '\0';
    for (int shift = 21; shift >= 0; shift -= 7)
        header += static_cast<char>((size >> shift) & 0x7f);
    return header + frames;
}

bool generate(int tracks, int playlists, int seconds) {
    const std::string root = treeRoot();
    fs::create_directories(root);
    std::vector<std::string> tones;
    const std::string length = std::to_string(seconds);
    for (int i = 0; i < kBaseTones; ++i) {
        const std::string path = root + "/tone" + std::to_string(i) + ".raw.mp3";
        if (!bench::runProcess({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i",
                                "sine=f=" + std::to_string(220 + 55 * i) + ":sample_rate=44100:d=" + length, "-ac",
                                "2", "-map_metadata", "-1", "-id3v2_version", "0", "-c:a", "libmp3lame", "-b:a",
                                "128k", path})
                 .succeeded)
            return false;
        tones.push_back(readAll(path));
        fs::remove(path);
    }
    for (int t = 0; t < tracks; ++t) {
        const std::string path = trackPath(t);
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << id3Tag(t) << tones[t % kBaseTones];
    }
    const int perPlaylist = (tracks + playlists - 1) / playlists;
    for (int p = 0; p < playlists; ++p) {
        const int first = p * perPlaylist;
        const int last = std::min(tracks, first + perPlaylist);
        const std::string folder = root + "/Lists " + std::to_string(p % 10);
        fs::create_directories(folder);
        std::string text;
        if (p % 2 == 0) {
            text = "#EXTM3U\n";
            for (int t = first; t < last; ++t)
                text += "#EXTINF:" + length + ",Artist - Song " + std::to_string(t) + "\n" + trackPath(t) + "\n";
            std::ofstream(folder + "/list " + std::to_string(p) + ".m3u", std::ios::binary) << text;
        } else {
            text = "<?wpl version=\"1.0\"?><smil><head><title>List " + std::to_string(p) +
                   "</title></head><body><seq>";
            for (int t = first; t < last; ++t)
                text += "<media src=\"" + trackPath(t) + "\"/>";
            std::ofstream(folder + "/list " + std::to_string(p) + ".wpl", std::ios::binary)
                << text << "</seq></body></smil>";
        }
    }
    return true;
}

double cpuNow() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string timingFile() {
    return std::string(std::getenv("MOVARO_ROOT")) + "/step-timing";
}

// Times the work inside the child: the program's start and end do not count.
template <class Work>
int timed(Work work) {
    const Clock::time_point start = Clock::now();
    const double cpuStart = cpuNow();
    const bool ok = work();
    std::ofstream(timingFile()) << std::chrono::duration<double>(Clock::now() - start).count() << " "
                                << cpuNow() - cpuStart;
    return ok ? 0 : 1;
}

// Waits for the end of the manager's scan.
class ScanWaiter : public MVLocalPlaylistsManagerListener {
public:
    void scanStateChanged(MVLocalPlaylistsManager* manager, MVLocalPlaylistsManager::ScanState,
                          MVLocalPlaylistsManager::ScanState) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ended_ = manager->scanFinished() && !manager->isScanning();
        }
        condition_.notify_all();
    }

    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        condition_.wait(lock, [this] { return ended_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool ended_ = false;
};

int childScan(int tracks) {
    MVMusicSettings settings;
    settings.setMusicFolders({treeRoot()});
    settings.writeDword(MVMusicSettings::SearchITunesValue, 0);
    ScanWaiter waiter;
    int read = 0;
    size_t found = 0;
    size_t listed = 0;
    const int status = timed([&] {
        MVLocalPlaylistsManager manager(&settings);
        manager.addListener(&waiter);
        manager.scan();
        waiter.wait();
        manager.removeListener(&waiter);
        // Every track's reader and tags, or the scan did not do the work.
        const Music::LocalPlaylistMap playlists = manager.playlists();
        found = playlists.size();
        for (const auto& entry : playlists) {
            listed += entry.second->tracks.size();
            for (const auto& track : entry.second->tracks)
                if (track->state == Music::LocalTrack::Ok && track->metadata.title.rfind("Song ", 0) == 0)
                    ++read;
        }
        return read == tracks;
    });
    if (read != tracks)
        std::fprintf(stderr, "the scan found %zu playlists listing %zu tracks, and read %d of %d tracks\n", found,
                     listed, read, tracks);
    return status;
}

int childFloor(int tracks) {
    return timed([tracks] {
        std::atomic<int> next{0};
        std::atomic<int> hashed{0};
        std::vector<std::thread> workers;
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i)
            workers.emplace_back([&] {
                for (int t = next++; t < tracks; t = next++)
                    if (!MovaroWinToolkit::Md5OfFile(trackPath(t)).empty())
                        ++hashed;
            });
        for (std::thread& worker : workers)
            worker.join();
        return hashed == tracks;
    });
}

bench::ProcessCost insideCost(const std::vector<std::string>& command) {
    bench::ProcessCost cost = bench::runProcess(command);
    std::ifstream in(timingFile());
    if (!(in >> cost.wallSeconds >> cost.cpuSeconds))
        cost.succeeded = false;
    in.close();
    fs::remove(timingFile());
    return cost;
}

std::vector<double> walls(const std::vector<bench::ProcessCost>& costs) {
    std::vector<double> values;
    for (const bench::ProcessCost& cost : costs)
        values.push_back(cost.wallSeconds);
    return values;
}

std::vector<double> cpus(const std::vector<bench::ProcessCost>& costs) {
    std::vector<double> values;
    for (const bench::ProcessCost& cost : costs)
        values.push_back(cost.cpuSeconds);
    return values;
}

bool allSucceeded(const std::vector<bench::ProcessCost>& costs) {
    return std::all_of(costs.begin(), costs.end(), [](const bench::ProcessCost& cost) { return cost.succeeded; });
}

void report(const char* name, const std::vector<bench::ProcessCost>& costs) {
    std::printf("%s%s\n  wall s  %s\n  cpu s   %s\n", name, allSucceeded(costs) ? "" : "  (failed)",
                bench::medianAndSpread(walls(costs)).c_str(), bench::medianAndSpread(cpus(costs)).c_str());
}

int argument(int argc, char** argv, int index, int fallback) {
    return argc > index ? std::atoi(argv[index]) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "child-scan")
        return childScan(argument(argc, argv, 2, 0));
    if (mode == "child-floor")
        return childFloor(argument(argc, argv, 2, 0));

    const int tracks = std::max(1, argument(argc, argv, 1, 10000));
    const int playlists = std::clamp(argument(argc, argv, 2, 300), 1, tracks);
    const int seconds = std::max(1, argument(argc, argv, 3, 20));
    const int rounds = std::max(1, argument(argc, argv, 4, 5));
    const std::string root = bench::makeRoot("track-scan-bench");
    if (root.empty())
        return 1;
    if (!generate(tracks, playlists, seconds)) {
        std::fprintf(stderr, "ffmpeg did not make the tracks\n");
        return 1;
    }
    std::printf("%d MP3 tracks of %d s in %d M3U and WPL playlists; %d alternated rounds\n", tracks, seconds,
                playlists, rounds);

    const std::string self = fs::canonical("/proc/self/exe").string();
    const std::string count = std::to_string(tracks);
    const std::vector<std::string> scanCommand = {self, "child-scan", count};
    const std::vector<std::string> floorCommand = {self, "child-floor", count};
    insideCost(floorCommand);
    insideCost(scanCommand);
    std::vector<bench::ProcessCost> scans;
    std::vector<bench::ProcessCost> floors;
    bench::alternate(
        rounds, [&] { scans.push_back(insideCost(scanCommand)); },
        [&] { floors.push_back(insideCost(floorCommand)); });

    report("reading and hashing every track once (the floor)", floors);
    report("scan of the playlists and their tracks", scans);
    std::vector<double> ratios;
    for (size_t i = 0; i < scans.size(); ++i)
        ratios.push_back(scans[i].wallSeconds / floors[i].wallSeconds);
    std::printf("ratio scan / floor: %.2f wall (per turn: %s), %.2f cpu\n",
                bench::median(walls(scans)) / bench::median(walls(floors)), bench::medianAndSpread(ratios).c_str(),
                bench::median(cpus(scans)) / bench::median(cpus(floors)));
    fs::remove_all(root);
    return allSucceeded(scans) && allSucceeded(floors) ? 0 : 1;
}
