// Loads a large iTunes library export with this reader and parses the same
// file with pugixml alone, each side a whole process, in alternated rounds,
// and ends with the time and peak-memory ratios, their median over the rounds
// and their spread.
//
//   itunes_reader_bench [tracks] [rounds]
//   itunes_reader_bench --load|--parse <file>
//
// Defaults: 100,000 tracks, 5 rounds. Build it in Release for meaningful
// figures.

#include "bench/support/BenchSupport.h"
#include "music/library/MVITunesLibrary.h"

#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

void writeTrack(std::ofstream& out, int id) {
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
        << "\t\t\t<key>Location</key><string>file:///C:/Users/user/Music/Artist%20" << id / 120 << "/Album%20"
        << id / 12 << "/" << n << "%20Song.mp3</string>\n"
        << "\t\t</dict>\n";
}

// A library of the given size, with a master playlist of every track and
// fifty user playlists of a thousand tracks each.
void writeLibrary(const std::string& path, int tracks) {
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        << "\t<key>Major Version</key><integer>1</integer>\n\t<key>Tracks</key>\n\t<dict>\n";
    for (int id = 1; id <= tracks; ++id)
        writeTrack(out, id);
    out << "\t</dict>\n\t<key>Playlists</key>\n\t<array>\n";
    for (int playlist = 0; playlist <= 50; ++playlist) {
        out << "\t\t<dict>\n\t\t\t<key>Name</key><string>" << (playlist ? "List " + std::to_string(playlist) : "Library")
            << "</string>\n";
        if (playlist == 0)
            out << "\t\t\t<key>Master</key><true/>\n";
        out << "\t\t\t<key>Playlist ID</key><integer>" << 1000000 + playlist << "</integer>\n"
            << "\t\t\t<key>Playlist Persistent ID</key><string>P" << playlist << "</string>\n"
            << "\t\t\t<key>All Items</key><true/>\n\t\t\t<key>Playlist Items</key>\n\t\t\t<array>\n";
        const int first = playlist ? (playlist * 1000) % tracks : 0;
        const int count = playlist ? std::min(1000, tracks) : tracks;
        for (int item = 0; item < count; ++item)
            out << "\t\t\t\t<dict><key>Track ID</key><integer>" << (first + item) % tracks + 1
                << "</integer></dict>\n";
        out << "\t\t\t</array>\n\t\t</dict>\n";
    }
    out << "\t</array>\n</dict>\n</plist>\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--load") == 0) {
        MVITunesLibrary library;
        return library.load(argv[2]) && !library.tracks.empty() ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--parse") == 0) {
        pugi::xml_document document;
        return document.load_file(argv[2]) ? 0 : 1;
    }

    const int tracks = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 5);
    const std::string root = bench::makeRoot("itunes-bench");
    if (root.empty())
        return 1;
    const std::string file = root + "/iTunes Music Library.xml";
    writeLibrary(file, tracks);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();

    std::printf("%d tracks, %.0f MiB, whole processes on both sides, %d alternated rounds\n", tracks,
                static_cast<double>(std::filesystem::file_size(file)) / (1 << 20), rounds);
    std::vector<double> timeRatios, memoryRatios;
    for (int round = 0; round < rounds; ++round) {
        const bench::ProcessCost load = bench::runProcess({self, "--load", file});
        const bench::ProcessCost parse = bench::runProcess({self, "--parse", file});
        if (!load.succeeded || !parse.succeeded) {
            std::fprintf(stderr, "round %d failed (load %d, parse %d)\n", round + 1, load.succeeded, parse.succeeded);
            std::filesystem::remove_all(root);
            return 1;
        }
        std::printf("  round %d: load %.3f s, %ld MiB; parse %.3f s, %ld MiB\n", round + 1, load.wallSeconds,
                    load.peakKiB >> 10, parse.wallSeconds, parse.peakKiB >> 10);
        timeRatios.push_back(load.wallSeconds / parse.wallSeconds);
        memoryRatios.push_back(static_cast<double>(load.peakKiB) / static_cast<double>(parse.peakKiB));
    }
    std::filesystem::remove_all(root);
    std::printf("peak memory ratio, reader load / pugixml parse: %s\n", bench::medianAndSpread(memoryRatios).c_str());
    std::printf("time ratio, reader load / pugixml parse: %s\n", bench::medianAndSpread(timeRatios).c_str());
    return 0;
}
