/*
 * Answers what may be believed of one playlist file on the watch, by reading and changing its
 * entry in the shared record of paths. A read or a successful write settles the contents; a failed
 * write puts them in doubt and gathers the copies the file may hold, against which later bodies
 * are compared.
 */
#include "music/sync/watchlibrary/KnownPlaylistFile.h"

#include "music/sync/watchlibrary/PlaylistFolderRemoval.h"

#include <algorithm>
#include <utility>

namespace Music {

KnownPlaylistFile::KnownPlaylistFile(std::shared_ptr<PathRecord> paths, std::string path)
    : paths_(std::move(paths)), path_(std::move(path)) {}

bool KnownPlaylistFile::trusts(const std::vector<char>& body) const {
    const PathRecord::Entry& held = entry();
    // Without a write in doubt any body is accepted, even one that differs from the held copy.
    if (!held.writeInDoubt)
        return true;
    return std::find(held.trustedCopies.begin(), held.trustedCopies.end(), body) != held.trustedCopies.end();
}

bool KnownPlaylistFile::isPartOfATrustedCopy(const std::vector<char>& body) const {
    const PathRecord::Entry& held = entry();
    return std::any_of(held.trustedCopies.begin(), held.trustedCopies.end(), [&body](const std::vector<char>& copy) {
        // The size test comes first so that std::equal never runs past the copy's end. With a copy
        // of 10 bytes, its first 4 give true and all 10 give false; an empty body is part of any
        // copy that is not empty.
        return body.size() < copy.size() && std::equal(body.begin(), body.end(), copy.begin());
    });
}

void KnownPlaylistFile::take(const std::vector<char>& body) {
    PathRecord::Entry& held = entry();
    held.heldCopy = body;
    held.writeInDoubt = false;
    held.trustedCopies.clear();
    held.mayHoldUnreadFile = false;
}

void KnownPlaylistFile::noteRead(const std::vector<char>& body) {
    take(body);
}

void KnownPlaylistFile::noteWritten(const std::vector<char>& data) {
    take(data);
    // A read does not set this by itself; noteRead leaves the flag as it was.
    entry().known = true;
}

void KnownPlaylistFile::noteWriteFailed(const std::vector<char>& data) {
    PathRecord::Entry& held = entry();
    // Only the first failure adds the copy from before. If A is held and writes of B and then C
    // fail, the trusted copies are A, B and C, until take clears them.
    if (!held.writeInDoubt && held.heldCopy)
        held.trustedCopies.push_back(*held.heldCopy);
    held.trustedCopies.push_back(data);
    held.writeInDoubt = true;
}

void KnownPlaylistFile::forgetAfter(const PlaylistFolderRemoval& removal) {
    // A file whose delete failed and that the watch showed still there after
    // is as well known as before.
    if (!removal.playlistFileGone() && (!removal.askedPlaylistFileDelete() || removal.playlistFileKept()))
        return;
    PathRecord::Entry& held = entry();
    held.heldCopy.reset();
    held.known = false;
}

bool KnownPlaylistFile::known() const {
    return entry().known;
}

void KnownPlaylistFile::setKnown(bool known) {
    entry().known = known;
}

bool KnownPlaylistFile::mayHoldUnreadFile() const {
    return entry().mayHoldUnreadFile;
}

void KnownPlaylistFile::setMayHoldUnreadFile(bool mayHold) {
    entry().mayHoldUnreadFile = mayHold;
}

bool KnownPlaylistFile::mayHoldWrittenFile() const {
    return entry().mayHoldWrittenFile;
}

void KnownPlaylistFile::setMayHoldWrittenFile(bool mayHold) {
    entry().mayHoldWrittenFile = mayHold;
}

bool KnownPlaylistFile::newCopy() const {
    return entry().newCopy;
}

void KnownPlaylistFile::setNewCopy(bool made) {
    entry().newCopy = made;
}

void KnownPlaylistFile::noteUnreadableForm() {
    paths_->noteUnreadableForm(path_);
}

}  // namespace Music
