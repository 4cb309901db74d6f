// Scans a large generated iTunes library export through the local playlists
// manager, as the program does, each scan a whole process of its own, and
// sets it beside another build's scan of the same export (or, without one, a
// plain pugixml parse of the file), in alternated rounds. Per side it prints
// the searches' time, the whole scan's time, the peak resident memory and the
// resident memory once the scan has ended with its playlists held; the ratios
// of the two sides come last.
//
//   itunes_reader_bench [--before <other build's itunes_reader_bench>]
//                       [tracks] [playlists] [entries] [rounds]
//   itunes_reader_bench --scan <folder> | --parse <file>      (one side)
//   itunes_reader_bench --read <file>
//   itunes_reader_bench --write-long-id <My Music folder> [id bytes] [entries]
//
// Defaults: 100,000 tracks, 2,175 offered playlists holding 312,196 entries
// (and a master playlist of every track, which is not offered), 5 rounds.
// The tracks' files do not exist, so the loads cost what the model and the
// readers' look-ups cost, not the probing of audio files. Each side's
// playlists are summed up in a digest, and the two builds must agree on it.
// Build it in Release for meaningful figures.
//
// --read takes the export through the reader alone, as the iTunes search
// does before it reports: MVITunesLibrary::load and visitPlaylists, every
// built playlist kept; it prints the seconds, the playlists and their entries.
//
// --write-long-id writes a damaged export for --scan and --read to take: one
// track whose "Persistent ID" is that many bytes (default 400,000), named by
// every entry of one playlist (default 2,000 entries), as iTunes/iTunes Music
// Library.xml beside the database file. Run --scan with MOVARO_ROOT naming
// the folder that holds the My Music folder, "Music".

#include "bench/support/BenchSupport.h"
#include "music/library/LocalPlaylist.h"
#include "music/library/MVITunesLibrary.h"
#include "music/library/MVLocalPlaylistsManager.h"
#include "settings/MVMusicSettings.h"

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void writeTrack(std::ofstream& out, int id, const std::string& musicUrl) {
    const std::string n = std::to_string(id);
    out << "\t\t<key>" << n << "</key>\n\t\t<dict>\n"
        << "\t\t\t<key>Track ID</key><integer>" << n << "</integer>\n"
        << "\t\t\t<key>Size</key><integer>" << 4000000 + id << "</integer>\n"
        << "\t\t\t<key>Total Time</key><integer>" << 180000 + id % 120000 << "</integer>\n"
        << "\t\t\t<key>Disc Number</key><integer>1</integer>\n"
        << "\t\t\t<key>Disc Count</key><integer>1</integer>\n"
        << "\t\t\t<key>Track Number</key><integer>" << id % 12 + 1 << "</integer>\n"
        << "\t\t\t<key>Track Count</key><integer>12</integer>\n"
        << "\t\t\t<key>Year</key><integer>" << 1960 + id % 60 << "</integer>\n"
        << "\t\t\t<key>Date Modified</key><date>2019-03-02T10:11:12Z</date>\n"
        << "\t\t\t<key>Date Added</key><date>2019-03-02T10:11:12Z</date>\n"
        << "\t\t\t<key>Bit Rate</key><integer>256</integer>\n"
        << "\t\t\t<key>Sample Rate</key><integer>44100</integer>\n"
        << "\t\t\t<key>Play Count</key><integer>" << id % 40 << "</integer>\n"
        << "\t\t\t<key>Play Date UTC</key><date>2020-05-06T07:08:09Z</date>\n"
        << "\t\t\t<key>Persistent ID</key><string>" << std::hex << 0x1000000000000000ULL + id << std::dec
        << "</string>\n"
        << "\t\t\t<key>Track Type</key><string>File</string>\n"
        << "\t\t\t<key>File Folder Count</key><integer>5</integer>\n"
        << "\t\t\t<key>Library Folder Count</key><integer>1</integer>\n"
        << "\t\t\t<key>Name</key><string>Song number " << n << "</string>\n"
        << "\t\t\t<key>Artist</key><string>Artist " << id / 120 << "</string>\n"
        << "\t\t\t<key>Album Artist</key><string>Artist " << id / 120 << "</string>\n"
        << "\t\t\t<key>Album</key><string>Album " << id / 12 << "</string>\n"
        << "\t\t\t<key>Genre</key><string>Genre " << id % 20 << "</string>\n"
        << "\t\t\t<key>Kind</key><string>MPEG audio file</string>\n"
        << "\t\t\t<key>Location</key><string>" << musicUrl << "/Artist%20" << id / 120 << "/Album%20" << id / 12
        << "/" << n << "%20Song.mp3</string>\n"
        << "\t\t</dict>\n";
}

// The number of entries of each playlist: between a few and about twice the
// mean, adding up to exactly the entries asked for.
std::vector<int> playlistSizes(int playlists, int entries) {
    std::vector<int> sizes(playlists, entries / playlists);
    for (int p = 0; p < entries % playlists; ++p)
        ++sizes[p];
    for (int p = 0; p + 1 < playlists; p += 2) {
        const int shift = (p * 37) % std::max(1, sizes[p + 1]);
        sizes[p] += shift;
        sizes[p + 1] -= shift;
    }
    return sizes;
}

void writePlaylist(std::ofstream& out, int number, const std::string& name, bool master,
                   const std::vector<int>& trackIds) {
    out << "\t\t<dict>\n\t\t\t<key>Name</key><string>" << name << "</string>\n";
    if (master)
        out << "\t\t\t<key>Master</key><true/>\n\t\t\t<key>Visible</key><false/>\n";
    out << "\t\t\t<key>Playlist ID</key><integer>" << 1000000 + number << "</integer>\n"
        << "\t\t\t<key>Playlist Persistent ID</key><string>" << std::hex << 0x2000000000000000ULL + number
        << std::dec << "</string>\n"
        << "\t\t\t<key>All Items</key><true/>\n\t\t\t<key>Playlist Items</key>\n\t\t\t<array>\n";
    for (const int id : trackIds)
        out << "\t\t\t\t<dict>\n\t\t\t\t\t<key>Track ID</key><integer>" << id << "</integer>\n\t\t\t\t</dict>\n";
    out << "\t\t\t</array>\n\t\t</dict>\n";
}

// The export with its database file beside it, in the My Music folder.
std::string writeLibrary(const std::string& folder, int tracks, int playlists, int entries,
                         const std::string& musicUrl) {
    fs::create_directories(folder);
    std::ofstream(folder + "/iTunes Library.itl") << "db";
    const std::string path = folder + "/iTunes Music Library.xml";
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n"
        << "\t<key>Major Version</key><integer>1</integer>\n\t<key>Tracks</key>\n\t<dict>\n";
    for (int id = 1; id <= tracks; ++id)
        writeTrack(out, id, musicUrl);
    out << "\t</dict>\n\t<key>Playlists</key>\n\t<array>\n";
    std::vector<int> ids;
    for (int id = 1; id <= tracks; ++id)
        ids.push_back(id);
    writePlaylist(out, 0, "Library", true, ids);
    const std::vector<int> sizes = playlistSizes(playlists, entries);
    for (int p = 0; p < playlists; ++p) {
        ids.clear();
        for (int item = 0; item < sizes[p]; ++item)
            ids.push_back((p * 7919 + item * 13) % tracks + 1);
        writePlaylist(out, p + 1, "Playlist " + std::to_string(p + 1), false, ids);
    }
    out << "\t</array>\n</dict>\n</plist>\n";
    return path;
}

std::string writeLongIdLibrary(const std::string& musicFolder, size_t idBytes, int entries) {
    const std::string folder = musicFolder + "/iTunes";
    fs::create_directories(folder);
    std::ofstream(folder + "/iTunes Library.itl") << "db";
    const std::string path = folder + "/iTunes Music Library.xml";
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        << "<key>Tracks</key>\n<dict>\n<key>1</key>\n<dict><key>Track ID</key><integer>1</integer>"
        << "<key>Name</key><string>Song with a long id</string><key>Persistent ID</key><string>" << std::string(idBytes, 'A')
        << "</string><key>Track Type</key><string>File</string>"
        << "<key>Location</key><string>file:///music/song.mp3</string></dict>\n</dict>\n"
        << "<key>Playlists</key>\n<array>\n<dict><key>Name</key><string>Long id</string>"
        << "<key>Playlist ID</key><integer>2</integer>"
        << "<key>Playlist Persistent ID</key><string>2000000000000001</string><key>Playlist Items</key>\n<array>\n";
    for (int i = 0; i < entries; ++i)
        out << "<dict><key>Track ID</key><integer>1</integer></dict>";
    out << "</array>\n</dict>\n</array>\n</dict>\n</plist>\n";
    return path;
}

// Waits for the scan's states: the searches end when the scan leaves
// SearchingPlaylists, the scan when it is back at NotStarted.
class ScanWatch : public MVLocalPlaylistsManagerListener {
public:
    void scanStateChanged(MVLocalPlaylistsManager*, MVLocalPlaylistsManager::ScanState from,
                          MVLocalPlaylistsManager::ScanState to) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (from == MVLocalPlaylistsManager::SearchingPlaylists && searchesEnd_ == Clock::time_point())
            searchesEnd_ = Clock::now();
        if (to == MVLocalPlaylistsManager::NotStarted) {
            scanEnd_ = Clock::now();
            ended_ = true;
        }
        condition_.notify_all();
    }

    void waitForEnd() {
        std::unique_lock<std::mutex> lock(mutex_);
        condition_.wait(lock, [this] { return ended_; });
    }
    Clock::time_point searchesEnd() {
        std::lock_guard<std::mutex> lock(mutex_);
        return searchesEnd_;
    }
    Clock::time_point scanEnd() {
        std::lock_guard<std::mutex> lock(mutex_);
        return scanEnd_;
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool ended_ = false;
    Clock::time_point searchesEnd_;
    Clock::time_point scanEnd_;
};

void mix(uint64_t& digest, const std::string& text) {
    for (const char c : text) {
        digest ^= static_cast<unsigned char>(c);
        digest *= 1099511628211ULL;
    }
    digest ^= 0xff;
    digest *= 1099511628211ULL;
}

// What the scan found, in the manager's order: every playlist's identity and
// name and every entry's file, id and metadata.
uint64_t digestOf(const Music::LocalPlaylistMap& playlists, long& entries) {
    uint64_t digest = 14695981039346656037ULL;
    entries = 0;
    for (const auto& entry : playlists) {
        mix(digest, entry.first);
        mix(digest, entry.second->description.name);
        for (const auto& item : entry.second->items) {
            ++entries;
            const Music::LocalTrackPtr& track = item->track;
            mix(digest, track->path);
            mix(digest, track->trackId);
            mix(digest, track->metadata.title);
            mix(digest, track->metadata.artist);
            mix(digest, track->metadata.album);
            mix(digest, std::to_string(track->metadata.duration));
        }
    }
    return digest;
}

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// One side: a scan of the export in the My Music folder, the playlists kept
// as the manager keeps them. Prints its figures on one line.
int scanChild() {
    MVMusicSettings settings;
    settings.setMusicFolders({});
    settings.writeDword(MVMusicSettings::SearchITunesValue, 1);
    MVLocalPlaylistsManager manager(&settings);
    ScanWatch watch;
    manager.addListener(&watch);

    const Clock::time_point start = Clock::now();
    manager.scan();
    watch.waitForEnd();
    const long residentAfter = bench::residentKiB();
    const long liveAfter = bench::liveHeapKiB();
    long entries = 0;
    const Music::LocalPlaylistMap playlists = manager.playlists();
    const uint64_t digest = digestOf(playlists, entries);
    std::printf("%.3f %.3f %ld %ld %zu %ld %016llx\n", secondsBetween(start, watch.searchesEnd()),
                secondsBetween(start, watch.scanEnd()), residentAfter, liveAfter, playlists.size(), entries,
                static_cast<unsigned long long>(digest));
    std::fflush(stdout);
    // Leaves without tearing the manager down: its end is not the scan's.
    std::_Exit(manager.scanFinished() ? 0 : 1);
}

int parseChild(const char* file) {
    const Clock::time_point start = Clock::now();
    pugi::xml_document document;
    const bool parsed = static_cast<bool>(document.load_file(file));
    const double seconds = secondsBetween(start, Clock::now());
    std::printf("%.3f %.3f 0 0 0 0 0\n", seconds, seconds);
    return parsed ? 0 : 1;
}

int readChild(const char* file) {
    const Clock::time_point start = Clock::now();
    MVITunesLibrary library;
    if (!library.load(file))
        return 1;
    std::vector<std::unique_ptr<MVITunesPlaylist>> playlists;
    size_t entries = 0;
    library.visitPlaylists([&](std::unique_ptr<MVITunesPlaylist> playlist) {
        entries += playlist->tracks().size();
        playlists.push_back(std::move(playlist));
        return true;
    });
    std::printf("%.3f s, %zu playlists, %zu entries\n", secondsBetween(start, Clock::now()), playlists.size(),
                entries);
    return 0;
}

// One run of a side, as the child measured it.
struct Run {
    bool succeeded = false;
    double searchesSeconds = 0;
    double scanSeconds = 0;
    double peakMiB = 0;
    double residentAfterMiB = 0;
    double liveAfterMiB = 0;
    std::string outcome;  // playlists, entries and digest
};

Run runSide(const std::vector<std::string>& command, const std::string& outputFile) {
    Run run;
    const bench::ProcessCost cost = bench::runProcess(command, outputFile);
    std::ifstream in(outputFile);
    long residentKiB = 0;
    long liveKiB = 0;
    std::string playlists, entries, digest;
    if (cost.succeeded && in >> run.searchesSeconds >> run.scanSeconds >> residentKiB >> liveKiB >> playlists >>
                              entries >> digest) {
        run.succeeded = true;
        run.peakMiB = static_cast<double>(cost.peakKiB) / 1024;
        run.residentAfterMiB = static_cast<double>(residentKiB) / 1024;
        run.liveAfterMiB = static_cast<double>(liveKiB) / 1024;
        run.outcome = playlists + " playlists, " + entries + " entries, digest " + digest;
    }
    fs::remove(outputFile);
    return run;
}

struct Side {
    std::string name;
    bool scans = true;
    std::vector<Run> runs;

    std::vector<double> values(double Run::*figure) const {
        std::vector<double> result;
        for (const Run& run : runs)
            result.push_back(run.*figure);
        return result;
    }
};

struct Figure {
    const char* name;
    double Run::*value;
    bool scanOnly;
};

const Figure kFigures[] = {
    {"searches s", &Run::searchesSeconds, true},
    {"whole scan s", &Run::scanSeconds, false},
    {"peak resident MiB", &Run::peakMiB, false},
    {"resident after the scan MiB", &Run::residentAfterMiB, true},
    {"live heap after the scan MiB", &Run::liveAfterMiB, true},
};

void report(const Side& side) {
    std::printf("%s\n", side.name.c_str());
    if (side.scans && !side.runs.empty())
        std::printf("  found: %s\n", side.runs.front().outcome.c_str());
    for (const Figure& figure : kFigures) {
        if (figure.scanOnly && !side.scans)
            continue;
        std::printf("  %-30s %s\n", figure.name, bench::medianAndSpread(side.values(figure.value)).c_str());
    }
}

int argument(const std::vector<std::string>& arguments, size_t index, int fallback) {
    return arguments.size() > index ? std::atoi(arguments[index].c_str()) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--scan") == 0)
        return scanChild();
    if (argc == 3 && std::strcmp(argv[1], "--parse") == 0)
        return parseChild(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0)
        return readChild(argv[2]);
    if (argc >= 3 && argc <= 5 && std::strcmp(argv[1], "--write-long-id") == 0) {
        const std::string path = writeLongIdLibrary(argv[2], argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 400000,
                                                    argc > 4 ? std::atoi(argv[4]) : 2000);
        std::printf("%s: %ju bytes\n", path.c_str(), static_cast<uintmax_t>(fs::file_size(path)));
        return 0;
    }

    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string before;
    if (arguments.size() >= 2 && arguments[0] == "--before") {
        before = fs::absolute(arguments[1]).string();
        arguments.erase(arguments.begin(), arguments.begin() + 2);
    }
    const int tracks = std::max(1, argument(arguments, 0, 100000));
    const int playlists = std::max(1, argument(arguments, 1, 2175));
    const int entries = std::max(playlists, argument(arguments, 2, 312196));
    const int rounds = std::max(1, argument(arguments, 3, 5));

    const std::string root = bench::makeRoot("itunes-bench");
    if (root.empty())
        return 1;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string musicFolder = MVMusicSettings().myMusicFolder();
    const std::string file =
        writeLibrary(musicFolder + "/iTunes", tracks, playlists, entries, "file://" + root + "/Music%20files");
    std::printf("%d tracks, %d playlists with %d entries, %.0f MiB; whole processes, %d alternated rounds\n", tracks,
                playlists, entries, static_cast<double>(fs::file_size(file)) / (1 << 20), rounds);

    Side ours{"this build's scan", true, {}};
    Side other = before.empty() ? Side{"pugixml parse of the file", false, {}}
                                : Side{"scan of " + before, true, {}};
    const std::vector<std::string> ourCommand{self, "--scan", musicFolder};
    const std::vector<std::string> otherCommand =
        before.empty() ? std::vector<std::string>{self, "--parse", file}
                       : std::vector<std::string>{before, "--scan", musicFolder};
    const std::string output = root + "/side-output";
    bool ok = true;
    bench::alternate(
        rounds, [&] { ours.runs.push_back(runSide(ourCommand, output)); },
        [&] { other.runs.push_back(runSide(otherCommand, output)); });
    for (const Side* side : {&ours, &other})
        for (const Run& run : side->runs)
            ok = ok && run.succeeded;
    fs::remove_all(root);
    if (!ok) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }

    report(other);
    report(ours);
    if (other.scans && ours.runs.front().outcome != other.runs.front().outcome) {
        std::printf("the two builds found different playlists\n");
        ok = false;
    }
    // Turn by turn, so that a change in the shared machine's load meets
    // both sides of each ratio alike.
    std::printf("ratios, this build / %s, turn by turn:\n", before.empty() ? "the parse" : "the other build");
    for (const Figure& figure : kFigures) {
        if (figure.scanOnly && !other.scans)
            continue;
        std::printf("  %-30s %s\n", figure.name,
                    bench::medianAndSpread(bench::ratiosOf(ours.values(figure.value), other.values(figure.value)))
                        .c_str());
    }
    return ok ? 0 : 1;
}
