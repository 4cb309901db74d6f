#include "music/sync/tasks/SyncPlaylistTask.h"

#include "music/library/MergedPlaylist.h"
#include "music/library/RemoteFiles.h"
#include "music/sync/tasks/CreateFolderTask.h"
#include "music/sync/tasks/DeleteTask.h"
#include "music/sync/tasks/ErrorTask.h"
#include "music/sync/tasks/FileTasksManager.h"
#include "music/sync/tasks/SavePlaylistTask.h"
#include "music/sync/tasks/SyncTrackTask.h"
#include "music/sync/tasks/TransferredPlaylist.h"
#include "music/sync/tasks/UploadAudioDataTask.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/watchlibrary/UploadRecord.h"
#include "music/sync/watchlibrary/WatchLayout.h"
#include "toolkit/LogRoute.h"
#include "toolkit/SystemClock.h"

#include <cstdint>
#include <map>
#include <set>
#include <utility>

namespace Music {

namespace {

using Entry = MV::CompoundTask::Entry;

bool hasFileOnWatch(const RemoteTrackPtr& track) {
    return track && track->state == RemoteTrack::Present;
}

bool isUsable(const LocalTrackPtr& track) {
    return track && !track->isInvalid();
}

// Whether the plan keeps a playlist file on the watch.
bool listsOnWatch(const SyncPlaylistTask::Data& data) {
    const MergedPlaylist& playlist = *data.playlist;
    return !WebDav::Path(data.path).isEmptyOrRoot() && playlist.state != MergedPlaylist::RemoteOnly && playlist.local;
}

// The local items that have a merged track, with their tasks.
std::vector<TransferredPlaylist::Entry> transferEntries(const SyncPlaylistTask::Data& data) {
    const MergedPlaylist& playlist = *data.playlist;
    std::map<std::string, std::shared_ptr<MergedTrack>> byItemId;
    for (const std::shared_ptr<MergedTrack>& track : playlist.tracks())
        byItemId.emplace(track->id.text, track);

    std::vector<TransferredPlaylist::Entry> entries;
    for (const LocalPlaylist::ItemPtr& item : playlist.local->items) {
        const auto found = byItemId.find(item->id.text);
        if (found == byItemId.end())
            continue;
        entries.push_back({item, found->second, data.files->findUploadTask(item->track),
                           data.files->findDeleteTask(found->second->remote)});
    }
    return entries;
}

void recordWhenAnswerLost(const std::shared_ptr<SyncPlaylistTask::Data>& data, UploadAudioDataTask& upload,
                          const UploadRecord::Upload& recorded) {
    // The record is what lets the next reading of the library list a file
    // the watch took whole; without it the file, and with the playlist's
    // first file the whole playlist, would be sent again.
    upload.whenAnswerLost([weak = std::weak_ptr<SyncPlaylistTask::Data>(data), recorded](uint64_t bytes) {
        const std::shared_ptr<SyncPlaylistTask::Data> held = weak.lock();
        if (!held)
            return;
        UploadRecord::Upload sent = recorded;
        sent.size = static_cast<int64_t>(bytes);
        logInfoFormat("[SyncPlaylistTask] %s went out whole but its answer was lost", sent.path.c_str());
        held->cache->recordUpload(sent);
    });
}

}  // namespace

SyncPlaylistTask::SyncPlaylistTask(std::shared_ptr<Data> data, std::shared_ptr<InnerTask> inner)
    : CompoundSyncTask(std::move(inner)), data_(std::move(data)) {}

std::string SyncPlaylistTask::audioFileName(const std::string& key) {
    return key + "." + RemoteFiles::audioFileExtension();
}

const std::shared_ptr<const MergedPlaylist>& SyncPlaylistTask::playlist() const {
    return data_->playlist;
}

const std::vector<std::shared_ptr<SyncTrackTask>>& SyncPlaylistTask::trackTasks() const {
    return data_->trackTasks;
}

std::shared_ptr<const RemotePlaylist> SyncPlaylistTask::remotePlaylist() const {
    return remotePlaylistReader()();
}

std::function<std::shared_ptr<const RemotePlaylist>()> SyncPlaylistTask::remotePlaylistReader() const {
    if (data_->transferredVersion) {
        const std::shared_ptr<TransferredPlaylist> transferred = data_->transferred;
        const uint64_t version = *data_->transferredVersion;
        return [transferred, version]() { return transferred->playlistAt(version); };
    }
    const std::shared_ptr<const RemotePlaylist> playlist = data_->remotePlaylist;
    return [playlist]() { return playlist; };
}

std::optional<int> SyncPlaylistTask::transferError() const {
    for (const std::shared_ptr<SyncTrackTask>& trackTask : data_->trackTasks) {
        const std::shared_ptr<UploadAudioDataTask> upload = data_->files->findUploadTask(trackTask->track()->local);
        if (upload && upload->state() == MV::Task::State::Failed)
            return upload->error().value_or(static_cast<int>(WebDav::Error::GeneralFailure));
    }
    return std::nullopt;
}

std::shared_ptr<SyncPlaylistTask> SyncPlaylistTask::build(const std::shared_ptr<const MergedPlaylist>& playlist,
                                                          const std::shared_ptr<PersonalMusicCache>& cache,
                                                          const std::shared_ptr<WebDav::RequestsSender>& sender,
                                                          std::shared_ptr<MV::Clock> clock) {
    if (!playlist || !cache || !sender)
        return nullptr;
    auto data = std::make_shared<Data>();
    data->cache = cache;
    data->sender = sender;
    data->clock = clock ? std::move(clock) : MV::SystemClock::instance();
    data->playlist = playlist;
    data->remotePlaylist = playlist->remote;
    data->files = std::make_shared<FileTasksManager>(sender);
    if (playlist->remote)
        data->path = playlist->remote->remotePath;

    std::vector<Entry> entries;
    if (playlist->local)
        planUpload(data, entries);
    else
        planDelete(data, entries);
    entries.push_back({Helper::SaveFinalPlaylistTask::create(data), true});
    return std::shared_ptr<SyncPlaylistTask>(new SyncPlaylistTask(data, InnerTask::create(entries)));
}

void SyncPlaylistTask::planUpload(const std::shared_ptr<Data>& data, std::vector<Entry>& entries) {
    WebDav::Path path(data->path);
    if (path.isEmptyOrRoot()) {
        const WebDav::Path folder = RemoteFiles::joinPath(RemoteFiles::musicRootPath(), RemoteFiles::newUniqueName());
        path = RemoteFiles::joinPath(folder, RemoteFiles::playlistFileName());
    }
    if (path.isEmptyOrRoot()) {
        entries.push_back({ErrorTask::create(static_cast<int>(WebDav::Error::GeneralFailure)), true});
        return;
    }
    data->path = path.str();
    entries.push_back({CreateFolderTask::create(data->sender, path.parent()), true});
    entries.push_back({Helper::SaveDesiredPlaylistTask::create(data), true});
    entries.push_back({Helper::SaveIntermediatePlaylistTask::create(data), true});
    planTracks(data, entries);
}

void SyncPlaylistTask::planTracks(const std::shared_ptr<Data>& data, std::vector<Entry>& entries) {
    const MergedPlaylist& playlist = *data->playlist;
    const WebDav::Path folder = WebDav::Path(data->path).parent();

    // What the watch holds now: every audio file, and the files of each key.
    std::set<std::string> watchPaths;
    std::map<std::string, std::set<std::string>> watchPathsByKey;
    if (playlist.remote) {
        for (const RemoteTrackPtr& track : playlist.remote->tracks) {
            if (!hasFileOnWatch(track))
                continue;
            watchPaths.insert(track->path);
            watchPathsByKey[track->key()].insert(track->path);
        }
    }

    // What it is to hold: each key under its own name in the playlist's
    // folder, and the files of the entries that stay.
    std::set<std::string> desiredPaths;
    std::map<std::string, std::string> desiredPathByKey;
    // The entries that each audio file is the track of.
    std::map<std::string, std::vector<std::string>> entriesByKey;
    for (const std::shared_ptr<MergedTrack>& track : playlist.tracks()) {
        if (!isUsable(track->local))
            continue;
        const std::string desired = RemoteFiles::joinPath(folder, audioFileName(track->local->key())).str();
        desiredPaths.insert(desired);
        desiredPathByKey[track->local->key()] = desired;
        entriesByKey[track->local->key()].push_back(track->id.key);
        if (hasFileOnWatch(track->remote))
            desiredPaths.insert(track->remote->path);
    }

    for (const std::shared_ptr<MergedTrack>& track : playlist.tracks()) {
        if (track->state == MergedTrack::InSync || track->state == MergedTrack::NotTransferable)
            continue;
        std::vector<Entry> steps;
        const auto add = [&steps](std::shared_ptr<MV::Task> task) {
            if (task)
                steps.push_back({std::move(task), false});
        };
        std::shared_ptr<UploadAudioDataTask> upload;
        if (track->remote && !desiredPaths.count(track->remote->path))
            add(data->files->deleteTask(track->remote));
        if (isUsable(track->local)) {
            const auto desired = desiredPathByKey.find(track->local->key());
            if (desired != desiredPathByKey.end()) {
                for (const std::string& held : watchPathsByKey[track->local->key()]) {
                    if (held != desired->second)
                        add(data->files->deleteTask(track->remote));
                }
                if (!watchPaths.count(desired->second)) {
                    upload = data->files->uploadTask(track->local, desired->second);
                    add(upload);
                }
            }
        }
        if (!steps.empty()) {
            UploadRecord::Upload recorded;
            if (upload) {
                recorded.path = upload->path().str();
                recorded.key = upload->contentKey();
                recorded.metadata = track->local->metadata;
                recorded.sourcePaths = entriesByKey[track->local->key()];
                recorded.playlistName = playlist.local->description.name;
                recorded.identity = playlist.local->description.identity;
                recordWhenAnswerLost(data, *upload, recorded);
            }
            steps.push_back({Helper::SaveTransferredPlaylistTask::create(data, upload, std::move(recorded)), false});
        }
        std::shared_ptr<SyncTrackTask> trackTask = SyncTrackTask::create(track, steps);
        data->trackTasks.push_back(trackTask);
        entries.push_back({trackTask, false});
    }
}

void SyncPlaylistTask::planDelete(const std::shared_ptr<Data>& data, std::vector<Entry>& entries) {
    const WebDav::Path path(data->path);
    // The path came from the watch: only a playlist file of the music root
    // leads to a recursive delete of its folder.
    if (data->playlist->state != MergedPlaylist::RemoteOnly || !WatchLayout::isPlaylistFile(path))
        return;
    // A watch lost between the deletes leaves whole files in a folder without
    // a playlist file, which the record would list again.
    entries.push_back({Helper::ForgetUploadsTask::create(data), true});
    entries.push_back({DeleteTask::create(data->sender, path, false), true});
    entries.push_back({DeleteTask::create(data->sender, path.parent(), true), false});
}

std::shared_ptr<const RemotePlaylist> SyncPlaylistTask::buildRemotePlaylist(const Data& data) {
    if (!listsOnWatch(data))
        return nullptr;
    const MergedPlaylist& playlist = *data.playlist;
    RemotePlaylist::Builder builder(std::static_pointer_cast<const Playlist>(playlist.local));
    builder.setRemotePath(data.path);
    builder.clearContent();
    for (const TransferredPlaylist::Entry& entry : transferEntries(data)) {
        const RemoteTrackPtr track =
            transferredTrack(entry.item->track.get(), *entry.merged, entry.upload.get(), entry.removal.get());
        if (track || isUsable(entry.item->track))
            builder.content()->addItem(entry.item->id.key, track);
    }
    return RemotePlaylist::fromPlaylist(builder.build());
}

bool SyncPlaylistTask::updateTransferredPlaylist(Data& data) {
    if (!listsOnWatch(data))
        return false;
    if (!data.transferred)
        data.transferred = std::make_shared<TransferredPlaylist>(
            std::static_pointer_cast<const Playlist>(data.playlist->local), data.path, transferEntries(data));
    return data.transferred->update();
}

void SyncPlaylistTask::afterRun() {
    if (state() == State::Succeeded)
        return;
    Helper::SaveIntermediatePlaylistTask::create(data_)->perform(nullptr);
}

}  // namespace Music
