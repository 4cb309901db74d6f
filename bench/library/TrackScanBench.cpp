// Times a scan of the local playlists whose tracks are real audio files, as
// the playlists manager runs it (the folder searches, then a load of every
// playlist that creates each track's reader and reads its tags), beside the
// floor of that work: reading and hashing every track file once, on as many
// threads as the cores the process may run on. The two sides run in turns that alternate
// which goes first; it prints each side's median and spread and, last, the
// ratio of the medians:
//
//   track_scan_bench [tracks] [playlists] [seconds per track] [rounds] [formats]
//   track_scan_bench make-tree [tracks] [playlists] [seconds] [rounds] [formats]
//     only writes the tree into MOVARO_ROOT, for "child-scan <tracks>" and
//     "child-floor <tracks> <formats>" to be run on by hand;
//
// Defaults: 10,000 tracks of 10 s, each with tags of its own, in 300
// playlists, half M3U and half WPL; the tracks take the formats of the
// comma-separated list in turn (by default "mp3,m4a,flac,wav": MP3 and AAC at
// 128 kbit/s, FLAC, 16-bit WAV), 5.6 GB that stay in the page cache of a
// machine of 24 GiB, so that neither side waits for the disk; 5 rounds after
// one unmeasured turn of each side that fills the page cache. Needs ffmpeg on PATH. Each step runs in a
// child process of its own and times its work from inside. Build it in
// Release for meaningful figures.

#include "bench/support/BenchSupport.h"
#include "music/library/LocalPlaylist.h"
#include "music/library/MVLocalPlaylistsManager.h"
#include "settings/MVMusicSettings.h"
#include "toolkit/WinToolkit.h"

#include <sched.h>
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
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const int kBaseTones = 8;

// How ffmpeg makes each format of the mix.
struct AudioFormat {
    std::string extension;
    std::vector<std::string> codec;
};

const std::vector<AudioFormat>& knownFormats() {
    static const std::vector<AudioFormat> formats = {
        {"mp3", {"-c:a", "libmp3lame", "-b:a", "128k", "-id3v2_version", "3"}},
        {"m4a", {"-c:a", "aac", "-b:a", "128k"}},
        {"flac", {"-c:a", "flac"}},
        {"wav", {"-c:a", "pcm_s16le"}},
    };
    return formats;
}

// The extensions of a comma-separated list; empty when it names a format
// that is not known.
std::vector<std::string> formatList(const std::string& text) {
    std::vector<std::string> extensions;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string extension = text.substr(start, comma - start);
        const auto& known = knownFormats();
        if (std::none_of(known.begin(), known.end(),
                         [&](const AudioFormat& format) { return format.extension == extension; }))
            return {};
        extensions.push_back(extension);
        start = comma + 1;
    }
    return extensions;
}

std::string treeRoot() {
    return std::string(std::getenv("MOVARO_ROOT")) + "/tree";
}

// The tracks take the formats of the list in turn.
std::string trackPath(int track, const std::vector<std::string>& formats) {
    return treeRoot() + "/Artist " + std::to_string(track % 50) + "/Album " + std::to_string(track % 500) +
           "/Track " + std::to_string(track) + "." + formats[track % formats.size()];
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each base tone carries its tags with this mark in place of a number; a
// track's copy writes its own numbers over the marks, so that every file gets
// tags and content of its own without a change of any size in the container.
const std::string kMark = "@@@@@@@@";

std::string markNumber(int number) {
    std::string digits = std::to_string(number);
    return std::string(kMark.size() - digits.size(), '0') + digits;
}

bool stampTags(std::string& bytes, int track) {
    const std::pair<std::string, int> tags[] = {{"Song ", track}, {"Artist ", track % 50}, {"Album ", track % 500}};
    for (const auto& [label, number] : tags) {
        const size_t at = bytes.find(label + kMark);
        if (at == std::string::npos)
            return false;
        bytes.replace(at + label.size(), kMark.size(), markNumber(number));
    }
    return true;
}

// The base tones of one format: ffmpeg's output with marked tags.
bool makeTones(const AudioFormat& format, const std::string& length, std::vector<std::string>& tones) {
    for (int i = 0; i < kBaseTones; ++i) {
        const std::string path = treeRoot() + "/tone" + std::to_string(i) + ".raw." + format.extension;
        std::vector<std::string> command = {"ffmpeg",      "-nostdin", "-y",   "-f", "lavfi",
                                            "-i",          "sine=f=" + std::to_string(220 + 55 * i) +
                                                               ":sample_rate=44100:d=" + length,
                                            "-ac",         "2",        "-map_metadata", "-1",
                                            "-metadata",   "title=Song " + kMark,
                                            "-metadata",   "artist=Artist " + kMark,
                                            "-metadata",   "album=Album " + kMark};
        command.insert(command.end(), format.codec.begin(), format.codec.end());
        command.push_back(path);
        if (!bench::runProcess(command).succeeded)
            return false;
        tones.push_back(readAll(path));
        fs::remove(path);
    }
    return true;
}

bool generate(int tracks, int playlists, int seconds, const std::vector<std::string>& formats) {
    const std::string root = treeRoot();
    fs::create_directories(root);
    const std::string length = std::to_string(seconds);
    std::map<std::string, std::vector<std::string>> tones;
    for (const AudioFormat& format : knownFormats())
        if (std::find(formats.begin(), formats.end(), format.extension) != formats.end() &&
            !makeTones(format, length, tones[format.extension]))
            return false;
    for (int t = 0; t < tracks; ++t) {
        const std::string path = trackPath(t, formats);
        std::string bytes = tones[formats[t % formats.size()]][(t / formats.size()) % kBaseTones];
        if (!stampTags(bytes, t)) {
            std::fprintf(stderr, "ffmpeg wrote no marked tags into %s\n", path.c_str());
            return false;
        }
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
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
                text += "#EXTINF:" + length + ",Artist - Song " + std::to_string(t) + "\n" +
                        trackPath(t, formats) + "\n";
            std::ofstream(folder + "/list " + std::to_string(p) + ".m3u", std::ios::binary) << text;
        } else {
            text = "<?wpl version=\"1.0\"?><smil><head><title>List " + std::to_string(p) +
                   "</title></head><body><seq>";
            for (int t = first; t < last; ++t)
                text += "<media src=\"" + trackPath(t, formats) + "\"/>";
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

// The decoder takes no FLAC: the scan reads such a track's tags and marks it failed.
Music::LocalTrack::State expectedState(const std::string& path) {
    return fs::path(path).extension() == ".flac" ? Music::LocalTrack::Failed : Music::LocalTrack::Ok;
}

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
                if (track->state == expectedState(track->path) && track->metadata.title.str().rfind("Song ", 0) == 0)
                    ++read;
        }
        return read == tracks;
    });
    if (read != tracks)
        std::fprintf(stderr, "the scan found %zu playlists listing %zu tracks, and read %d of %d tracks\n", found,
                     listed, read, tracks);
    return status;
}

// As many threads as the cores this process may run on.
unsigned usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

int childFloor(int tracks, const std::vector<std::string>& formats) {
    return timed([tracks, &formats] {
        std::atomic<int> next{0};
        std::atomic<int> hashed{0};
        std::vector<std::thread> workers;
        const unsigned cores = usableCores();
        for (unsigned i = 0; i < cores; ++i)
            workers.emplace_back([&] {
                for (int t = next++; t < tracks; t = next++)
                    if (!MovaroWinToolkit::Md5OfFile(trackPath(t, formats)).empty())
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
        return childFloor(argument(argc, argv, 2, 0), formatList(argc > 3 ? argv[3] : ""));
    // The tree alone, in the MOVARO_ROOT given, for a profiler or an outside
    // timer to run the child steps on.
    const bool treeOnly = mode == "make-tree";
    const int first = treeOnly ? 2 : 1;

    const int tracks = std::max(1, argument(argc, argv, first, 10000));
    const int playlists = std::clamp(argument(argc, argv, first + 1, 300), 1, tracks);
    const int seconds = std::max(1, argument(argc, argv, first + 2, 10));
    const int rounds = std::max(1, argument(argc, argv, first + 3, 5));
    const std::string formatText = argc > first + 4 ? argv[first + 4] : "mp3,m4a,flac,wav";
    const std::vector<std::string> formats = formatList(formatText);
    if (formats.empty()) {
        std::fprintf(stderr, "formats: a comma-separated list of mp3, m4a, flac and wav\n");
        return 2;
    }
    if (treeOnly && !std::getenv("MOVARO_ROOT")) {
        std::fprintf(stderr, "make-tree writes into the folder MOVARO_ROOT names\n");
        return 2;
    }
    const std::string root = treeOnly ? std::string(std::getenv("MOVARO_ROOT")) : bench::makeRoot("track-scan-bench");
    if (root.empty())
        return 1;
    if (!generate(tracks, playlists, seconds, formats)) {
        std::fprintf(stderr, "ffmpeg did not make the tracks\n");
        return 1;
    }
    if (treeOnly)
        return 0;
    std::printf("%d tracks (%s) of %d s in %d M3U and WPL playlists; %d alternated rounds\n", tracks,
                formatText.c_str(), seconds, playlists, rounds);

    const std::string self = fs::canonical("/proc/self/exe").string();
    const std::string count = std::to_string(tracks);
    const std::vector<std::string> scanCommand = {self, "child-scan", count};
    const std::vector<std::string> floorCommand = {self, "child-floor", count, formatText};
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
