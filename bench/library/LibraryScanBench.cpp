// Times the library scans beside the least the same job needs, in turns that
// alternate which side runs first, and prints each side's median and spread
// and, last, the ratio of the medians:
//
//   library_scan_bench itunes [tracks] [playlists] [rounds]
//     the iTunes playlist search over a generated export (100,000 tracks and
//     2,000 playlists by default) beside a raw pugixml parse of the file; for
//     both, the peak resident memory and, after the work, the resident memory
//     and the heap's live bytes;
//   library_scan_bench folders [tracks] [folders] [playlists] [rounds]
//     the M3U and WPL folder searches over a generated tree (20,000 tracks in
//     1,000 folders with 200 M3U files by default) beside `find` listing the
//     same tree and reading every playlist file the searches read.
//
// Five rounds by default, after one unmeasured turn of each side that fills
// the page cache. Each measured step runs in a child process of its own, so
// that its memory is its own; our steps time their work from inside, find is
// timed as a whole. Everything lives in a temporary MOVARO_ROOT. Build it in
// Release for meaningful figures.

#include "bench/support/BenchSupport.h"
#include "music/library/MVSearchITunesPlaylistsOperation.h"
#include "music/library/MVSearchPlaylistsInFoldersOperation.h"
#include "music/library/MVSearchWPLPlaylistsOperation.h"
#include "settings/MVMusicSettings.h"

#include <pugixml.hpp>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string iTunesFolder() {
    return MVMusicSettings::instance().myMusicFolder() + "/iTunes";
}

void generateITunes(int tracks, int playlists) {
    const std::string folder = iTunesFolder();
    std::ofstream out(folder + "/iTunes Music Library.xml", std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "\t<key>Major Version</key><integer>1</integer>\n\t<key>Tracks</key>\n\t<dict>\n";
    for (int id = 1; id <= tracks; ++id) {
        out << "\t\t<key>" << id << "</key>\n\t\t<dict>\n"
            << "\t\t\t<key>Track ID</key><integer>" << id << "</integer>\n"
            << "\t\t\t<key>Name</key><string>Song number " << id << "</string>\n"
            << "\t\t\t<key>Artist</key><string>Artist " << id % 500 << "</string>\n"
            << "\t\t\t<key>Album</key><string>Album " << id % 2000 << "</string>\n"
            << "\t\t\t<key>Genre</key><string>Genre</string>\n"
            << "\t\t\t<key>Kind</key><string>MPEG audio file</string>\n"
            << "\t\t\t<key>Size</key><integer>4000000</integer>\n"
            << "\t\t\t<key>Total Time</key><integer>" << 120000 + id % 180000 << "</integer>\n"
            << "\t\t\t<key>Date Added</key><date>2020-01-01T00:00:00Z</date>\n"
            << "\t\t\t<key>Persistent ID</key><string>" << std::hex << 0x1000000000000000ULL + id << std::dec
            << "</string>\n"
            << "\t\t\t<key>Track Type</key><string>File</string>\n"
            << "\t\t\t<key>Location</key><string>file:///home/user/Music/Artist%20" << id % 500 << "/Song%20" << id
            << ".mp3</string>\n"
            << "\t\t</dict>\n";
    }
    out << "\t</dict>\n\t<key>Playlists</key>\n\t<array>\n";
    for (int p = 1; p <= playlists; ++p) {
        out << "\t\t<dict>\n\t\t\t<key>Name</key><string>Playlist " << p << "</string>\n"
            << "\t\t\t<key>Playlist ID</key><integer>" << 100000 + p << "</integer>\n"
            << "\t\t\t<key>Playlist Persistent ID</key><string>P" << p << "</string>\n"
            << "\t\t\t<key>All Items</key><true/>\n\t\t\t<key>Playlist Items</key>\n\t\t\t<array>\n";
        for (int i = 0; i < 50; ++i) {
            const int id = 1 + (p * 50 + i) % tracks;
            out << "\t\t\t\t<dict><key>Track ID</key><integer>" << id << "</integer></dict>\n";
        }
        out << "\t\t\t</array>\n\t\t</dict>\n";
    }
    out << "\t</array>\n</dict>\n</plist>\n";
    writeText(folder + "/iTunes Library.itl", "db");
}

std::string treeRoot() {
    return std::string(std::getenv("MOVARO_ROOT")) + "/tree";
}

void generateTree(int tracks, int folders, int playlists) {
    const std::string root = treeRoot();
    std::vector<std::string> paths;
    for (int t = 0; t < tracks; ++t) {
        const int folder = t % folders;
        // The searches only list the tracks; their names take the formats a library holds in turn.
        static const char* const extensions[] = {".mp3", ".m4a", ".flac", ".wav"};
        const std::string path = root + "/Artist " + std::to_string(folder / 10) + "/Album " +
                                 std::to_string(folder) + "/Track " + std::to_string(t) + extensions[t % 4];
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary);
        paths.push_back(path);
    }
    for (int p = 0; p < playlists; ++p) {
        std::string text = "#EXTM3U\n";
        for (int i = 0; i < 100; ++i) {
            const std::string& track = paths[(p * 100 + i) % paths.size()];
            text += "#EXTINF:215,Artist - Song " + std::to_string(i) + "\n" + track + "\n";
        }
        writeText(root + "/Lists " + std::to_string(p % 10) + "/list " + std::to_string(p) + ".m3u", text);
    }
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

// One measured step: its times and memory.
struct Step {
    bench::ProcessCost cost;
    long residentAfterKiB = 0;
    long liveAfterKiB = 0;
};

// Times the work inside the child, so that neither the program's start nor
// its end (the logger gives up on the absent sync service there) counts, and
// notes what the child still holds once the work is done.
template <class Work>
int timed(Work work) {
    const Clock::time_point start = Clock::now();
    const double cpuStart = cpuNow();
    const bool ok = work();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = cpuNow() - cpuStart;
    std::ofstream(timingFile()) << wall << " " << cpu << " " << bench::residentKiB() << " " << bench::liveHeapKiB();
    return ok ? 0 : 1;
}

// A child step with the times and memory it measured around its work.
Step insideStep(const std::vector<std::string>& command) {
    Step step;
    step.cost = bench::runProcess(command);
    std::ifstream in(timingFile());
    if (!(in >> step.cost.wallSeconds >> step.cost.cpuSeconds >> step.residentAfterKiB >> step.liveAfterKiB))
        step.cost.succeeded = false;
    std::filesystem::remove(timingFile());
    return step;
}

Step wholeStep(const std::vector<std::string>& command) {
    Step step;
    step.cost = bench::runProcess(command);
    return step;
}

// The steps, each run by a child process.
int childITunesSearch() {
    return timed([] {
        auto search = MVSearchITunesPlaylistsOperation::create();
        // Kept, as the playlists manager keeps what a search delivers, so
        // that the memory after the work counts them.
        static std::vector<Music::LocalPlaylistInfo> found;
        search->setPlaylistsFoundCallback(
            [](const std::shared_ptr<Operation>&, const std::vector<Music::LocalPlaylistInfo>& playlists) {
                found.insert(found.end(), playlists.begin(), playlists.end());
            });
        search->execute();
        return !found.empty();
    });
}

int childRawParse() {
    return timed([] {
        pugi::xml_document document;
        return static_cast<bool>(document.load_file((iTunesFolder() + "/iTunes Music Library.xml").c_str()));
    });
}

// Both searches at once, as the manager's search workers run them.
int childFolderSearch() {
    return timed([] {
        std::atomic<size_t> found{0};
        auto count = [&found](const std::shared_ptr<Operation>&,
                              const std::vector<Music::LocalPlaylistInfo>& playlists) { found += playlists.size(); };
        auto m3u = MVSearchPlaylistsInFoldersOperation::create({treeRoot()});
        m3u->setPlaylistsFoundCallback(count);
        auto wpl = MVSearchWPLPlaylistsOperation::create({treeRoot()});
        wpl->setPlaylistsFoundCallback(count);
        std::thread other([&wpl] { wpl->execute(); });
        m3u->execute();
        other.join();
        std::fprintf(stderr, "  searches delivered %zu playlists\n", found.load());
        return found > 0;
    });
}

// The measured steps of one side.
struct Side {
    std::string name;
    std::vector<Step> steps;

    bool succeeded() const {
        for (const Step& step : steps)
            if (!step.cost.succeeded)
                return false;
        return !steps.empty();
    }

    template <class Measure>
    std::vector<double> values(Measure measure) const {
        std::vector<double> result;
        for (const Step& step : steps)
            result.push_back(measure(step));
        return result;
    }

    double medianWall() const { return bench::median(values([](const Step& s) { return s.cost.wallSeconds; })); }
    double medianCpu() const { return bench::median(values([](const Step& s) { return s.cost.cpuSeconds; })); }
};

void report(const Side& side, bool memoryAfter) {
    std::printf("%s%s\n", side.name.c_str(), side.succeeded() ? "" : "  (failed)");
    std::printf("  wall s  %s\n", bench::medianAndSpread(side.values([](const Step& s) { return s.cost.wallSeconds; })).c_str());
    std::printf("  cpu s   %s\n", bench::medianAndSpread(side.values([](const Step& s) { return s.cost.cpuSeconds; })).c_str());
    std::printf("  peak resident MiB  %s\n",
                bench::medianAndSpread(side.values([](const Step& s) { return s.cost.peakKiB / 1024.0; })).c_str());
    if (memoryAfter) {
        std::printf("  resident after the work MiB  %s\n",
                    bench::medianAndSpread(side.values([](const Step& s) { return s.residentAfterKiB / 1024.0; })).c_str());
        std::printf("  live heap after the work MiB  %s\n",
                    bench::medianAndSpread(side.values([](const Step& s) { return s.liveAfterKiB / 1024.0; })).c_str());
    }
}

// The turn-by-turn ratios of the two sides' wall times.
std::vector<double> pairRatios(const Side& ours, const Side& limit) {
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.steps.size() && i < limit.steps.size(); ++i)
        ratios.push_back(ours.steps[i].cost.wallSeconds / limit.steps[i].cost.wallSeconds);
    return ratios;
}

// Runs both sides once unmeasured, then rounds alternated turns.
void measure(int rounds, Side& ours, const std::function<Step()>& runOurs, Side& limit,
             const std::function<Step()>& runLimit) {
    runOurs();
    runLimit();
    bench::alternate(
        rounds, [&] { ours.steps.push_back(runOurs()); }, [&] { limit.steps.push_back(runLimit()); });
}

void reportRatio(const char* what, const Side& ours, const Side& limit) {
    std::printf("ratio %s: %.2f wall (per turn: %s), %.2f cpu\n", what, ours.medianWall() / limit.medianWall(),
                bench::medianAndSpread(pairRatios(ours, limit)).c_str(), ours.medianCpu() / limit.medianCpu());
}

int argument(int argc, char** argv, int index, int fallback) {
    return argc > index ? std::atoi(argv[index]) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    // Ends without tearing down what the search delivered, so that a heap
    // profiler run on this step counts it as still held at the end.
    if (mode == "child-itunes")
        std::_Exit(childITunesSearch());
    if (mode == "child-parse")
        return childRawParse();
    if (mode == "child-folders")
        return childFolderSearch();

    if (mode != "itunes" && mode != "folders") {
        std::fprintf(stderr,
                     "usage: %s itunes [tracks] [playlists] [rounds] | folders [tracks] [folders] [playlists] "
                     "[rounds]\n",
                     argv[0]);
        return 2;
    }

    const std::string root = bench::makeRoot("library-bench");
    if (root.empty())
        return 1;
    const std::string self = fs::canonical("/proc/self/exe").string();
    bool ok = true;
    if (mode == "itunes") {
        const int tracks = argument(argc, argv, 2, 100000);
        const int playlists = argument(argc, argv, 3, 2000);
        const int rounds = std::max(1, argument(argc, argv, 4, 5));
        fs::create_directories(iTunesFolder());
        generateITunes(tracks, playlists);
        std::printf("iTunes export: %d tracks, %d playlists, %.1f MiB; %d alternated rounds\n", tracks, playlists,
                    fs::file_size(iTunesFolder() + "/iTunes Music Library.xml") / 1048576.0, rounds);
        Side search{"iTunes playlist search", {}};
        Side parse{"raw pugixml parse (the limit)", {}};
        measure(
            rounds, search, [&] { return insideStep({self, "child-itunes"}); }, parse,
            [&] { return insideStep({self, "child-parse"}); });
        report(parse, true);
        report(search, true);
        ok = parse.succeeded() && search.succeeded();
        reportRatio("search / parse", search, parse);
    } else {
        const int tracks = argument(argc, argv, 2, 20000);
        const int folders = argument(argc, argv, 3, 1000);
        const int playlists = argument(argc, argv, 4, 200);
        const int rounds = std::max(1, argument(argc, argv, 5, 5));
        generateTree(tracks, folders, playlists);
        std::printf("tree: %d tracks in %d folders, %d M3U files; %d alternated rounds\n", tracks, folders, playlists,
                    rounds);
        // The least the searches do: visit every entry of the tree and read
        // every playlist file in it.
        const std::vector<std::string> findCommand = {
            "find", treeRoot(), "-type", "f", "(", "-iname", "*.m3u", "-o", "-iname", "*.m3u8", "-o", "-iname",
            "*.wpl", ")", "-exec", "cat", "{}", "+"};
        Side search{"M3U and WPL folder searches", {}};
        Side find{"find listing the tree and cat reading its playlists (the limit)", {}};
        measure(
            rounds, search, [&] { return insideStep({self, "child-folders"}); }, find,
            [&] { return wholeStep(findCommand); });
        report(find, false);
        report(search, false);
        ok = find.succeeded() && search.succeeded();
        reportRatio("search / find", search, find);
    }
    fs::remove_all(root);
    return ok ? 0 : 1;
}
