#include "music/sync/tasks/TransferredPlaylist.h"

#include "music/library/MergedTrack.h"
#include "music/sync/tasks/DeleteTask.h"
#include "music/sync/tasks/UploadAudioDataTask.h"

#include <unordered_set>
#include <utility>

namespace Music {

namespace {

using State = MV::Task::State;

bool hasSucceeded(const MV::Task* task) {
    return task && task->state() == State::Succeeded;
}

bool hasNotRun(const MV::Task& task) {
    return task.state() == State::NotStarted || task.state() == State::Running;
}

bool isPresent(const RemoteTrackPtr& track) {
    return track && track->state == RemoteTrack::Present;
}

// The track as the completed upload put it on the watch.
RemoteTrackPtr uploadedTrack(const LocalTrack& local, const UploadAudioDataTask& upload) {
    RemoteTrack::Builder builder(local);
    builder.setKey(upload.contentKey());
    builder.setSize(static_cast<int64_t>(upload.value()));
    builder.setPath(upload.path().str(), true);
    return builder.build();
}

// The local entry's metadata over the file the watch already holds.
RemoteTrackPtr retitledTrack(const LocalTrack& local, const RemoteTrack& remote) {
    RemoteTrack::Builder builder(local);
    builder.setKey(remote.key());
    builder.setSize(remote.size);
    builder.setPath(remote.path, remote.state == RemoteTrack::Present);
    return builder.build();
}

State stateOf(const MV::Task* task) {
    return task ? task->state() : State::NotStarted;
}

}  // namespace

RemoteTrackPtr transferredTrack(const LocalTrack* local, const MergedTrack& merged, const UploadAudioDataTask* upload,
                                const DeleteTask* removal) {
    if (upload) {
        if (hasSucceeded(upload))
            return uploadedTrack(*local, *upload);
        return hasSucceeded(removal) ? nullptr : merged.remote;
    }
    if (removal)
        return hasNotRun(*removal) ? merged.remote : nullptr;
    if (merged.state == MergedTrack::Modified && merged.remote && local)
        return retitledTrack(*local, *merged.remote);
    return merged.remote;
}

TransferredPlaylist::TransferredPlaylist(std::shared_ptr<const Playlist> description, std::string path,
                                         std::vector<Entry> entries)
    : description_(std::move(description)), path_(std::move(path)) {
    rows_.reserve(entries.size());
    for (Entry& entry : entries) {
        Row row;
        row.entry = std::move(entry);
        row.usable = row.entry.item->track && !row.entry.item->track->isInvalid();
        rows_.push_back(std::move(row));
    }
}

void TransferredPlaylist::decide(Row& row) {
    row.uploadState = stateOf(row.entry.upload.get());
    row.removalState = stateOf(row.entry.removal.get());
    row.track = transferredTrack(row.entry.item->track.get(), *row.entry.merged, row.entry.upload.get(),
                                 row.entry.removal.get());
}

std::shared_ptr<const RemotePlaylist> TransferredPlaylist::update() {
    if (!built_) {
        built_ = true;
        for (Row& row : rows_)
            decide(row);
        return rebuild();
    }
    // Only a task that ran changes what its items hold.
    std::vector<std::pair<Row*, RemoteTrackPtr>> changes;
    for (Row& row : rows_) {
        if (row.uploadState == stateOf(row.entry.upload.get()) && row.removalState == stateOf(row.entry.removal.get()))
            continue;
        const RemoteTrackPtr previous = row.track;
        decide(row);
        if (row.track != previous)
            changes.emplace_back(&row, previous);
    }
    if (changes.empty())
        return last_;
    if (std::shared_ptr<const RemotePlaylist> replaced = replace(changes))
        return replaced;
    return rebuild();
}

std::shared_ptr<const RemotePlaylist> TransferredPlaylist::rebuild() {
    holders_.clear();
    RemotePlaylist::Builder builder(description_);
    builder.setRemotePath(path_);
    builder.clearContent();
    const std::shared_ptr<RemotePlaylist> content = builder.playlist();
    std::unordered_set<const RemoteTrack*> added;
    bool kept = false;
    for (Row& row : rows_) {
        row.position = -1;
        if (row.track)
            ++holders_[row.track.get()];
        if (!row.track && !row.usable)
            continue;
        // The same watch copy again gives its first item.
        if (row.track && !added.insert(row.track.get()).second)
            continue;
        // A copy whose file is not on the watch leaves its item empty.
        const bool present = isPresent(row.track);
        kept = kept || present;
        content->addItem(row.entry.item->id.key, present ? row.track : nullptr);
        row.position = static_cast<int>(content->items.size()) - 1;
    }
    last_ = kept ? builder.build() : nullptr;
    return last_;
}

std::shared_ptr<const RemotePlaylist> TransferredPlaylist::replace(
    const std::vector<std::pair<Row*, RemoteTrackPtr>>& changes) {
    if (!last_)
        return nullptr;
    std::unordered_set<const RemoteTrack*> arriving;
    for (const auto& change : changes) {
        const Row& row = *change.first;
        const RemoteTrackPtr& previous = change.second;
        const bool stays = row.track || row.usable;
        const bool previousAlone = !previous || holders_[previous.get()] == 1;
        const bool trackAlone = !row.track || (arriving.insert(row.track.get()).second &&
                                               (row.track == previous || holders_[row.track.get()] == 0));
        if (row.position < 0 || !stays || !previousAlone || !trackAlone)
            return nullptr;
    }

    auto playlist = std::make_shared<RemotePlaylist>(*last_);
    for (const auto& change : changes) {
        const Row& row = *change.first;
        if (change.second)
            --holders_[change.second.get()];
        if (row.track)
            ++holders_[row.track.get()];
        auto item = std::make_shared<RemotePlaylist::Item>(*playlist->items[static_cast<size_t>(row.position)]);
        if (item->track)
            playlist->trackPositions.erase(item->track);
        item->track = isPresent(row.track) ? row.track : nullptr;
        if (item->track)
            playlist->trackPositions[item->track] = row.position;
        playlist->items[static_cast<size_t>(row.position)] = std::move(item);
    }
    playlist->tracks.clear();
    for (const RemotePlaylist::ItemPtr& item : playlist->items) {
        if (item->track)
            playlist->tracks.push_back(item->track);
    }
    if (playlist->tracks.empty()) {
        last_ = nullptr;
        return rebuild();
    }
    playlist->totalDuration = playlist->duration();
    playlist->totalSizeInBytes = playlist->sizeInBytes();
    last_ = std::move(playlist);
    return last_;
}

}  // namespace Music
