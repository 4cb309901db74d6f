#pragma once

#include "tests/support/TestSupport.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// Music libraries written at test time: audio files made by ffmpeg, M3U and
// WPL playlists, an iTunes export with its database file beside it.
namespace libraryfixtures {

inline bool haveFfmpeg() {
    return !testsupport::findProgram("ffmpeg").empty();
}

// A short MP3 with a title tag (none when empty); empty when ffmpeg failed.
// ffmpeg runs without a shell, so titles and paths with quotes stay whole.
inline std::string makeTrack(const std::string& path, const std::string& title, double seconds = 0.3) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::vector<std::string> arguments = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
                                          "-f", "lavfi", "-t", std::to_string(seconds),
                                          "-i", "sine=frequency=440:sample_rate=44100", "-ac", "2",
                                          "-c:a", "libmp3lame"};
    if (!title.empty())
        arguments.insert(arguments.end(), {"-metadata", "title=" + title});
    arguments.push_back(path);
    return testsupport::runProgram(arguments) == 0 ? path : std::string();
}

// An extended M3U file; each entry is (information after "#EXTINF:", path).
inline void writeM3U(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string text = "#EXTM3U\n";
    for (const auto& entry : entries)
        text += "#EXTINF:" + entry.first + "\n" + entry.second + "\n";
    testsupport::writeFile(path, text);
}

inline void writeWPL(const std::string& path, const std::string& title, const std::vector<std::string>& sources) {
    std::string text = "<?wpl version=\"1.0\"?><smil><head><title>" + title + "</title></head><body><seq>";
    for (const std::string& source : sources)
        text += "<media src=\"" + source + "\"/>";
    testsupport::writeFile(path, text + "</seq></body></smil>");
}

// An iTunes export: tracks and the playlists that list them.
class ITunesExport {
public:
    // Returns the track id.
    int addTrack(const std::string& name, const std::string& path, int totalTimeMs) {
        const int id = static_cast<int>(tracks_.size()) + 100;
        tracks_ += "<key>" + std::to_string(id) + "</key><dict><key>Track ID</key><integer>" + std::to_string(id) +
                   "</integer><key>Name</key><string>" + name + "</string><key>Artist</key><string>Artist " +
                   std::to_string(id) + "</string><key>Total Time</key><integer>" + std::to_string(totalTimeMs) +
                   "</integer><key>Persistent ID</key><string>T" + std::to_string(id) +
                   "</string><key>Track Type</key><string>File</string><key>Location</key><string>file://" + path +
                   "</string></dict>";
        return id;
    }

    void addPlaylist(const std::string& persistentId, const std::string& name, const std::vector<int>& trackIds) {
        std::string items;
        for (int id : trackIds)
            items += "<dict><key>Track ID</key><integer>" + std::to_string(id) + "</integer></dict>";
        playlists_ += "<dict><key>Name</key><string>" + name + "</string><key>Playlist ID</key><integer>" +
                      std::to_string(++playlistCount_) + "</integer><key>Playlist Persistent ID</key><string>" +
                      persistentId + "</string><key>All Items</key><true/><key>Playlist Items</key><array>" + items +
                      "</array></dict>";
    }

    std::string xml() const {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Major Version</key>"
               "<integer>1</integer><key>Tracks</key><dict>" +
               tracks_ + "</dict><key>Playlists</key><array>" + playlists_ + "</array></dict></plist>\n";
    }

    // Writes "iTunes Music Library.xml" and "iTunes Library.itl" into the folder.
    void write(const std::string& folder) const {
        testsupport::writeFile(folder + "/iTunes Music Library.xml", xml());
        testsupport::writeFile(folder + "/iTunes Library.itl", "db");
    }

private:
    std::string tracks_;
    std::string playlists_;
    int playlistCount_ = 0;
};

}  // namespace libraryfixtures
