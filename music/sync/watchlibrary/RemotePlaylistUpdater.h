#pragma once

#include "music/library/RemotePlaylist.h"
#include "music/sync/jspf/JSPFSerializer.h"
#include "music/sync/jspf/MasterPlaylist.h"
#include "music/sync/jspf/PersonalPlaylistParser.h"
#include "webdav/Client.h"
#include "webdav/FolderContent.h"
#include "webdav/Path.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace Music {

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
    const std::shared_ptr<const RemotePlaylist>& desired() const { return desired_; }
    State state() const;

    // False, with nothing changed, for a playlist of another file.
    bool setDesired(const std::shared_ptr<const RemotePlaylist>& playlist);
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
    // fetched) leaves the folder as it is and answers that error.
    WebDav::Result<> refresh(WebDav::Client& client);

    // Writes the pending document or deletes the playlist's folder; true when
    // something was written or deleted.
    WebDav::Result<bool> save(WebDav::Client& client);

private:
    explicit RemotePlaylistUpdater(const WebDav::Path& path);

    void updateState();
    // Makes the desired document and decides the state from it. A sync sets
    // a new desired playlist after every track, and the document of a long
    // playlist takes as long to make as the track to send: it is made only
    // when the state, the master entry or a save asks for it.
    void settle() const;
    // Puts the loaded playlist without its missing tracks back to the watch.
    WebDav::Result<> dropMissingTracks(WebDav::Client& client);
    // Deletes every listed child the loaded playlist does not use, or the
    // whole folder without a loaded playlist.
    WebDav::Result<> clean(WebDav::Client& client, const std::shared_ptr<WebDav::FolderContent>& listing);

    WebDav::Path path_;
    std::shared_ptr<const RemotePlaylist> loaded_;
    std::string identifier_;
    std::shared_ptr<const RemotePlaylist> desired_;
    mutable std::shared_ptr<JSPF::SerializedData> pending_;
    mutable State state_ = None;
    // The desired document is still to be made.
    mutable bool unsettled_ = false;
};

}  // namespace Music
