/*
 * Holds a map from playlist file path to playlist identity in memory, backed by a text file. Both
 * public calls take the mutex and then run the load, which reads the file only the first time.
 * Lookups are answered from the map alone. A replacement is filtered, swapped into the map and
 * then written out, so memory can run ahead of a file that could not be written.
 */
#include "music/sync/watchlibrary/KnownPlaylists.h"

#include "music/sync/watchlibrary/UploadRecord.h"
#include "music/sync/watchlibrary/WatchLayout.h"
#include "platform/AtomicFile.h"
#include "platform/KnownFolders.h"
#include "toolkit/LogRoute.h"
#include "toolkit/WinToolkit.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace Music {

namespace {

// Encoding the result again must give the same text, so a damaged field that still decodes to
// something is refused.
bool decoded(const std::string& encoded, std::string& text) {
    text = MovaroWinToolkit::Base64Decode(encoded);
    return MovaroWinToolkit::Base64Encode(text.data(), text.size()) == encoded;
}

// Only a playlist file of the music root with an identity no longer than
// any real one is kept, so that a damaged file can name nothing else.
bool keeps(const std::string& path, const std::string& identity) {
    return WatchLayout::isPlaylistFile(WebDav::Path(path)) && WebDav::Path(path).str() == path &&
           !identity.empty() && identity.size() <= UploadRecord::kLongestIdentity;
}

}  // namespace

KnownPlaylists::KnownPlaylists(std::string filePath) : filePath_(std::move(filePath)) {}

// The caller holds mutex_, which is not taken here.
void KnownPlaylists::load() {
    if (loaded_)
        return;
    // Set before the read, so a file that fails to open is not tried again and the map stays
    // empty.
    loaded_ = true;
    // Anything but a regular file where it lives (a FIFO would hold the
    // sync's thread at the open) is left alone.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(filePath_, error);
    // A status that fails for another reason, such as a denied folder, has neither type and makes
    // the file unusable too.
    usable_ = status.type() == std::filesystem::file_type::not_found ||
              status.type() == std::filesystem::file_type::regular;
    if (!usable_) {
        logErrorFormat("[KnownPlaylists] load: %s is not a regular file; it is not used", filePath_.c_str());
        return;
    }
    std::ifstream in(filePath_);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string encodedPath;
        std::string encodedIdentity;
        std::string path;
        std::string identity;
        // When two lines name the same path, the later one wins.
        if (fields >> encodedPath >> encodedIdentity && decoded(encodedPath, path) &&
            decoded(encodedIdentity, identity) && keeps(path, identity))
            identities_[path] = identity;
    }
}

std::string KnownPlaylists::identityIn(const std::string& playlistFile) {
    std::lock_guard<std::mutex> lock(mutex_);
    load();
    const auto found = identities_.find(playlistFile);
    return found == identities_.end() ? std::string() : found->second;
}

bool KnownPlaylists::replace(const Identities& identities) {
    std::lock_guard<std::mutex> lock(mutex_);
    load();
    Identities kept;
    std::string text;
    for (const auto& entry : identities) {
        // An entry left out here does not make the call return false.
        if (!keeps(entry.first, entry.second))
            continue;
        kept.insert(entry);
        text += MovaroWinToolkit::Base64Encode(entry.first.data(), entry.first.size()) + " " +
                MovaroWinToolkit::Base64Encode(entry.second.data(), entry.second.size()) + "\n";
    }
    // Compared before the move, which empties kept.
    const bool changed = kept != identities_;
    identities_ = std::move(kept);
    // After a failed write, the same identities passed again count as unchanged, yet unwritten_
    // still leads to another write.
    if (!changed && !unwritten_)
        return true;
    platform::KnownFolders::createFolder(std::filesystem::path(filePath_).parent_path().string());
    // When usable_ is false the write is not attempted, so each later call comes here again and
    // returns false.
    unwritten_ = !usable_ || !platform::AtomicFile::write(filePath_, text, 0644);
    if (unwritten_)
        logErrorFormat("[KnownPlaylists] replace: cannot replace %s: %s; the next start knows what it held",
                       filePath_.c_str(), usable_ ? std::strerror(errno) : "no regular file");
    return !unwritten_;
}

}  // namespace Music
