#include "music/sync/watchlibrary/PersonalMusicCache.h"

#include "music/library/RemoteFiles.h"
#include "music/sync/watchlibrary/AllTracksPlaylistUpdater.h"
#include "music/sync/watchlibrary/MasterPlaylistUpdater.h"
#include "music/sync/watchlibrary/RemotePlaylistUpdater.h"
#include "music/sync/watchlibrary/WatchLayout.h"
#include "toolkit/LogRoute.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace Music {

struct PersonalMusicCache::InternalData {
    std::shared_ptr<MasterPlaylistUpdater> masterPlaylistUpdater = MasterPlaylistUpdater::create();
    std::shared_ptr<AllTracksPlaylistUpdater> allTracksPlaylistUpdater = AllTracksPlaylistUpdater::create();
    // By playlist file path, in byte order.
    std::map<std::string, std::shared_ptr<RemotePlaylistUpdater>> updaters;
    bool loaded = false;
    // Playlist files whose last reading failed. While there are any, the
    // all-tracks playlist is not written: it would lose their tracks.
    std::set<std::string> unreadable;
    // Playlist files whose master entry holds its place and name but waits
    // for the identifier of the desired document: a sync sets the desired
    // playlist after every track, and its document is made only when the
    // master playlist is written or the loaded copy is about to change.
    std::set<std::string> unresolved;
    std::shared_ptr<UploadRecord> record;
};

std::shared_ptr<PersonalMusicCache> PersonalMusicCache::create() {
    return std::shared_ptr<PersonalMusicCache>(new PersonalMusicCache());
}

PersonalMusicCache::InternalData& PersonalMusicCache::data() {
    if (!data_)
        data_ = std::make_shared<InternalData>();
    return *data_;
}

void PersonalMusicCache::setUploadRecord(std::shared_ptr<UploadRecord> record) {
    data().record = std::move(record);
}

void PersonalMusicCache::recordUpload(const UploadRecord::Upload& upload) {
    if (data().record)
        data().record->append(upload);
}

bool PersonalMusicCache::forgetUploads(const WebDav::Path& folder) {
    if (!data().record)
        return true;
    return data().record->retain(
        [&folder](const UploadRecord::Upload& upload) { return WebDav::Path(upload.path).parent() != folder; });
}

bool PersonalMusicCache::isLoaded() {
    return data().loaded;
}

PersonalMusicCache::PlaylistMap PersonalMusicCache::playlists(bool desired) {
    PlaylistMap result;
    for (const auto& held : data().updaters) {
        const std::shared_ptr<const RemotePlaylist>& playlist =
            desired ? held.second->desired() : held.second->loaded();
        if (playlist)
            result[playlist->description.identity.text] = playlist;
    }
    return result;
}

PersonalMusicCache::PlaylistMap PersonalMusicCache::loadedPlaylists() {
    return playlists(false);
}

PersonalMusicCache::PlaylistMap PersonalMusicCache::desiredPlaylists() {
    return playlists(true);
}

std::shared_ptr<const RemotePlaylist> PersonalMusicCache::playlistWithIdentity(const std::string& identity) {
    for (const auto& held : data().updaters) {
        if (held.second->desires(identity))
            return held.second->desired();
    }
    return nullptr;
}

std::shared_ptr<RemotePlaylistUpdater> PersonalMusicCache::updaterFor(const WebDav::Path& path) {
    if (!WatchLayout::isPlaylistFile(path))
        return nullptr;
    std::shared_ptr<RemotePlaylistUpdater>& updater = data().updaters[path.str()];
    if (!updater)
        updater = RemotePlaylistUpdater::create(path);
    return updater;
}

void PersonalMusicCache::setPlaylist(const std::shared_ptr<const RemotePlaylist>& playlist) {
    if (!playlist)
        return;
    const std::shared_ptr<RemotePlaylistUpdater> updater = updaterFor(playlist->remotePath);
    if (updater && updater->setDesired(playlist))
        placeInMaster(*updater);
}

void PersonalMusicCache::setPlaylist(const std::shared_ptr<RemotePlaylistUpdater::Source>& source) {
    if (!source)
        return;
    const std::shared_ptr<RemotePlaylistUpdater> updater = updaterFor(source->remotePath());
    if (updater && updater->setDesired(source))
        placeInMaster(*updater);
}

void PersonalMusicCache::placeInMaster(const RemotePlaylistUpdater& updater) {
    data().masterPlaylistUpdater->addOrUpdate(updater.masterEntryPlace());
    data().unresolved.insert(updater.path().str());
}

void PersonalMusicCache::removePlaylist(const WebDav::Path& path) {
    if (const std::shared_ptr<RemotePlaylistUpdater> updater = updaterFor(path))
        updater->setDesired(nullptr);
    data().unresolved.erase(path.str());
    data().masterPlaylistUpdater->remove(path.str());
}

void PersonalMusicCache::resolveMasterEntry(const std::string& path) {
    InternalData& held = data();
    if (!held.unresolved.erase(path))
        return;
    const auto found = held.updaters.find(path);
    if (found != held.updaters.end())
        held.masterPlaylistUpdater->addOrUpdate(found->second->masterEntry());
}

void PersonalMusicCache::resolveMasterEntries() {
    while (!data().unresolved.empty()) {
        const std::string path = *data().unresolved.begin();
        resolveMasterEntry(path);
    }
}

WebDav::Result<> PersonalMusicCache::refreshPlaylist(WebDav::Client& client, const WebDav::Path& path) {
    const std::shared_ptr<RemotePlaylistUpdater> updater = updaterFor(path);
    if (!updater) {
        removePlaylist(path);
        return WebDav::Result<>();
    }
    resolveMasterEntry(path.str());
    const WebDav::Result<> refreshed = updater->refresh(client, recordedUploadsFor(path));
    if (refreshed.hasError()) {
        // A file that could not be read keeps its master entry: the playlist
        // may well be there.
        data().unreadable.insert(path.str());
        return WatchLayout::communicationFilter(refreshed);
    }
    data().unreadable.erase(path.str());
    if (updater->loaded())
        setPlaylist(updater->loaded());
    else
        removePlaylist(path);
    return WebDav::Result<>();
}

WebDav::Result<> PersonalMusicCache::update(WebDav::Client& client) {
    InternalData& held = data();
    resolveMasterEntries();
    const WebDav::Path root(RemoteFiles::musicRootPath());
    const auto listed = client.listFolder(root, false);
    if (listed.hasError()) {
        // Only a watch without the music root holds no library; any other
        // failure must not pass for an empty watch, whose playlists the next
        // sync would upload again beside the ones already there.
        if (listed.error() != WebDav::Error::NotFound)
            return WebDav::Result<>::fromError(listed.error());
        held.loaded = true;
        return WebDav::Result<>();
    }
    const std::shared_ptr<WebDav::FolderContent> listing = listed.value();

    const WebDav::Result<> master = held.masterPlaylistUpdater->load(client);
    if (master.hasError())
        return master;

    std::vector<std::string> entryPaths;
    if (const auto& loaded = held.masterPlaylistUpdater->loaded()) {
        for (const MasterPlaylist::Entry& entry : loaded->entries) {
            if (!entry.isNone())
                entryPaths.push_back(entry.path);
        }
    }
    const std::set<std::string> named(entryPaths.begin(), entryPaths.end());
    for (auto it = held.updaters.begin(); it != held.updaters.end();)
        it = named.count(it->first) ? std::next(it) : held.updaters.erase(it);
    held.unreadable.clear();

    std::set<WebDav::Path> seen;
    for (const std::string& path : entryPaths) {
        const WebDav::Result<> refreshed = WatchLayout::communicationFilter(refreshPlaylist(client, path));
        if (refreshed.hasError())
            return refreshed;
        if (WatchLayout::isPlaylistFile(path))
            seen.insert(WebDav::Path(path).parent());
    }

    for (const std::shared_ptr<WebDav::ObjectInfo>& child : listing->children) {
        if (!child || !WatchLayout::isListedChild(*listing, *child))
            continue;
        WebDav::Result<> step;
        if (child->isCollection) {
            if (!seen.insert(child->path).second)
                continue;
            step = refreshPlaylist(client, RemoteFiles::joinPath(child->path, RemoteFiles::playlistFileName()));
        } else {
            const std::string name = child->path.fileName();
            if (name == RemoteFiles::masterPlaylistFileName() || name == RemoteFiles::playlistFileName())
                continue;
            if (seen.count(child->path)) {
                // The listings contradict each other: a playlist was read from
                // this folder. A delete of its path would take the playlist's
                // files with it; the next reading may agree.
                logWarningFormat("[PersonalMusicCache] update: %s is listed as a file but holds a playlist, kept",
                                 child->path.str().c_str());
                continue;
            }
            step = client.deleteResource(child->path);
        }
        const WebDav::Result<> passed = WatchLayout::communicationFilter(step);
        if (passed.hasError())
            return passed;
    }

    const WebDav::Result<> flushed = WatchLayout::communicationFilter(flush(client));
    if (flushed.hasError())
        return flushed;
    forgetSettledUploads();
    held.loaded = true;
    return WebDav::Result<>();
}

std::vector<UploadRecord::Upload> PersonalMusicCache::recordedUploadsFor(const WebDav::Path& path) {
    InternalData& held = data();
    if (!held.record)
        return {};
    std::vector<UploadRecord::Upload> recorded = held.record->uploadsIn(path.parent());
    if (recorded.empty())
        return recorded;
    // A playlist the library holds in another file was sent again there:
    // these files are left over, and listing them would make it twice.
    std::set<std::string> elsewhere;
    for (const auto& entry : held.updaters) {
        if (entry.first != path.str() && entry.second->loaded())
            elsewhere.insert(entry.second->loaded()->description.identity.text);
    }
    recorded.erase(std::remove_if(recorded.begin(), recorded.end(),
                                  [&elsewhere](const UploadRecord::Upload& upload) {
                                      return elsewhere.count(upload.identity.text) != 0;
                                  }),
                   recorded.end());
    return recorded;
}

void PersonalMusicCache::forgetSettledUploads() {
    InternalData& held = data();
    if (!held.record)
        return;
    // Only the files of playlists that could not be read are still to be
    // settled; every other folder was read whole, and what it did not list
    // is gone.
    std::set<WebDav::Path> unread;
    for (const std::string& path : held.unreadable)
        unread.insert(WebDav::Path(path).parent());
    // A record that cannot be rewritten keeps them, as its file does, and
    // the library stays loaded: they name files of folders that each reading
    // settles again, and this computer's file must not stop the sync.
    if (!held.record->retain(
            [&](const UploadRecord::Upload& upload) { return unread.count(WebDav::Path(upload.path).parent()) != 0; }))
        logWarningFormat("[PersonalMusicCache] update: the record keeps the uploads of the folders read whole");
}

WebDav::Result<> PersonalMusicCache::flush(WebDav::Client& client) {
    InternalData& held = data();
    resolveMasterEntries();
    const WebDav::Result<> master = WatchLayout::communicationFilter(held.masterPlaylistUpdater->save(client));
    if (master.hasError())
        return master;
    if (held.unreadable.empty()) {
        const WebDav::Result<> allTracks =
            WatchLayout::communicationFilter(held.allTracksPlaylistUpdater->save(client, desiredPlaylists()));
        if (allTracks.hasError())
            return allTracks;
    }

    WebDav::Result<> failedWrite;
    for (const auto& entry : held.updaters) {
        RemotePlaylistUpdater& updater = *entry.second;
        const bool writes =
            updater.state() == RemotePlaylistUpdater::Create || updater.state() == RemotePlaylistUpdater::Update;
        const WebDav::Result<bool> saved = updater.save(client);
        if (!saved.hasError())
            continue;
        if (WatchLayout::endsLibraryWork(saved.error()))
            return WebDav::Result<>::fromError(saved.error());
        // A playlist file that was not written must not pass for synced.
        if (writes && !failedWrite.hasError())
            failedWrite = WebDav::Result<>::fromError(saved.error());
    }
    return failedWrite;
}

}  // namespace Music
