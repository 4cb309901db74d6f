#pragma once

#include "music/sync/watchlibrary/PathRecord.h"

#include <memory>
#include <string>
#include <vector>

namespace Music {

class PlaylistFolderRemoval;

// What the record of paths knows of one playlist file on the watch: the
// bytes the watch holds in it as last read or written, the copies a write
// the watch failed may have left there, whether the library knows the file
// is there, and whether the watch may hold one there that the library has
// not read. Holds nothing of its own.
class KnownPlaylistFile {
public:
    KnownPlaylistFile(std::shared_ptr<PathRecord> paths, std::string path);

    // Whether the file's bytes may be taken as the watch's playlist.
    bool trusts(const std::vector<char>& body) const;
    // Whether they begin a copy the file may hold after a write the watch
    // failed, and stop short of its end.
    bool isPartOfATrustedCopy(const std::vector<char>& body) const;

    // The library read these bytes from the file and took them.
    void noteRead(const std::vector<char>& body);
    // The watch stored these bytes in the file.
    void noteWritten(const std::vector<char>& data);
    // The watch answered a write of these bytes with a failure: the file
    // holds the copy before or this one, or a part of either, or another.
    void noteWriteFailed(const std::vector<char>& data);
    // After a removal of this program that took the file, or asked the
    // watch to and saw nothing of it after: nothing of it is known any more,
    // and only the file's own answer tells whether it is there.
    void forgetAfter(const PlaylistFolderRemoval& removal);

    // A listing of the folder showed the file, or the library read or wrote
    // it, and no removal of this program took it or asked its delete since.
    bool known() const;
    void setKnown(bool known);
    // The last refresh could not tell whether the watch holds a file here
    // that the library has not read (the folder could not be listed or
    // answered 404, or the file could not be read), and no save since found
    // none.
    bool mayHoldUnreadFile() const;
    void setMayHoldUnreadFile(bool mayHold);
    // A write of a new file did not come back done: the watch may hold the
    // file all the same (its body went out whole and the answer was a
    // failure, or never came: the user stopped the upload, the link was
    // lost). Until a reading reads the file or a removal takes the folder,
    // a playlist no longer desired is looked for in its folder and removed.
    bool mayHoldWrittenFile() const;
    void setMayHoldWrittenFile(bool mayHold);
    // The library made the file where its readings found none, and no
    // reading of the whole library has weighed it since
    // (RemotePlaylistUpdater::isNewCopy).
    bool newCopy() const;
    void setNewCopy(bool made);
    // The read found the body whole in a form this version cannot read.
    void noteUnreadableForm();

private:
    PathRecord::Entry& entry() const { return paths_->entries_[path_]; }
    // Trusted again: the copy is known.
    void take(const std::vector<char>& body);

    const std::shared_ptr<PathRecord> paths_;
    const std::string path_;
};

}  // namespace Music
