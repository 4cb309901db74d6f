#pragma once

#include <map>
#include <mutex>
#include <string>

namespace Music {

// The identity of the playlist each playlist file of one watch held when a
// reading last read it, kept on this computer: after the program starts
// again, a folder that its first reading cannot read still tells which
// playlist it holds, whatever its master entry calls it, so that a playlist
// renamed here meanwhile is not sent a second time. One line a file, its path
// and the identity each in Base64 (a file name on Linux need not be UTF-8); a
// line that does not read is skipped.
class KnownPlaylists {
public:
    // By playlist file path.
    using Identities = std::map<std::string, std::string>;

    // The file is read when first used.
    explicit KnownPlaylists(std::string filePath);

    // Empty when not known.
    std::string identityIn(const std::string& playlistFile);
    // Keeps these instead, the file replaced whole when they differ; false
    // when it could not be, or is no regular file: it keeps what it held,
    // and this process knows these all the same.
    bool replace(const Identities& identities);

private:
    void load();

    const std::string filePath_;
    std::mutex mutex_;
    bool loaded_ = false;
    bool usable_ = true;
    // The file holds less than what is known; written at the next replace.
    bool unwritten_ = false;
    Identities identities_;
};

}  // namespace Music
