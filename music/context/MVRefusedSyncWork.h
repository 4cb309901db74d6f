#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Music {
class LocalPlaylist;
class RemotePlaylist;
class SyncServiceOperation;
class SyncServiceResult;
}  // namespace Music

// What the last sync could not carry out while the watch stayed reachable:
// after a run that left playlists short, the playlists whose operations
// failed; after a run that found no room, everything the run was handed.
// Each is kept with the local playlist its upload sends (none for a delete).
// Handed over unchanged, the same work would fail the same way, so the sync
// manager starts no run for lists that bring nothing else; nor, after a run
// without room, before the context has dropped the choices. A playlist the
// lists no longer hand over, or hand over with another local playlist (its
// tracks read anew), is forgotten, so that choosing it again tries it again.
// Work a run left short while its reading left folders unread is tried once
// more: that reading cannot tell what the watch holds of it.
// Not locked: its owner guards it.
class MVRefusedSyncWork {
public:
    using DeleteList = std::vector<std::shared_ptr<const Music::RemotePlaylist>>;
    using UploadList = std::vector<std::shared_ptr<const Music::LocalPlaylist>>;

    // An operation of the run under way ended.
    void operationFinished(const std::shared_ptr<Music::SyncServiceOperation>& operation);
    // The run, handed these lists, ended with the result.
    void runFinished(const std::shared_ptr<const Music::SyncServiceResult>& result,
                     const DeleteList& playlistsToDelete, const UploadList& playlistsToUpload);
    void clear();

    // Forgets the refused work that these lists do not hand over again.
    void keepOnly(const DeleteList& playlistsToDelete, const UploadList& playlistsToUpload);
    // True when the lists hand over something, and nothing but refused work.
    bool covers(const DeleteList& playlistsToDelete, const UploadList& playlistsToUpload) const;
    // The identities of the refused playlists.
    std::vector<std::string> identities() const;
    // The refused uploads of a run that left playlists short, each with the
    // local playlist it sends: files the watch failed or refused, or never
    // got once the playlist stopped. None after a run without room. While a
    // run is under way, its uploads that failed so far as well: what the
    // watch then holds of them is not the run's news.
    std::map<std::string, std::shared_ptr<const Music::LocalPlaylist>> uploadsLeftShort() const;

private:
    using Work = std::map<std::string, std::shared_ptr<const Music::LocalPlaylist>>;

    static Work handedOver(const DeleteList& playlistsToDelete, const UploadList& playlistsToUpload);

    Work failedInRun_;
    Work refused_;
    // The refused work is what the last run left short.
    bool leftShort_ = false;
    // The last run left work short with folders unread, and the run before
    // did not: the lists are handed over once more.
    bool triedAgain_ = false;
};
