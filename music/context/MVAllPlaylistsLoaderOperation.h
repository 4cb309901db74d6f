#pragma once

#include "music/context/MVAllPlaylistsInfo.h"
#include "music/library/MVLoadLocalPlaylistOperation.h"
#include "music/sync/watchlibrary/UnreadFolders.h"
#include "toolkit/Operation.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

// Builds one all-playlists view in the background from inputs copied when
// the operation is made, so that it works on a fixed picture.
class MVAllPlaylistsLoaderOperation : public Operation {
public:
    using WatchPlaylistMap = std::map<std::string, std::shared_ptr<const Music::RemotePlaylist>>;

    // What the loader reads of the operation the sync is working on.
    struct RunningOperation {
        std::string identifier;
        // The playlist it uploads; empty for a delete.
        std::shared_ptr<const Music::LocalPlaylist> playlist;
        // The watch's copy as the operation last knew it.
        std::shared_ptr<const Music::RemotePlaylist> remotePlaylist;
        // The keys of the tracks it will still send, and the one it sends now.
        std::set<std::string> pendingTrackKeys;
        std::optional<std::string> currentTrackKey;
    };

    struct Inputs {
        MVMusicContext* context = nullptr;
        Music::LocalPlaylistMap localPlaylists;
        // The local playlists manager's scan state and whether a scan has
        // ended since its last reset.
        int scanState = 0;
        bool scanCompleted = false;
        // The watch's playlists of the current device data; empty without it.
        std::shared_ptr<const WatchPlaylistMap> watchPlaylists;
        // The playlists whose files the watch holds though its master
        // playlist does not name them, left out of watchPlaylists.
        std::set<std::string> unnamedWatchPlaylists;
        std::shared_ptr<const Music::StorageInfo> storageInfo;
        // The watch's playlists of the device data captured when refreshing
        // began; empty when none was captured.
        std::shared_ptr<const WatchPlaylistMap> refreshPlaylists;
        std::shared_ptr<Music::SyncServiceOperation> currentSyncOperation;
        std::optional<RunningOperation> runningOperation;
        // The playlist folders on the watch the reading could not read, with
        // the playlists that may be in them; none when it read every one.
        std::shared_ptr<const Music::UnreadFolders> unreadFolders;
        // The uploads the last sync left short, or the sync under way so
        // far, with the local playlists they sent.
        Music::LocalPlaylistMap uploadsLeftShort;
        std::set<std::string> selected;
        std::set<std::string> deselected;
        // The folder of the copy each untick that noted one was for.
        std::map<std::string, std::string> untickedCopies;
        // This computer's machine identifier.
        std::string machineId;
    };

    static std::shared_ptr<MVAllPlaylistsLoaderOperation> create(
        Inputs inputs, const std::shared_ptr<const MVAllPlaylistsInfo>& previous);

    // The view, once main has finished uncancelled; empty before.
    std::shared_ptr<const MVAllPlaylistsInfo> result() const { return result_; }

protected:
    void main() override;

private:
    MVAllPlaylistsLoaderOperation(Inputs inputs, const std::shared_ptr<const MVAllPlaylistsInfo>& previous);

    MVAllPlaylistsInfo::PlaylistMap buildPlaylistMap() const;
    std::shared_ptr<MVUniversalPlaylist> makePlaylist(const std::shared_ptr<const Music::RemotePlaylist>& remote,
                                                      const std::shared_ptr<const Music::LocalPlaylist>& local) const;
    std::shared_ptr<MVUniversalPlaylist> makeRunningOperationPlaylist() const;
    // The local playlists a folder that could not be read may hold, with
    // that folder: not shown on the watch, or shown as the library knew them
    // in such a folder.
    std::map<std::string, Music::UnreadFolders::Folder> unreadIdentities(
        const MVAllPlaylistsInfo::PlaylistMap& map) const;
    bool isResolved(const std::shared_ptr<const Music::LocalPlaylist>& local,
                    const std::shared_ptr<const Music::RemotePlaylist>& remote) const;
    bool isUnreceived(const std::shared_ptr<const Music::LocalPlaylist>& local,
                      const std::shared_ptr<const Music::RemotePlaylist>& remote) const;
    bool isListed(const MVUniversalPlaylist& playlist) const;
    // The untick of the playlist is for the copy the reading shows: it noted
    // none, or that copy's folder.
    bool isUntickedCopy(const std::string& identity, const Music::RemotePlaylist& copy) const;
    // A reading of the watch shows the playlist gone: no copy, not even one
    // its master playlist does not name, no folder left unread that may hold
    // it, and no operation on it under way.
    bool isGoneFromWatch(const MVUniversalPlaylist& playlist, const MVAllPlaylistsInfo::Content& content) const;
    // The same for a playlist neither the computer nor the watch shows: no
    // copy named or unnamed, and no folder left unread that may hold it.
    bool isUnknownToWatch(const std::string& identity) const;
    // The removal of an unticked playlist that no reading shows on the
    // watch though a folder left unread may hold it; the one the view before
    // handed over for it, so that unchanged lists stay the same.
    std::shared_ptr<const Music::RemotePlaylist> removalInDoubt(const MVUniversalPlaylist& playlist) const;
    std::vector<std::string> listIdentities(const MVAllPlaylistsInfo::PlaylistMap& map,
                                            const MVAllPlaylistsInfo::Playlists& sorted) const;
    void classify(MVAllPlaylistsInfo::Content& content) const;
    std::shared_ptr<MVUniversalPlaylist> previousPlaylist(const std::string& identity) const;

    const Inputs inputs_;
    MVAllPlaylistsInfo::PlaylistMap previousPlaylists_;
    std::vector<std::string> previousListedIdentities_;
    // The removals in doubt the view before handed over, by identity.
    std::map<std::string, std::shared_ptr<const Music::RemotePlaylist>> previousRemovalsInDoubt_;
    std::shared_ptr<const MVAllPlaylistsInfo> result_;
};
