#pragma once

#include "music/library/RemotePlaylist.h"
#include "music/sync/jspf/JSPFSerializer.h"
#include "music/sync/jspf/MasterPlaylist.h"
#include "music/sync/jspf/PersonalPlaylistParser.h"
#include "music/sync/watchlibrary/UploadRecord.h"
#include "webdav/Client.h"
#include "webdav/FolderContent.h"
#include "webdav/Path.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace Music {

class PlaylistFolderRemoval;

// One playlist file on the watch: the playlist as the watch has it (loaded)
// and as it should have it (desired), and what saving has to do to bring the
// two together. Reading repairs the file and its folder: audio files the
// file lists but the watch lacks are taken out of it, files the playlist
// does not list are deleted.
class RemotePlaylistUpdater {
public:
    enum State : int {
        // The desired playlist is the loaded one, or writes to the same document.
        InSync = 0,
        // Nothing loaded: the pending document is to be written.
        Create = 1,
        // The desired document differs from the loaded one.
        Update = 2,
        // The watch has the playlist; none is desired.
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
    class ParserDelegate : public JSPF::PersonalPlaylistParser::Delegate {
    public:
        explicit ParserDelegate(std::shared_ptr<WebDav::FolderContent> listing);
        std::shared_ptr<WebDav::ObjectInfo> fileInfo(const WebDav::Path& path) const override;

    private:
        std::shared_ptr<WebDav::FolderContent> listing_;
        // The first listed child of each name: a playlist asks for every
        // one of its tracks.
        std::unordered_map<std::string, std::shared_ptr<WebDav::ObjectInfo>> byName_;
    };

    static std::shared_ptr<RemotePlaylistUpdater> create(const WebDav::Path& path);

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
    // goes, and a folder left without a playlist file goes whole, its
    // playlist file first. After a write of the file that the watch failed,
    // the file it holds is taken only when it is the one it held before or
    // the one sent: what a failing watch kept of a write is no playlist of
    // ours; a part of either, a copy the watch is still writing, leaves the
    // folder unread. A folder the music root's listing just showed is there:
    // a 404 on its listing contradicts that listing and leaves it unread,
    // never absent; so does a body of another length than the folder's
    // listing gives the file. A playlist file whose delete fails, and that no
    // listing after shows gone or still there, leaves the folder unread.
    // A listing that leaves out a file the library saw listed, read or wrote,
    // and that nothing of this program deleted since, leaves the folder
    // unread; of any other file, a listing that leaves it out while the file
    // itself answers does too, and so, of a file the master names
    // (namedByMaster), does a listing taken after the file's 404 that shows
    // it or cannot be taken. Nor is a new file written over one the watch
    // shows there later (see save).
    WebDav::Result<> refresh(WebDav::Client& client, const std::vector<UploadRecord::Upload>& recorded = {},
                             bool folderListed = false, bool namedByMaster = false);

    // Writes the pending document or removes the playlist's folder; true when
    // something was written or deleted. A removal whose playlist file the
    // watch keeps leaves the playlist loaded and desired again. A new file
    // is not written over one the last refresh could not read, or took for
    // gone with its folder: the save is refused.
    WebDav::Result<bool> save(WebDav::Client& client);

    // What the last refresh or save left undone although the watch answered:
    // the error of the first write or removal of the playlist it did not
    // carry out, and the bytes of the files the folder still holds that no
    // playlist lists, as the last listing of the folder showed them (a
    // delete of those it refused is no refusal of the library's).
    const std::optional<WebDav::Error>& refused() const { return refused_; }
    uint64_t strayBytes() const { return strayBytes_; }
    // Whether the last refresh read the folder's listing: only that settles
    // what the record names in the folder.
    bool folderRead() const { return folderRead_; }
    // The bytes of the files beside the playlist file that the folder's
    // listing showed, when the last refresh read it.
    uint64_t listedBytes() const { return listedBytes_; }
    // Whether the last listing of the folder showed a subfolder that is
    // still there, whose files no count holds: what the folder takes is not
    // known.
    bool holdsUncountedSubfolder() const { return !uncountedSubfolders_.empty(); }
    // Whether the last save listed the folder before it wrote the file: the
    // stray bytes are those of that listing.
    bool listedBeforeWrite() const { return listedBeforeWrite_; }
    // The files of the folder whose delete the watch answered with a failure
    // and that no listing since showed gone or still there.
    const std::set<std::string>& filesInDoubt() const { return filesInDoubt_; }
    // Whether the library made the file where its readings found none, and
    // no reading of the whole library has weighed it since: the answers that
    // showed nothing there may have hidden the playlist's own copy, which
    // then outranks this one.
    bool isNewCopy() const { return newCopy_; }
    // A reading of the whole library weighed the copy and kept it.
    void keepAsOriginal() { newCopy_ = false; }

private:
    explicit RemotePlaylistUpdater(const WebDav::Path& path);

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
    // After a write of the playlist file that the watch answered with a
    // failure where the folder held none: whether the watch may hold the
    // file all the same, what was sent or the start of it, or cannot be
    // asked. A file the watch kept changed is no playlist of ours.
    bool writtenInDoubt(WebDav::Client& client);
    // Puts the loaded playlist without its missing tracks back to the watch.
    WebDav::Result<> dropMissingTracks(WebDav::Client& client);
    // Deletes every listed child the loaded playlist does not use; without a
    // loaded playlist, the whole folder. read: the playlist the file held as
    // read, which stays loaded when the watch keeps the file.
    WebDav::Result<> clean(WebDav::Client& client, const std::shared_ptr<WebDav::FolderContent>& listing,
                           const std::shared_ptr<const RemotePlaylist>& read, const std::string& readIdentifier);
    // Takes what a removal left on the watch outside any playlist.
    void keepLeftOver(const PlaylistFolderRemoval& removal);
    // After a removal of this program that took the playlist file, or asked
    // the watch to and saw nothing of it after: nothing of it is known any
    // more, and only the file's own answer tells whether it is there.
    void forgetFileAfter(const PlaylistFolderRemoval& removal);
    // A new file is written only where the watch holds none that the
    // library has not read: after a refresh that could not tell, the watch is
    // asked once more, unless a listing showed the file, and a file it shows
    // there is refused (error 4) and left as it is.
    WebDav::Result<> ensureNoUnreadFile(WebDav::Client& client);
    // A playlist file the library knows of, which an answer now leaves out,
    // leaves the folder unread (error 4).
    WebDav::Result<> keepKnownFile() const;
    // After a listing of the folder that leaves out the playlist file: the
    // file is gone only when the library does not know of it and its own
    // request answers 404, and of a file the master names, a listing taken
    // after that leaves it out again; else the folder is unread (error 4, or
    // the request's failure).
    WebDav::Result<> confirmLeftOut(WebDav::Client& client, bool namedByMaster) const;
    // Puts a document to the watch; a write the watch failed leaves the
    // file's copy in doubt until it is written again.
    WebDav::Result<> put(WebDav::Client& client, const std::vector<char>& data);
    // Lists the folder before a write, or makes it when missing, and counts
    // the files it holds that no playlist lists.
    WebDav::Result<> listBeforeWrite(WebDav::Client& client);
    // Keeps the first refusal of a step the watch answered; a lost link or
    // a cancellation passes through, as it ends the work.
    WebDav::Result<> noteRefusal(const WebDav::Result<>& result);
    // Whether the file's bytes may be taken as the watch's playlist.
    bool trusts(const std::vector<char>& body) const;
    // Whether they begin a copy the file may hold after a write the watch
    // failed, and stop short of its end.
    bool isPartOfATrustedCopy(const std::vector<char>& body) const;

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
    // The bytes the watch is known to hold in the file: as last read or
    // written; none when unknown.
    std::optional<std::vector<char>> heldCopy_;
    // After a write the watch failed, the copies the file may hold and still
    // be taken: the one held before and the one sent.
    std::vector<std::vector<char>> trustedCopies_;
    bool writeFailed_ = false;
    std::optional<WebDav::Error> refused_;
    uint64_t strayBytes_ = 0;
    bool folderRead_ = false;
    uint64_t listedBytes_ = 0;
    std::set<WebDav::Path> uncountedSubfolders_;
    bool listedBeforeWrite_ = false;
    // The last refresh could not tell whether the watch holds a playlist file
    // here that the library has not read (the folder could not be listed or
    // answered 404, or its file could not be read), and no save since found
    // none.
    bool mayHoldUnreadFile_ = false;
    // A listing of the folder showed its playlist file, or the library read
    // or wrote it, and no removal of this program took it or asked its
    // delete since.
    bool fileKnown_ = false;
    std::set<std::string> filesInDoubt_;
    bool newCopy_ = false;
};

}  // namespace Music
