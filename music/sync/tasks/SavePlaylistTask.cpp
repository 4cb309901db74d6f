#include "music/sync/tasks/SavePlaylistTask.h"

#include "music/library/MergedPlaylist.h"
#include "music/library/RemotePlaylist.h"
#include "music/sync/tasks/TransferredPlaylist.h"
#include "music/sync/tasks/UploadAudioDataTask.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/watchlibrary/UploadRecord.h"
#include "music/sync/watchlibrary/WatchLayout.h"
#include "toolkit/LogRoute.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Music {

namespace {

// The playlist's files in its folder as uploads the watch took whole, each
// with every entry it is the track of.
std::vector<UploadRecord::Upload> heldUploads(const RemotePlaylist& playlist) {
    const WebDav::Path folder = WebDav::Path(playlist.remotePath).parent();
    std::vector<UploadRecord::Upload> uploads;
    std::map<std::string, size_t> byPath;
    for (const RemotePlaylist::ItemPtr& item : playlist.items) {
        const RemoteTrackPtr& track = item->track;
        if (!track || track->state != RemoteTrack::Present || WebDav::Path(track->path).parent() != folder)
            continue;
        const auto [at, first] = byPath.emplace(track->path, uploads.size());
        if (first) {
            UploadRecord::Upload upload;
            upload.path = track->path;
            upload.size = track->size;
            upload.key = track->key();
            upload.metadata = track->metadata;
            upload.playlistName = playlist.description.name;
            upload.identity = playlist.description.identity;
            uploads.push_back(std::move(upload));
        }
        uploads[at->second].sourcePaths.push_back(item->id.key);
    }
    return uploads;
}

}  // namespace

SyncPlaylistTask::Helper::SavePlaylistTask::SavePlaylistTask(std::weak_ptr<Data> data)
    : BaseSyncTask<void>(0), data_(std::move(data)) {}

SyncPlaylistTask::Helper::SavePlaylistTask::TaskResult SyncPlaylistTask::Helper::SavePlaylistTask::work(
    const MV::ProgressCallback& progress) {
    const std::shared_ptr<Data> data = data_.lock();
    if (!data)
        return TaskResult::fromError(static_cast<int>(WebDav::Error::GeneralFailure));
    return work(*data, progress);
}

void SyncPlaylistTask::Helper::SavePlaylistTask::applyToCache(Data& data) {
    if (const std::shared_ptr<const RemotePlaylist> playlist = buildRemotePlaylist(data))
        data.cache->setPlaylist(playlist);
    else
        data.cache->removePlaylist(data.path);
}

void SyncPlaylistTask::Helper::SavePlaylistTask::refreshRemotePlaylist(Data& data) {
    data.remotePlaylist = data.cache->playlistWithIdentity(data.playlist->identity());
    data.transferredVersion.reset();
}

bool SyncPlaylistTask::Helper::SavePlaylistTask::keptUnread(Data& data) {
    const std::vector<WebDav::Path> unread = data.cache->unreadFolders();
    return std::find(unread.begin(), unread.end(), WebDav::Path(data.path).parent()) != unread.end();
}

SyncPlaylistTask::Helper::SavePlaylistTask::TaskResult SyncPlaylistTask::Helper::SavePlaylistTask::save(
    Data& data, const MV::ProgressCallback& progress) {
    WebDav::Client client(data.sender, cancellationFor(progress));
    return fromWebDav(data.cache->flush(client));
}

std::shared_ptr<SyncPlaylistTask::Helper::SaveDesiredPlaylistTask>
SyncPlaylistTask::Helper::SaveDesiredPlaylistTask::create(const std::shared_ptr<Data>& data) {
    return std::shared_ptr<SaveDesiredPlaylistTask>(new SaveDesiredPlaylistTask(data));
}

SyncPlaylistTask::Helper::SaveDesiredPlaylistTask::TaskResult
SyncPlaylistTask::Helper::SaveDesiredPlaylistTask::work(Data& data, const MV::ProgressCallback& progress) {
    applyToCache(data);
    return save(data, progress);
}

std::shared_ptr<SyncPlaylistTask::Helper::SaveIntermediatePlaylistTask>
SyncPlaylistTask::Helper::SaveIntermediatePlaylistTask::create(const std::shared_ptr<Data>& data) {
    return std::shared_ptr<SaveIntermediatePlaylistTask>(new SaveIntermediatePlaylistTask(data));
}

SyncPlaylistTask::Helper::SaveIntermediatePlaylistTask::TaskResult
SyncPlaylistTask::Helper::SaveIntermediatePlaylistTask::work(Data& data, const MV::ProgressCallback&) {
    applyToCache(data);
    refreshRemotePlaylist(data);
    return TaskResult();
}

SyncPlaylistTask::Helper::SaveTransferredPlaylistTask::SaveTransferredPlaylistTask(
    std::weak_ptr<Data> data, std::shared_ptr<UploadAudioDataTask> upload, std::shared_ptr<const MergedTrack> track)
    : SavePlaylistTask(std::move(data)), upload_(std::move(upload)), track_(std::move(track)) {}

std::shared_ptr<SyncPlaylistTask::Helper::SaveTransferredPlaylistTask>
SyncPlaylistTask::Helper::SaveTransferredPlaylistTask::create(const std::shared_ptr<Data>& data,
                                                              std::shared_ptr<UploadAudioDataTask> upload,
                                                              std::shared_ptr<const MergedTrack> track) {
    return std::shared_ptr<SaveTransferredPlaylistTask>(
        new SaveTransferredPlaylistTask(data, std::move(upload), std::move(track)));
}

SyncPlaylistTask::Helper::SaveTransferredPlaylistTask::TaskResult
SyncPlaylistTask::Helper::SaveTransferredPlaylistTask::work(Data& data, const MV::ProgressCallback& progress) {
    // Noted before anything else is sent: the watch may be gone by the next
    // write of the library, and the file is whole on it all the same.
    if (upload_ && track_ && upload_->state() == MV::Task::State::Succeeded) {
        UploadRecord::Upload sent = recordedUpload(data, *track_, *upload_);
        sent.size = static_cast<int64_t>(upload_->value());
        data.cache->recordUpload(sent);
    }
    if (updateTransferredPlaylist(data)) {
        // The plan took its file from the cache's first copy of its identity,
        // or made one where the cache had none, and nothing else changes the
        // cache while it runs: the cache's copy of the identity is the
        // transferred playlist, and it is made only when read.
        data.cache->setPlaylist(data.transferred);
        data.remotePlaylist.reset();
        data.transferredVersion = data.transferred->version();
    } else {
        data.cache->removePlaylist(data.path);
        refreshRemotePlaylist(data);
    }
    const auto now = data.clock->wallNow();
    // A clock set back counts as due, so that it cannot hold the writes off.
    if (data.lastRewrite && now >= *data.lastRewrite && now - *data.lastRewrite < rewriteInterval)
        return TaskResult();
    data.lastRewrite = now;
    return save(data, progress);
}

std::shared_ptr<SyncPlaylistTask::Helper::ForgetUploadsTask> SyncPlaylistTask::Helper::ForgetUploadsTask::create(
    const std::shared_ptr<Data>& data) {
    return std::shared_ptr<ForgetUploadsTask>(new ForgetUploadsTask(data));
}

SyncPlaylistTask::Helper::ForgetUploadsTask::TaskResult SyncPlaylistTask::Helper::ForgetUploadsTask::work(
    Data& data, const MV::ProgressCallback&) {
    const WebDav::Path folder = WebDav::Path(data.path).parent();
    if (data.cache->forgetUploads(folder))
        return TaskResult();
    // Deleted now, the playlist could come back from the record at the next
    // start, after a lost watch left its files without their playlist file;
    // kept, it goes at the next sync. Error 1 is a failure of this computer,
    // not a lost watch: the run goes on with the other playlists, and the
    // screens keep the choice without reconnecting.
    logErrorFormat("[ForgetUploadsTask] the record still holds the uploads into %s: its playlist stays on the watch "
                   "until the next sync",
                   folder.str().c_str());
    return TaskResult::fromError(static_cast<int>(WebDav::Error::GeneralFailure));
}

std::shared_ptr<SyncPlaylistTask::Helper::SaveFinalPlaylistTask>
SyncPlaylistTask::Helper::SaveFinalPlaylistTask::create(const std::shared_ptr<Data>& data) {
    return std::shared_ptr<SaveFinalPlaylistTask>(new SaveFinalPlaylistTask(data));
}

SyncPlaylistTask::Helper::SaveFinalPlaylistTask::TaskResult
SyncPlaylistTask::Helper::SaveFinalPlaylistTask::work(Data& data, const MV::ProgressCallback& progress) {
    applyToCache(data);
    refreshRemotePlaylist(data);
    const TaskResult saved = save(data, progress);
    if (data.playlist->local) {
        if (saved.hasError() || !keptUnread(data))
            return saved;
        // The library keeps a playlist file it could not read as it is: the
        // watch does not hold what the sync meant to write, and taken for
        // done, the choice would be dropped.
        logWarningFormat("[SavePlaylistTask] %s is not written: its folder could not be read", data.path.c_str());
        return TaskResult::fromError(static_cast<int>(WebDav::Error::HttpFailure));
    }
    const std::shared_ptr<const RemotePlaylist> held = data.cache->loadedPlaylistWithIdentity(data.playlist->identity());
    if (held && (!saved.hasError() || !WatchLayout::endsLibraryWork(WebDav::Error(saved.error())))) {
        // The watch answered, and the library still holds the playlist: a
        // removal it refused or left in doubt. The files it still holds are
        // noted as the playlist's: a reading that finds its playlist file
        // gone would take them for files no playlist lists and delete them,
        // and a tick again would send them anew. A removal after takes them
        // as it would have. Of a watch lost meanwhile nothing is noted: the
        // removal may have got further than the library knows, and the
        // record must not bring back a playlist taken off.
        for (const UploadRecord::Upload& upload : heldUploads(*held))
            data.cache->recordUpload(upload, false);
    }
    if (saved.hasError() || !held)
        return saved;
    // The library keeps a playlist whose folder it could not read as it is:
    // taken for removed, the untick would be dropped while the watch still
    // holds the playlist.
    logWarningFormat("[SavePlaylistTask] %s stays on the watch: its folder could not be read",
                     WebDav::Path(data.path).parent().str().c_str());
    return TaskResult::fromError(static_cast<int>(WebDav::Error::HttpFailure));
}

}  // namespace Music
