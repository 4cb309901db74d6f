#include "music/sync/watchlibrary/KnownPlaylistFile.h"

#include "music/sync/watchlibrary/PlaylistFolderRemoval.h"

#include <algorithm>

namespace Music {

bool KnownPlaylistFile::trusts(const std::vector<char>& body) const {
    if (!writeFailed_)
        return true;
    return std::find(trustedCopies_.begin(), trustedCopies_.end(), body) != trustedCopies_.end();
}

bool KnownPlaylistFile::isPartOfATrustedCopy(const std::vector<char>& body) const {
    return std::any_of(trustedCopies_.begin(), trustedCopies_.end(), [&body](const std::vector<char>& copy) {
        return body.size() < copy.size() && std::equal(body.begin(), body.end(), copy.begin());
    });
}

void KnownPlaylistFile::take(const std::vector<char>& body) {
    heldCopy_ = body;
    writeFailed_ = false;
    trustedCopies_.clear();
    mayHoldUnreadFile_ = false;
}

void KnownPlaylistFile::noteRead(const std::vector<char>& body) {
    take(body);
}

void KnownPlaylistFile::noteWritten(const std::vector<char>& data) {
    take(data);
    known_ = true;
}

void KnownPlaylistFile::noteWriteFailed(const std::vector<char>& data) {
    if (!writeFailed_ && heldCopy_)
        trustedCopies_.push_back(*heldCopy_);
    trustedCopies_.push_back(data);
    writeFailed_ = true;
}

void KnownPlaylistFile::forgetAfter(const PlaylistFolderRemoval& removal) {
    // A file whose delete failed and that the watch showed still there after
    // is as well known as before.
    if (!removal.playlistFileGone() && (!removal.askedPlaylistFileDelete() || removal.playlistFileKept()))
        return;
    heldCopy_.reset();
    known_ = false;
}

}  // namespace Music
