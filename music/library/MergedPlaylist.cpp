#include "music/library/MergedPlaylist.h"

namespace Music {

std::shared_ptr<MergedPlaylist> MergedPlaylist::create(const std::shared_ptr<const LocalPlaylist>& local,
                                                       const std::shared_ptr<const RemotePlaylist>& remote) {
    if (!local && !remote)
        return nullptr;
    if (local && remote && local->description.identity.text != remote->description.identity.text)
        return nullptr;

    auto merged = std::make_shared<MergedPlaylist>();
    merged->local = local;
    merged->remote = remote;
    if (local && remote)
        merged->mergeBoth();
    else if (local)
        merged->mergeLocalOnly();
    else
        merged->mergeRemoteOnly();
    return merged;
}

void MergedPlaylist::mergeLocalOnly() {
    state = NothingToSync;
    for (const LocalPlaylist::ItemPtr& item : local->items) {
        std::shared_ptr<MergedTrack> track = MergedTrack::createFromLocal(item);
        if (!track)
            continue;
        tracks.push_back(track);
        if (track->state != MergedTrack::NotTransferable)
            state = LocalOnly;
    }
}

void MergedPlaylist::mergeRemoteOnly() {
    state = RemoteOnly;
    for (const RemotePlaylist::ItemPtr& item : remote->items) {
        if (std::shared_ptr<MergedTrack> track = MergedTrack::createFromRemote(item))
            tracks.push_back(track);
    }
}

void MergedPlaylist::mergeBoth() {
    bool changed = local->description.name != remote->description.name;

    // Entries that exist only on the watch come first.
    for (const RemotePlaylist::ItemPtr& item : remote->items) {
        if (local->itemForId(item->id.text))
            continue;
        if (std::shared_ptr<MergedTrack> track = MergedTrack::createFromRemote(item)) {
            tracks.push_back(track);
            changed = true;
        }
    }

    std::vector<LocalPlaylist::ItemPtr> kept;
    for (const LocalPlaylist::ItemPtr& item : local->items) {
        std::shared_ptr<MergedTrack> track;
        if (RemotePlaylist::ItemPtr remoteItem = remote->itemForId(item->id.text))
            track = MergedTrack::create(item->id, item->track, remoteItem->track);
        else
            track = MergedTrack::createFromLocal(item);
        if (!track)
            continue;
        tracks.push_back(track);
        if (track->state == MergedTrack::NeedsUpload || track->state == MergedTrack::Modified ||
            track->state == MergedTrack::RemoteOnly)
            changed = true;
        // Entries that cannot be read are left out of the order comparison.
        if (track->state != MergedTrack::NotTransferable)
            kept.push_back(item);
    }

    if (changed || kept.size() != remote->items.size()) {
        state = Modified;
        return;
    }
    for (size_t i = 0; i < kept.size(); ++i) {
        if (kept[i]->id.text != remote->items[i]->id.text) {
            state = Modified;
            return;
        }
    }
    state = InSync;
}

int64_t MergedPlaylist::localSizeInBytes() const {
    return local ? local->totalSizeInBytes : 0;
}

int64_t MergedPlaylist::remoteSizeInBytes() const {
    return remote ? remote->totalSizeInBytes : 0;
}

int64_t MergedPlaylist::bytesToTransfer() const {
    if (state == InSync || state == NothingToSync)
        return 0;
    return localSizeInBytes() - remoteSizeInBytes();
}

bool MergedPlaylist::isSyncable() const {
    return local && state != InSync && state != NothingToSync;
}

std::string MergedPlaylist::identity() const {
    if (local)
        return local->description.identity.text;
    return remote ? remote->description.identity.text : std::string();
}

}  // namespace Music
