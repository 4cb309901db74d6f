#pragma once

#include "music/sync/watchlibrary/PathRecord.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Music {

// What the library last knew of each playlist folder of one watch, and
// what outlasts the process of its record of paths (PathRecord): the
// bytes of the files beside its playlist file (of a folder without one, of
// the files it holds all the same), and the playlist it held. A
// folder the watch later will not list keeps that room in the reservation,
// and holds back the playlist it held, whatever its master entry calls it,
// so that a playlist renamed here meanwhile is not sent a second time; also
// once the program has started again and holds nothing else of it. Kept on
// this computer, beside the record of the uploads, in one file of one
// versioned form written whole (a file of the earlier form, which kept the
// streaks on the folders' lines, is read once and then written in the new
// form); without a file, in memory only.
class FolderNotes {
public:
    struct Note {
        uint64_t bytes = 0;
        // The playlist as the merge of copies tells it apart
        // (DuplicatePlaylists::keyOf): its identity where that names one
        // playlist, else its file's path; empty: none could be read.
        std::string key;
        // The identity the playlist bears, whatever it names; empty: none.
        std::string identity;
        // The lengths of the files among those bytes that the library knew
        // one by one, by path.
        std::map<std::string, uint64_t> files;
        // The listing showed a subfolder that no listing of its own counted:
        // the folder takes more room than these bytes, by how much is not
        // known.
        bool subfolderUncounted = false;
        // The folder is there as far as the library knows (the root's
        // listing or the master named it), but no listing of its own showed
        // what it holds: a reading cut short before it listed the folder, or
        // one that could not list it. Its room is not known.
        bool roomUnknown = false;

        // The note once these files, by path and length, were sent into the
        // folder: a file it counted is replaced, not counted twice.
        Note withSent(const std::map<std::string, uint64_t>& sent) const;

        bool operator==(const Note& other) const {
            return bytes == other.bytes && key == other.key && identity == other.identity && files == other.files &&
                   subfolderUncounted == other.subfolderUncounted && roomUnknown == other.roomUnknown;
        }
        bool operator!=(const Note& other) const { return !(*this == other); }
    };
    // By folder path.
    using Notes = std::map<std::string, Note>;

    // The name of the file beside the record's.
    static const char* const kExtension;

    // The notes of the watch with this wire id, in the user's local
    // application data.
    static std::shared_ptr<FolderNotes> forWatch(const std::string& wireId);

    // Empty path: held in memory only. The file is read when first used.
    explicit FolderNotes(std::string filePath = std::string());

    std::optional<Note> noteOf(const std::string& folder);
    // The identity the folder of this playlist file held; empty when not
    // known.
    std::string identityIn(const std::string& playlistFile);
    Notes notes();
    // The streaks of unread paths the file holds.
    PathRecord::Streaks streaks();
    // Holds these from now on, but those of a folder outside the music root
    // or with an identity longer than any real one, and the streaks of the
    // paths in the folders kept, and replaces the file whole when they differ
    // from what it holds. False when it could not be, or is no regular file:
    // it keeps what it held until a later call writes, and this process knows
    // these all the same.
    bool replace(const Notes& notes, const PathRecord::Streaks& streaks = {});

private:
    void load();

    const std::string filePath_;
    std::mutex mutex_;
    bool loaded_ = false;
    bool usable_ = true;
    // The file holds less than what is known; written at the next replace.
    bool unwritten_ = false;
    Notes notes_;
    PathRecord::Streaks streaks_;
};

}  // namespace Music
