#include "music/context/MVAllPlaylistsLoaderOperation.h"

#include "music/context/MVAllPlaylistsTableOrder.h"
#include "music/library/LocalPlaylist.h"
#include "music/library/MergedPlaylist.h"
#include "music/library/PlaylistDescription.h"
#include "music/library/RemotePlaylist.h"
#include "webdav/Path.h"

#include <optional>
#include <unordered_set>
#include <vector>

namespace {

const int kSearchingPlaylists = 1;

template <class Map>
typename Map::mapped_type find(const Map* map, const std::string& identity) {
    if (!map)
        return nullptr;
    const auto found = map->find(identity);
    return found == map->end() ? nullptr : found->second;
}

}  // namespace

std::shared_ptr<MVAllPlaylistsLoaderOperation> MVAllPlaylistsLoaderOperation::create(
    Inputs inputs, const std::shared_ptr<const MVAllPlaylistsInfo>& previous) {
    return std::shared_ptr<MVAllPlaylistsLoaderOperation>(
        new MVAllPlaylistsLoaderOperation(std::move(inputs), previous));
}

MVAllPlaylistsLoaderOperation::MVAllPlaylistsLoaderOperation(Inputs inputs,
                                                             const std::shared_ptr<const MVAllPlaylistsInfo>& previous)
    : inputs_(std::move(inputs)) {
    if (previous) {
        previousPlaylists_ = previous->playlistMap();
        previousListedIdentities_ = previous->listedIdentities();
        for (const auto& removal : previous->syncLists().playlistsToDelete) {
            if (removal && removal->remotePath.empty())
                previousRemovalsInDoubt_.emplace(removal->description.identity.text, removal);
        }
    }
}

void MVAllPlaylistsLoaderOperation::main() {
    MVAllPlaylistsInfo::Content content;
    content.playlistMap = buildPlaylistMap();
    if (isCancelled())
        return;
    content.playlists.reserve(content.playlistMap.size());
    for (const auto& entry : content.playlistMap)
        content.playlists.push_back(entry.second);
    MVAllPlaylistsTableOrder::sort(content.playlists);
    if (isCancelled())
        return;
    content.listedIdentities = listIdentities(content.playlistMap, content.playlists);
    if (isCancelled())
        return;
    content.context = inputs_.context;
    content.unreadFolderOf = unreadIdentities(content.playlistMap);
    content.unreadFolders = inputs_.unreadFolders;
    classify(content);
    content.storageInfo = inputs_.storageInfo;
    content.currentOperation = inputs_.currentSyncOperation;
    if (inputs_.runningOperation)
        content.currentOperationIdentity = inputs_.runningOperation->identifier;
    result_ = std::make_shared<const MVAllPlaylistsInfo>(std::move(content));
}

MVAllPlaylistsInfo::PlaylistMap MVAllPlaylistsLoaderOperation::buildPlaylistMap() const {
    MVAllPlaylistsInfo::PlaylistMap map;
    // The running operation's playlist wins over the watch's copy, and the
    // watch's copies over the local playlists.
    if (const auto playlist = makeRunningOperationPlaylist())
        map.emplace(playlist->identity(), playlist);
    if (inputs_.watchPlaylists) {
        for (const auto& entry : *inputs_.watchPlaylists) {
            if (isCancelled())
                return {};
            if (map.count(entry.first) != 0)
                continue;
            if (const auto playlist = makePlaylist(entry.second, find(&inputs_.localPlaylists, entry.first)))
                map.emplace(playlist->identity(), playlist);
        }
    }
    for (const auto& entry : inputs_.localPlaylists) {
        if (isCancelled())
            return {};
        if (map.count(entry.first) != 0)
            continue;
        if (const auto playlist = makePlaylist(find(inputs_.watchPlaylists.get(), entry.first), entry.second))
            map.emplace(playlist->identity(), playlist);
    }
    return map;
}

std::shared_ptr<MVUniversalPlaylist> MVAllPlaylistsLoaderOperation::makePlaylist(
    const std::shared_ptr<const Music::RemotePlaylist>& remote,
    const std::shared_ptr<const Music::LocalPlaylist>& local) const {
    if (!local && !remote)
        return nullptr;
    const std::string identity = local ? local->description.identity.text : remote->description.identity.text;
    const bool resolved = isResolved(local, remote);
    const bool unreceived = isUnreceived(local, remote);
    // An unchanged playlist keeps its object, so that the table's rows keep
    // theirs from load to load.
    if (const auto previous = previousPlaylist(identity)) {
        const auto& merged = *previous->mergedPlaylist();
        if (!previous->syncOperation() && merged.local == local && merged.remote == remote &&
            merged.unreceived == unreceived && previous->creatorFlag() == resolved)
            return previous;
    }
    return MVUniversalPlaylist::create(resolved,
                                       unreceived ? Music::MergedPlaylist::createUnreceived(local)
                                                  : Music::MergedPlaylist::create(local, remote),
                                       nullptr);
}

bool MVAllPlaylistsLoaderOperation::isUnreceived(const std::shared_ptr<const Music::LocalPlaylist>& local,
                                                 const std::shared_ptr<const Music::RemotePlaylist>& remote) const {
    // The watch kept nothing of a playlist the last sync sent in vain. Its
    // upload is refused work only while the choice hands the same playlist
    // over again; the choice may have gone since the sync manager last heard.
    if (!local || remote)
        return false;
    const std::string& identity = local->description.identity.text;
    return find(&inputs_.uploadsLeftShort, identity) == local && inputs_.selected.count(identity) != 0;
}

std::map<std::string, Music::UnreadFolders::Folder> MVAllPlaylistsLoaderOperation::unreadIdentities(
    const MVAllPlaylistsInfo::PlaylistMap& map) const {
    std::map<std::string, Music::UnreadFolders::Folder> identities;
    if (!inputs_.unreadFolders)
        return identities;
    for (const auto& entry : map) {
        const auto& merged = *entry.second->mergedPlaylist();
        if (!merged.local)
            continue;
        // A copy shown in such a folder is what the library knew of it
        // before, which the reading could not confirm.
        const std::optional<Music::UnreadFolders::Folder> folder =
            merged.hasRemote() ? inputs_.unreadFolders->folderAt(WebDav::Path(merged.remote->remotePath).parent())
                               : inputs_.unreadFolders->folderFor(merged.local->description);
        if (folder)
            identities.emplace(entry.first, *folder);
    }
    return identities;
}

std::shared_ptr<MVUniversalPlaylist> MVAllPlaylistsLoaderOperation::makeRunningOperationPlaylist() const {
    if (!inputs_.runningOperation)
        return nullptr;
    const RunningOperation& operation = *inputs_.runningOperation;
    std::shared_ptr<const Music::LocalPlaylist> local = find(&inputs_.localPlaylists, operation.identifier);
    if (operation.playlist && !local)
        local = operation.playlist;
    const auto view = MVUniversalPlaylistSyncOperation::create(
        operation.playlist ? MVUniversalPlaylistSyncOperation::Upload : MVUniversalPlaylistSyncOperation::Delete,
        operation.pendingTrackKeys, operation.currentTrackKey);
    const auto merged = Music::MergedPlaylist::create(local, operation.remotePlaylist);
    if (!merged)
        return nullptr;
    return MVUniversalPlaylist::create(isResolved(merged->local, merged->remote), merged, view);
}

bool MVAllPlaylistsLoaderOperation::isResolved(const std::shared_ptr<const Music::LocalPlaylist>& local,
                                               const std::shared_ptr<const Music::RemotePlaylist>& remote) const {
    if (local)
        return true;
    if (!remote)
        return false;
    // A playlist from another computer has no local copy to wait for.
    if (remote->description.identity.sourceDevice != inputs_.machineId)
        return true;
    // The local copy may simply not have been found yet.
    if (!inputs_.scanCompleted)
        return false;
    if (inputs_.scanState == kSearchingPlaylists && inputs_.refreshPlaylists)
        return inputs_.refreshPlaylists->count(remote->description.identity.text) != 0;
    return true;
}

bool MVAllPlaylistsLoaderOperation::isListed(const MVUniversalPlaylist& playlist) const {
    const auto& merged = *playlist.mergedPlaylist();
    return merged.hasRemote() || (merged.local && inputs_.selected.count(playlist.identity()) != 0);
}

bool MVAllPlaylistsLoaderOperation::isUntickedCopy(const std::string& identity,
                                                   const Music::RemotePlaylist& copy) const {
    const auto noted = inputs_.untickedCopies.find(identity);
    return noted == inputs_.untickedCopies.end() || WebDav::Path(copy.remotePath).parent().str() == noted->second;
}

std::vector<std::string> MVAllPlaylistsLoaderOperation::listIdentities(
    const MVAllPlaylistsInfo::PlaylistMap& map, const MVAllPlaylistsInfo::Playlists& sorted) const {
    std::vector<std::string> listed;
    std::unordered_set<std::string> seen;
    // Playlists that stay listed keep their places; new ones follow in table
    // order.
    for (const std::string& identity : previousListedIdentities_) {
        const auto found = map.find(identity);
        if (found != map.end() && isListed(*found->second) && seen.insert(identity).second)
            listed.push_back(identity);
    }
    for (const auto& playlist : sorted) {
        if (isListed(*playlist) && seen.insert(playlist->identity()).second)
            listed.push_back(playlist->identity());
    }
    return listed;
}

void MVAllPlaylistsLoaderOperation::classify(MVAllPlaylistsInfo::Content& content) const {
    MVAllPlaylistsInfo::Playlists watchGroup;
    MVAllPlaylistsInfo::Playlists localOnlyGroup;
    for (const std::string& identity : content.listedIdentities) {
        const std::shared_ptr<MVUniversalPlaylist>& playlist = content.playlistMap.at(identity);
        const auto& merged = *playlist->mergedPlaylist();
        if (inputs_.deselected.count(identity) != 0) {
            if (!merged.remote || isUntickedCopy(identity, *merged.remote)) {
                if (merged.remote)
                    content.syncLists.playlistsToDelete.push_back(merged.remote);
                continue;
            }
            // Another computer put this copy there after the one the user
            // unticked, which a removal took off before any reading here
            // showed it gone: the untick is done with, and the copy is that
            // computer's new choice.
            content.playlistsToReset.push_back(playlist);
        }
        // The running upload's copy is what it has written so far, not what
        // the watch shows once the run ends: a playlist whose files are all
        // sent may still fall short (its master entry refused). Its choice
        // waits, and it is handed over as before. Otherwise a tick is carried
        // out once the reading shows the copy whole, whatever sent it: an
        // upload that fell short shows short, or not at all while the watch
        // does not name it whole (the all-tracks file refused), and one the
        // watch took whole all the same (its last answer lost) shows whole.
        // A copy the reading could not read shows no more than what the
        // library knew before: the choice waits for a reading of it.
        const bool running = inputs_.runningOperation && inputs_.runningOperation->identifier == identity;
        const bool unconfirmed = merged.hasRemote() && content.unreadFolderOf.count(identity) != 0;
        if (inputs_.selected.count(identity) != 0) {
            if (running) {
                if (merged.local && merged.local->complete)
                    content.syncLists.playlistsToUpload.push_back(merged.local);
            } else if (!merged.isSyncable() && !unconfirmed) {
                content.playlistsToReset.push_back(playlist);
            } else if (merged.local->complete) {
                content.syncLists.playlistsToUpload.push_back(merged.local);
            }
        }
        if (merged.remote) {
            if (merged.state == Music::MergedPlaylist::Modified) {
                const auto previous = previousPlaylist(identity);
                const bool changed = !previous || previous->mergedPlaylist()->local != merged.local;
                if (changed && merged.local && merged.local->complete)
                    content.playlistsToSelect.push_back(playlist);
            }
            watchGroup.push_back(playlist);
        } else if (merged.state == Music::MergedPlaylist::LocalOnly) {
            localOnlyGroup.push_back(playlist);
        }
    }
    content.storagePlaylists = std::move(watchGroup);
    content.storagePlaylists.insert(content.storagePlaylists.end(), localOnlyGroup.begin(), localOnlyGroup.end());
    // An untick is carried out once the watch no longer holds the playlist,
    // whatever took it off: the removal the untick asked for, one cut and
    // finished by a later reading, or a run that failed for another reason.
    // Such a playlist is not listed, having no copy on the watch.
    // Such a playlist this computer has no copy of (another computer's,
    // say) has no row either: its untick is done with all the same, and a
    // copy another computer puts there later is that computer's new choice.
    std::vector<std::shared_ptr<const Music::RemotePlaylist>> removalsInDoubt;
    for (const std::string& identity : inputs_.deselected) {
        const auto found = content.playlistMap.find(identity);
        if (found != content.playlistMap.end()) {
            const MVUniversalPlaylist& playlist = *found->second;
            if (isGoneFromWatch(playlist, content))
                content.playlistsToReset.push_back(found->second);
            else if (!playlist.mergedPlaylist()->hasRemote() && !playlist.syncOperation() &&
                     content.unreadFolderOf.count(identity) != 0)
                removalsInDoubt.push_back(removalInDoubt(playlist));
        } else if (isUnknownToWatch(identity)) {
            content.identitiesToReset.push_back(identity);
        }
    }
    // The untick of a playlist a folder left unread may hold waits for a
    // reading that shows the copy, and starts no run of its own. A run that
    // starts for other work reads the watch first, and may read that
    // folder: handed the removal (a copy with no path, as no reading showed
    // one), it takes off the copy its reading finds, rather than end as a
    // success with the unticked playlist still there.
    MVAllPlaylistsInfo::SyncLists& lists = content.syncLists;
    if (!lists.playlistsToDelete.empty() || !lists.playlistsToUpload.empty())
        lists.playlistsToDelete.insert(lists.playlistsToDelete.end(), removalsInDoubt.begin(), removalsInDoubt.end());
}

std::shared_ptr<const Music::RemotePlaylist> MVAllPlaylistsLoaderOperation::removalInDoubt(
    const MVUniversalPlaylist& playlist) const {
    const auto previous = previousRemovalsInDoubt_.find(playlist.identity());
    if (previous != previousRemovalsInDoubt_.end())
        return previous->second;
    return Music::RemotePlaylist::Builder(playlist.mergedPlaylist()->local).build();
}

bool MVAllPlaylistsLoaderOperation::isGoneFromWatch(const MVUniversalPlaylist& playlist,
                                                    const MVAllPlaylistsInfo::Content& content) const {
    const std::string identity = playlist.identity();
    return inputs_.watchPlaylists && !playlist.mergedPlaylist()->hasRemote() && !playlist.syncOperation() &&
           inputs_.unnamedWatchPlaylists.count(identity) == 0 && content.unreadFolderOf.count(identity) == 0;
}

bool MVAllPlaylistsLoaderOperation::isUnknownToWatch(const std::string& identity) const {
    if (!inputs_.watchPlaylists || inputs_.watchPlaylists->count(identity) != 0 ||
        inputs_.unnamedWatchPlaylists.count(identity) != 0)
        return false;
    if (!inputs_.unreadFolders)
        return true;
    Music::PlaylistDescription description;
    description.identity.text = identity;
    return !inputs_.unreadFolders->mayHold(description);
}

std::shared_ptr<MVUniversalPlaylist> MVAllPlaylistsLoaderOperation::previousPlaylist(
    const std::string& identity) const {
    const auto found = previousPlaylists_.find(identity);
    return found == previousPlaylists_.end() ? nullptr : found->second;
}
