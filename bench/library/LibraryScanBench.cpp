// Times the library scans beside the plain tools that do the least the same
// job needs, and reports each side's peak memory:
//
//   library_scan_bench itunes [tracks] [playlists]
//     the iTunes playlist search over a generated export (100,000 tracks and
//     2,000 playlists by default) beside a raw pugixml parse of the file;
//   library_scan_bench folders [tracks] [folders] [playlists]
//     the M3U and WPL folder searches over a generated tree (20,000 tracks in
//     1,000 folders with 200 M3U files by default) beside `find` listing the
//     same tree, then the same searches again with nothing changed.
//
// Each measured step runs in a child process of its own, so that its peak
// resident memory is its own; our steps time their work from inside, find is
// timed as a whole. Everything lives in a temporary MOVARO_ROOT.
// Build it in Release for meaningful figures.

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
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using Step = bench::ProcessCost;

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
        const std::string path = root + "/Artist " + std::to_string(folder / 10) + "/Album " +
                                 std::to_string(folder) + "/Track " + std::to_string(t) + ".mp3";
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

// Times the work inside the child, so that neither the program's start nor
// its end (the logger gives up on the absent sync service there) counts.
template <class Work>
int timed(Work work) {
    const Clock::time_point start = Clock::now();
    const double cpuStart = cpuNow();
    const bool ok = work();
    std::ofstream(timingFile()) << std::chrono::duration<double>(Clock::now() - start).count() << " "
                                << cpuNow() - cpuStart;
    return ok ? 0 : 1;
}

// Replaces the step's times with those its child measured around its work.
Step insideTimes(Step step) {
    std::ifstream in(timingFile());
    if (!(in >> step.wallSeconds >> step.cpuSeconds))
        step.succeeded = false;
    return step;
}

// The steps, each run by a child process.
int childITunesSearch() {
    return timed([] {
        auto search = MVSearchITunesPlaylistsOperation::create();
        size_t found = 0;
        search->setPlaylistsFoundCallback(
            [&found](const std::shared_ptr<Operation>&, const std::vector<Music::LocalPlaylistInfo>& playlists) {
                found += playlists.size();
            });
        search->execute();
        std::fprintf(stderr, "  search delivered %zu playlists\n", found);
        return found > 0;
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

void report(const char* name, const Step& step) {
    std::printf("%-34s %8.3f s wall %8.3f s cpu  peak %8ld KiB%s\n", name, step.wallSeconds, step.cpuSeconds,
                step.peakKiB, step.succeeded ? "" : "  (failed)");
}

int argument(int argc, char** argv, int index, int fallback) {
    return argc > index ? std::atoi(argv[index]) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "child-itunes")
        return childITunesSearch();
    if (mode == "child-parse")
        return childRawParse();
    if (mode == "child-folders")
        return childFolderSearch();

    if (mode != "itunes" && mode != "folders") {
        std::fprintf(stderr, "usage: %s itunes [tracks] [playlists] | folders [tracks] [folders] [playlists]\n",
                     argv[0]);
        return 2;
    }

    const std::string root = bench::makeRoot("library-bench");
    if (root.empty())
        return 1;
    const std::string self = fs::canonical("/proc/self/exe").string();
    int result = 0;
    if (mode == "itunes") {
        const int tracks = argument(argc, argv, 2, 100000);
        const int playlists = argument(argc, argv, 3, 2000);
        fs::create_directories(iTunesFolder());
        generateITunes(tracks, playlists);
        std::printf("iTunes export: %d tracks, %d playlists, %.1f MiB\n", tracks, playlists,
                    fs::file_size(iTunesFolder() + "/iTunes Music Library.xml") / 1048576.0);
        const Step parse = insideTimes(bench::runProcess({self, "child-parse"}));
        const Step search = insideTimes(bench::runProcess({self, "child-itunes"}));
        report("raw pugixml parse", parse);
        report("iTunes playlist search", search);
        std::printf("ratio search / parse: %.2f wall, %.2f cpu\n", search.wallSeconds / parse.wallSeconds,
                    search.cpuSeconds / parse.cpuSeconds);
        result = parse.succeeded && search.succeeded ? 0 : 1;
    } else {
        const int tracks = argument(argc, argv, 2, 20000);
        const int folders = argument(argc, argv, 3, 1000);
        const int playlists = argument(argc, argv, 4, 200);
        generateTree(tracks, folders, playlists);
        std::printf("tree: %d tracks in %d folders, %d M3U files\n", tracks, folders, playlists);
        const Step find = bench::runProcess({"find", treeRoot()});
        const Step first = insideTimes(bench::runProcess({self, "child-folders"}));
        const Step again = insideTimes(bench::runProcess({self, "child-folders"}));
        report("find listing the tree", find);
        report("M3U and WPL folder searches", first);
        report("the same with nothing changed", again);
        std::printf("ratio search / find: %.2f wall, %.2f cpu (again: %.2f wall, %.2f cpu)\n",
                    first.wallSeconds / find.wallSeconds, first.cpuSeconds / find.cpuSeconds, again.wallSeconds / find.wallSeconds,
                    again.cpuSeconds / find.cpuSeconds);
        result = find.succeeded && first.succeeded && again.succeeded ? 0 : 1;
    }
    fs::remove_all(root);
    return result;
}
