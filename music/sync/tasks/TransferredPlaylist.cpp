/*
 * Tracks which copy the watch holds of the local items of a playlist while a plan runs, and builds
 * the playlist from those rows on demand. The first update decides all rows; later ones decide
 * again the rows whose upload or removal state differs from the recorded one, and raise the
 * version if a copy changed. A row keeps its current copy and the one before it, which lets a
 * reader ask for the current version or the previous one. One mutex guards the rows, the counts
 * and the playlists already made.
 */
#include "music/sync/tasks/TransferredPlaylist.h"

#include "music/library/MergedTrack.h"
#include "music/sync/tasks/UploadAudioDataTask.h"

#include <unordered_set>
#include <utility>

namespace Music {

namespace {

using State = MV::Task::State;

bool hasSucceeded(const MV::Task* task) {
    return task && task->state() == State::Succeeded;
}

// A running task counts as not run: until it ends, the watch is taken to hold what it held before.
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
    // Present only if the old copy was, so new metadata does not make a missing file count as
    // held.
    builder.setPath(remote.path, remote.state == RemoteTrack::Present);
    return builder.build();
}

// An absent task reads as NotStarted for good, so it never causes its row to be decided again.
State stateOf(const MV::Task* task) {
    return task ? task->state() : State::NotStarted;
}

}  // namespace

RemoteTrackPtr transferredTrack(const LocalTrack* local, const MergedTrack& merged, const UploadAudioDataTask* upload,
                                const MV::Task* removal) {
    if (upload) {
        if (hasSucceeded(upload))
            return uploadedTrack(*local, *upload);
        // The old copy still stands for the item unless its removal succeeded: removed and then
        // failed to upload gives nothing, not removed gives the old copy.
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
        // Items and merged tracks must not be null here. An item with no valid local track gets a
        // place in the playlist only when its row has a copy.
        row.usable = row.entry.item->track && !row.entry.item->track->isInvalid();
        rows_.push_back(std::move(row));
    }
}

void TransferredPlaylist::decide(Row& row) {
    // The states are recorded before the copy is decided, so a task that moves on in between shows
    // as changed at the next update.
    row.uploadState = stateOf(row.entry.upload.get());
    row.removalState = stateOf(row.entry.removal.get());
    row.track = transferredTrack(row.entry.item->track.get(), *row.entry.merged, row.entry.upload.get(),
                                 row.entry.removal.get());
}

void TransferredPlaylist::hold(const RemoteTrackPtr& track) {
    // The count goes up for a missing file too, but presentCopies_ only for the first holder of a
    // present one: two rows sharing a present copy give a count of 2 and one present copy.
    if (track && ++holders_[track.get()] == 1 && isPresent(track))
        ++presentCopies_;
}

void TransferredPlaylist::release(const RemoteTrackPtr& track) {
    if (!track)
        return;
    // The track must have been held before, or there is no entry to find.
    const auto held = holders_.find(track.get());
    if (--held->second > 0)
        return;
    holders_.erase(held);
    if (isPresent(track))
        --presentCopies_;
}

bool TransferredPlaylist::update() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (version_ == 0) {
        version_ = 1;
        for (Row& row : rows_) {
            decide(row);
            row.decidedAt = version_;
            hold(row.track);
        }
        return presentCopies_ > 0;
    }
    // Only a task that ran changes what its items hold.
    bool changed = false;
    for (Row& row : rows_) {
        if (row.uploadState == stateOf(row.entry.upload.get()) && row.removalState == stateOf(row.entry.removal.get()))
            continue;
        // Keeps the old copy alive while the new one is made, so the two cannot share the address
        // that holders_ uses as key.
        RemoteTrackPtr previous = row.track;
        decide(row);
        // Compares pointers: an upload going from NotStarted to Running still yields
        // merged.remote, so the version stays.
        if (row.track == previous)
            continue;
        release(previous);
        hold(row.track);
        row.earlier = std::move(previous);
        // The version goes up once, after the loop, so rows changed together share it: at version
        // 4, two changed rows both get 5.
        row.decidedAt = version_ + 1;
        changed = true;
    }
    if (changed) {
        ++version_;
        // At version 5 this drops the playlists below 4, which the rows can no longer rebuild.
        made_.erase(made_.begin(), made_.lower_bound(version_ - 1));
    }
    return presentCopies_ > 0;
}

uint64_t TransferredPlaylist::version() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return version_;
}

std::shared_ptr<const RemotePlaylist> TransferredPlaylist::playlist() {
    // The version is read first and its lock given back, because mutex_ is not recursive.
    return playlistAt(version());
}

std::shared_ptr<const RemotePlaylist> TransferredPlaylist::playlistAt(uint64_t version) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = made_.find(version);
    if (found != made_.end())
        return found->second;
    std::shared_ptr<const RemotePlaylist> playlist = make(version);
    made_.emplace(version, playlist);
    return playlist;
}

std::shared_ptr<const RemotePlaylist> TransferredPlaylist::make(uint64_t version) const {
    RemotePlaylist::Builder builder(description_);
    builder.setRemotePath(path_);
    builder.clearContent();
    const std::shared_ptr<RemotePlaylist> content = builder.playlist();
    std::unordered_set<const RemoteTrack*> added;
    bool kept = false;
    for (const Row& row : rows_) {
        // A row decided at 5 gives its earlier copy for version 4 and its current one for 5.
        const RemoteTrackPtr& track = row.decidedAt <= version ? row.track : row.earlier;
        if (!track && !row.usable)
            continue;
        // The same watch copy again gives its first item.
        if (track && !added.insert(track.get()).second)
            continue;
        // A copy whose file is not on the watch leaves its item empty.
        const bool present = isPresent(track);
        kept = kept || present;
        content->addItem(row.entry.item->id.key, present ? track : nullptr);
    }
    return kept ? builder.build() : nullptr;
}

}  // namespace Music
