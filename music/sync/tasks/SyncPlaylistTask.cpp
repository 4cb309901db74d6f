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

#include <algorithm>
#include <cstdint>
#include <map>
#include <string_view>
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

bool keyBefore(const std::pair<std::string_view, std::string_view>& a,
               const std::pair<std::string_view, std::string_view>& b) {
    return a.first < b.first;
}

const std::vector<std::pair<std::string_view, std::string_view>>& entriesByKey(SyncPlaylistTask::Data& data) {
    if (!data.entriesByKey) {
        std::vector<std::pair<std::string_view, std::string_view>>& index = data.entriesByKey.emplace();
        for (const std::shared_ptr<MergedTrack>& entry : data.playlist->tracks()) {
            if (isUsable(entry->local))
                index.emplace_back(entry->local->key(), entry->id.key);
        }
        // Stable: the entries of one key stay in playlist order.
        std::stable_sort(index.begin(), index.end(), keyBefore);
    }
    return *data.entriesByKey;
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

void recordWhenAnswerLost(const std::shared_ptr<SyncPlaylistTask::Data>& data,
                          const std::shared_ptr<UploadAudioDataTask>& upload,
                          const std::shared_ptr<const MergedTrack>& track) {
    // The record is what lets the next reading of the library list a file
    // the watch took whole; without it the file, and with the playlist's
    // first file the whole playlist, would be sent again. It is noted before
    // the upload task returns. A playlist the user unticked during the
    // upload has it forgotten again before anything of it is deleted: by its
    // removal, or by the sync when nothing of it was listed yet.
    upload->whenAnswerLost([weak = std::weak_ptr<SyncPlaylistTask::Data>(data),
                            sending = std::weak_ptr<UploadAudioDataTask>(upload), track](uint64_t bytes) {
        const std::shared_ptr<SyncPlaylistTask::Data> held = weak.lock();
        const std::shared_ptr<UploadAudioDataTask> lost = sending.lock();
        if (!held || !lost)
            return;
        UploadRecord::Upload sent = SyncPlaylistTask::recordedUpload(*held, *track, *lost);
        sent.size = static_cast<int64_t>(bytes);
        logInfoFormat("[SyncPlaylistTask] %s went out whole without an answer", sent.path.c_str());
        held->cache->recordUpload(sent, false);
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

std::shared_ptr<const RemotePlaylist> SyncPlaylistTask::playlistOnWatch() const {
    return data_->cache->loadedPlaylistWithIdentity(data_->playlist->identity());
}

UploadRecord::Upload SyncPlaylistTask::recordedUpload(Data& data, const MergedTrack& track,
                                                     const UploadAudioDataTask& upload) {
    const MergedPlaylist& playlist = *data.playlist;
    UploadRecord::Upload recorded;
    recorded.path = upload.path().str();
    recorded.key = upload.contentKey();
    recorded.metadata = track.local->metadata;
    // The entries whose track the file is.
    const std::vector<std::pair<std::string_view, std::string_view>>& index = entriesByKey(data);
    const auto found = std::equal_range(index.begin(), index.end(),
                                        std::make_pair(std::string_view(track.local->key()), std::string_view()),
                                        keyBefore);
    for (auto entry = found.first; entry != found.second; ++entry)
        recorded.sourcePaths.emplace_back(entry->second);
    recorded.playlistName = playlist.local->description.name;
    recorded.identity = playlist.local->description.identity;
    return recorded;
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
                                                          std::shared_ptr<MV::Clock> clock,
                                                          std::shared_ptr<ServerFailureStreak> serverFailures) {
    if (!playlist || !cache || !sender)
        return nullptr;
    auto data = std::make_shared<Data>();
    data->cache = cache;
    data->sender = sender;
    data->clock = clock ? std::move(clock) : MV::SystemClock::instance();
    data->playlist = playlist;
    data->serverFailures = std::move(serverFailures);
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
    const std::vector<std::shared_ptr<MergedTrack>>& tracks = playlist.tracks();
    const WebDav::Path folder = WebDav::Path(data->path).parent();

    // The plan's indexes are sorted vectors of views into the tracks, which
    // the playlist holds for the whole plan: a plan of a large library made
    // a tree node and a copy of the text for every file and entry.

    // What the watch holds now: every audio file, by path and by key.
    std::vector<std::string_view> watchPaths;
    std::vector<std::pair<std::string_view, std::string_view>> watchFilesByKey;
    if (playlist.remote) {
        for (const RemoteTrackPtr& track : playlist.remote->tracks) {
            if (!hasFileOnWatch(track))
                continue;
            watchPaths.emplace_back(track->path.str());
            watchFilesByKey.emplace_back(track->key(), track->path.str());
        }
    }
    std::sort(watchPaths.begin(), watchPaths.end());
    std::sort(watchFilesByKey.begin(), watchFilesByKey.end());

    // What it is to hold: each key under its own name in the playlist's
    // folder, and the files of the entries that stay.
    std::vector<std::string_view> keys;
    std::vector<std::string_view> keptPaths;
    for (const std::shared_ptr<MergedTrack>& track : tracks) {
        if (!isUsable(track->local))
            continue;
        keys.emplace_back(track->local->key());
        if (hasFileOnWatch(track->remote))
            keptPaths.emplace_back(track->remote->path.str());
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<std::string> desiredPathOfKey;
    desiredPathOfKey.reserve(keys.size());
    for (const std::string_view key : keys)
        desiredPathOfKey.push_back(RemoteFiles::joinPath(folder, audioFileName(std::string(key))).str());
    std::vector<std::string_view> desiredPaths(keptPaths);
    desiredPaths.insert(desiredPaths.end(), desiredPathOfKey.begin(), desiredPathOfKey.end());
    std::sort(desiredPaths.begin(), desiredPaths.end());
    const auto contains = [](const std::vector<std::string_view>& sorted, std::string_view text) {
        return std::binary_search(sorted.begin(), sorted.end(), text);
    };
    const auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };

    entries.reserve(entries.size() + tracks.size());
    data->trackTasks.reserve(tracks.size());
    for (const std::shared_ptr<MergedTrack>& track : tracks) {
        if (track->state == MergedTrack::InSync || track->state == MergedTrack::NotTransferable)
            continue;
        // At most a delete, the upload and the save.
        std::vector<Entry> steps;
        steps.reserve(3);
        const auto add = [&steps](std::shared_ptr<MV::Task> task) {
            if (task)
                steps.push_back({std::move(task), false});
        };
        std::shared_ptr<UploadAudioDataTask> upload;
        if (track->remote && !contains(desiredPaths, track->remote->path.str()))
            add(data->files->deleteTask(track->remote));
        if (isUsable(track->local)) {
            const std::string_view key = track->local->key();
            const auto keyAt = std::lower_bound(keys.begin(), keys.end(), key);
            const std::string& desired = desiredPathOfKey[static_cast<size_t>(keyAt - keys.begin())];
            // Any other file of the key goes; the files manager deletes a
            // file once.
            const auto held = std::equal_range(watchFilesByKey.begin(), watchFilesByKey.end(),
                                               std::make_pair(key, std::string_view()), byKey);
            if (std::any_of(held.first, held.second, [&desired](const auto& file) { return file.second != desired; }))
                add(data->files->deleteTask(track->remote));
            if (!contains(watchPaths, desired)) {
                upload = data->files->uploadTask(track->local, desired);
                add(upload);
            }
        }
        if (!steps.empty()) {
            if (upload) {
                recordWhenAnswerLost(data, upload, track);
                upload->countServerFailures(data->serverFailures);
            }
            const std::shared_ptr<MergedTrack> uploaded = upload ? track : nullptr;
            steps.push_back({Helper::SaveTransferredPlaylistTask::create(data, upload, uploaded), false});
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
    // a playlist file, which the record would list again. The final save
    // removes the playlist through the library, which lists the folder
    // before anything of it goes: a folder it cannot list keeps the playlist
    // whole and named, and the save fails.
    entries.push_back({Helper::ForgetUploadsTask::create(data), true});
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
    // A removal that stopped leaves the playlist where the watch keeps it:
    // taken out of the library now, the next write of the library would
    // drop it from the master and all-tracks playlists and remove its
    // folder, also after the record could not forget its uploads.
    if (state() == State::Succeeded || !data_->playlist->local)
        return;
    Helper::SaveIntermediatePlaylistTask::create(data_)->perform(nullptr);
}

}  // namespace Music
