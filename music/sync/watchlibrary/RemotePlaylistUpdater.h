#pragma once

#include "music/library/RemotePlaylist.h"
#include "music/sync/jspf/JSPFSerializer.h"
#include "music/sync/jspf/MasterPlaylist.h"
#include "music/sync/watchlibrary/KnownPlaylistFile.h"
#include "music/sync/watchlibrary/PlaylistFileReader.h"
#include "music/sync/watchlibrary/PlaylistFolderAccount.h"
#include "music/sync/watchlibrary/UploadRecord.h"
#include "webdav/Client.h"
#include "webdav/FolderContent.h"
#include "webdav/Path.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Music {

// One playlist file on the watch: the playlist as the watch has it (loaded)
// and as it should have it (desired), and what saving has to do to bring the
// two together. Reading repairs the file and its folder: audio files the
// file lists but the watch lacks are taken out of it, files the playlist
// does not list are deleted. The updater keeps the playlists and decides;
// PlaylistFileReader reads the file and judges the answers,
// PlaylistFileWriter writes it, and PlaylistFolderCleaner deletes what the
// folder holds beyond the playlist, each noting what it learnt in the
// knowledge of the file (KnownPlaylistFile) and the folder's account
// (PlaylistFolderAccount) the updater holds. Both are views of the record of
// paths, which keeps what is known of the path: a copy the library made, a
// write that may have made the file, a body of a form this version cannot
// read. The updater's own state is only the playlists, the document to
// write and what one reading leaves for a later step of it (the emptied
// playlist).
class RemotePlaylistUpdater {
public:
    enum State : int {
        // The desired playlist is the loaded one, or writes to the same document.
        InSync = 0,
        // Nothing loaded: the pending document is to be written.
        Create = 1,
        // The desired document differs from the loaded one.
        Update = 2,
        // The watch has the playlist, or may hold the file of a write that
        // did not come back done; none is desired.
        Delete = 3,
        // Neither exists.
        None = 4,
    };

    // A desired playlist that is made only when it is read. A sync changes
    // the desired copy of its playlist after every track, and making the
    // copy of a long playlist after every track made the sync quadratic in
    // the playlist's length; between two writes nothing reads it.
    class Source {
    public:
        virtual ~Source() = default;
        // The playlist file on the watch.
        virtual const std::string& remotePath() const = 0;
        // The playlist's identity and name, which the playlist made from it
        // bears.
        virtual const PlaylistDescription& description() const = 0;
        // The playlist as it is now; the same object while it does not change.
        virtual std::shared_ptr<const RemotePlaylist> playlist() = 0;
    };

    // Finds the watch's files in the listing of the playlist's folder, and
    // only there.
    using ParserDelegate = PlaylistFileReader::ParserDelegate;

    // What it learns of the file goes into the record of paths.
    static std::shared_ptr<RemotePlaylistUpdater> create(const WebDav::Path& path, std::shared_ptr<PathRecord> paths);

    const WebDav::Path& path() const { return path_; }
    const std::shared_ptr<const RemotePlaylist>& loaded() const { return loaded_; }
    const std::string& identifier() const { return identifier_; }
    // Makes the playlist of a source set as desired.
    const std::shared_ptr<const RemotePlaylist>& desired() const;
    // Whether the desired playlist bears this identity, without making it.
    bool desires(const std::string& identity) const;
    State state() const;

    // False, with nothing changed, for a playlist of another file.
    bool setDesired(const std::shared_ptr<const RemotePlaylist>& playlist);
    bool setDesired(std::nullptr_t) { return setDesired(std::shared_ptr<const RemotePlaylist>()); }
    // The source's playlist is desired from now on, as it is whenever read.
    bool setDesired(const std::shared_ptr<Source>& source);
    // The watch holds this playlist (or none); it becomes the desired one too.
    void setLoaded(const std::shared_ptr<const RemotePlaylist>& playlist, const std::string& identifier);
    void reset();

    // The master playlist's entry for what the watch has or will have; an
    // entry without a path when the file is to go or is gone.
    MasterPlaylist::Entry masterEntry() const;
    // The entry's title and path, known without the desired document, or an
    // entry without a path; its identifier is left empty.
    MasterPlaylist::Entry masterEntryPlace() const;

    // Rereads the file with its folder's listing and repairs both. A file
    // that cannot be read (its folder cannot be listed, its body cannot be
    // fetched or parsed) leaves the folder as it is and answers an error.
    // Files the watch took whole by the record but the file does not list
    // are listed (a playlist file is made for them when there is none); when
    // the watch refuses that write, a folder with a playlist file is left as
    // it is and answers the refusal, as one that could not be read, and in
    // one without, they go. Otherwise every file the playlist does not list
    // goes, and a folder left without a playlist goes whole, its playlist
    // file last. After a write of the file that the watch failed,
    // the file it holds is taken only when it is the one it held before or
    // the one sent: what a failing watch kept of a write is no playlist of
    // ours; a part of either, a copy the watch is still writing, leaves the
    // folder unread. A folder the music root's listing just showed is there:
    // a 404 on its listing contradicts that listing and leaves it unread,
    // never absent; of a folder whose playlist file the library holds or
    // the master names, only the file's own 404 agrees with the folder's,
    // and any other answer leaves it unread; so does a body of another
    // length than the folder's listing gives the file. A playlist file whose
    // delete fails, and that no listing after shows gone or still there,
    // leaves the folder unread.
    // A listing that leaves out a file the library saw listed, read or wrote,
    // and that nothing of this program deleted since, leaves the folder
    // unread; of any other file, a listing that leaves it out while the file
    // itself answers does too, and so, of a file the master names
    // (namedByMaster), does a listing taken after the file's 404 that shows
    // it or cannot be taken. Nor is a new file written over one the watch
    // shows there later (see save). A folder whose playlist file lists no
    // file the watch holds goes at once, or, deferred, waits for
    // removeEmptied.
    WebDav::Result<> refresh(WebDav::Client& client, const std::vector<UploadRecord::Upload>& recorded = {},
                             bool folderListed = false, bool namedByMaster = false, bool deferred = false);

    // Writes the pending document or removes the playlist's folder; true when
    // something was written or deleted. A removal whose playlist file the
    // watch keeps leaves the playlist loaded and desired again, the files
    // the watch deleted before it listed as missing. A new file is not
    // written over one the last refresh could not read, or took for gone
    // with its folder: the save is refused.
    WebDav::Result<bool> save(WebDav::Client& client);

    // What the last refresh or save left undone although the watch answered:
    // the error of the first write or removal of the playlist it did not
    // carry out, and the bytes of the files the folder still holds that no
    // playlist lists, as the last listing of the folder showed them (a
    // delete of those it refused is no refusal of the library's).
    const std::optional<WebDav::Error>& refused() const { return folder_.refused(); }
    uint64_t strayBytes() const { return folder_.strayBytes(); }
    // The same files by path, with their listed lengths.
    const std::map<std::string, uint64_t>& strayFiles() const { return folder_.strayFiles(); }
    // Whether the last refresh read the folder's listing: only that settles
    // what the record names in the folder.
    bool folderRead() const { return folder_.folderRead(); }
    // The bytes of the files beside the playlist file that the folder's
    // last listing showed, the refresh's when it read the folder or the
    // save's before its write; the files named were sent again since,
    // replacing what the listing showed of them.
    uint64_t listedBytes(const std::set<std::string>& sentAgain = {}) const { return folder_.listedBytes(sentAgain); }
    std::map<std::string, uint64_t> listedFiles(const std::set<std::string>& sentAgain = {}) const {
        return folder_.listedFiles(sentAgain);
    }
    // Whether the last listing of the folder showed a subfolder that is
    // still there, whose files no count holds: what the folder takes is not
    // known.
    bool holdsUncountedSubfolder() const { return folder_.holdsUncountedSubfolder(); }
    // Whether the last save, since the last refresh, listed the folder
    // before it wrote the file: the stray bytes are those of that listing.
    bool listedBeforeWrite() const { return folder_.listedBeforeWrite(); }
    // The files of the folder whose delete the watch answered with a failure
    // and that no listing since showed gone or still there.
    const std::set<std::string>& filesInDoubt() const { return folder_.filesInDoubt(); }
    // The bytes of the playlist's tracks that a removal of this program
    // took and the last refresh's listing of the folder left out.
    uint64_t goneBytes(const RemotePlaylist& playlist) const { return folder_.goneBytes(playlist); }
    // Whether the library made the file where its readings found none, and
    // no reading of the whole library has weighed it since: the answers that
    // showed nothing there may have hidden the playlist's own copy, which
    // then outranks this one.
    bool isNewCopy() const { return file_.newCopy(); }
    // A reading of the whole library weighed the copy and kept it.
    void keepAsOriginal() { file_.setNewCopy(false); }

    // The playlist the last deferred refresh read whole from a file that
    // lists no file the watch holds, whose folder is to go; none otherwise.
    // The refresh left the folder as it is, and nothing loaded: the reading
    // weighs every removal of the library together first (RemovalGuard).
    std::shared_ptr<const RemotePlaylist> emptied() const { return emptied_ ? emptied_->read : nullptr; }
    // Removes the emptied playlist's folder as the refresh would have, and
    // answers as it would have.
    WebDav::Result<> removeEmptied(WebDav::Client& client);
    // Forgets the emptied playlist: its folder stays as it is.
    void forgetEmptied() { emptied_.reset(); }

private:
    // What the refresh read of a playlist whose folder is to go.
    struct Emptied {
        std::shared_ptr<WebDav::FolderContent> listing;
        std::shared_ptr<const RemotePlaylist> read;
        std::string identifier;
    };

    RemotePlaylistUpdater(const WebDav::Path& path, std::shared_ptr<PathRecord> paths);

    void updateState() const;
    // Takes the source's playlist as the desired one.
    void resolve() const;
    // Makes the desired document and decides the state from it. A sync sets
    // a new desired playlist after every track, and the document of a long
    // playlist takes as long to make as the track to send: it is made only
    // when the state, the master entry or a save asks for it.
    void settle() const;
    // Puts the playlist to the watch and takes it as the loaded one.
    WebDav::Result<> store(WebDav::Client& client, const std::shared_ptr<const RemotePlaylist>& playlist);
    // Lists the recorded whole files the loaded playlist lacks.
    WebDav::Result<> listWholeUploads(WebDav::Client& client, const WebDav::FolderContent& listing,
                                      const std::vector<UploadRecord::Upload>& recorded);
    // Puts the loaded playlist without its missing tracks back to the watch.
    WebDav::Result<> dropMissingTracks(WebDav::Client& client);
    // Takes out of the folder what the loaded playlist does not use. read:
    // the playlist the file held as read, which stays loaded when the watch
    // keeps the file.
    WebDav::Result<> clean(WebDav::Client& client, const std::shared_ptr<WebDav::FolderContent>& listing,
                           const std::shared_ptr<const RemotePlaylist>& read, const std::string& readIdentifier);
    // Writes the pending document; see save.
    WebDav::Result<bool> write(WebDav::Client& client);
    // Removes the playlist's folder; see save.
    WebDav::Result<bool> remove(WebDav::Client& client);

    WebDav::Path path_;
    std::shared_ptr<const RemotePlaylist> loaded_;
    std::string identifier_;
    mutable std::shared_ptr<const RemotePlaylist> desired_;
    std::shared_ptr<Source> source_;
    // The source's playlist is still to be taken.
    mutable bool unresolved_ = false;
    mutable std::shared_ptr<JSPF::SerializedData> pending_;
    mutable State state_ = None;
    // The desired document is still to be made.
    mutable bool unsettled_ = false;
    // What the record of paths knows of the playlist file on the watch.
    KnownPlaylistFile file_;
    // What the last refresh or save found in the folder and left undone.
    PlaylistFolderAccount folder_;
    // The working state of one reading, between the refresh that read the
    // playlist emptied and the step that weighs every removal together.
    std::optional<Emptied> emptied_;
};

}  // namespace Music
