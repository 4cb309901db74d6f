/*
 * Merges a local playlist with the watch's copy into a list of entries and one overall state.
 * create() checks the pair and runs one of three merges, which store positions in the two item
 * lists rather than tracks. tracks() later turns the entries into objects, so entries_ must be
 * final by then. The size and sync queries need only the playlists and the state.
 */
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

std::shared_ptr<MergedPlaylist> MergedPlaylist::createUnreceived(const std::shared_ptr<const LocalPlaylist>& local) {
    if (!local)
        return nullptr;
    const std::shared_ptr<MergedPlaylist> merged = create(local, nullptr);
    merged->unreceived = true;
    // statesFromLocal() reports the watch side as Present; this changes it to Missing for what
    // could be sent. It must happen before tracks() copies the states.
    for (Entry& entry : merged->entries_) {
        if (entry.states.state == MergedTrack::NeedsUpload)
            entry.states.remoteState = RemoteTrack::Missing;
    }
    return merged;
}

void MergedPlaylist::mergeLocalOnly() {
    // One sendable entry raises this to LocalOnly; an empty playlist, or one with only
    // NotTransferable entries, stays here.
    state = NothingToSync;
    entries_.reserve(local->items.size());
    for (size_t i = 0; i < local->items.size(); ++i) {
        const LocalPlaylist::ItemPtr& item = local->items[i];
        if (!item || !item->track)
            continue;
        Entry entry;
        // The index in items, which runs ahead of the index in entries_ once an item was skipped.
        entry.localItem = static_cast<int>(i);
        entry.hasLocalTrack = true;
        entry.states = MergedTrack::statesFromLocal(*item->track);
        entries_.push_back(entry);
        if (entry.states.state != MergedTrack::NotTransferable)
            state = LocalOnly;
    }
}

void MergedPlaylist::mergeRemoteOnly() {
    state = RemoteOnly;
    entries_.reserve(remote->items.size());
    for (size_t i = 0; i < remote->items.size(); ++i) {
        const RemotePlaylist::ItemPtr& item = remote->items[i];
        if (!item || !item->track)
            continue;
        Entry entry;
        entry.remoteItem = static_cast<int>(i);
        entry.states = MergedTrack::statesFromRemote(*item->track);
        entries_.push_back(entry);
    }
}

void MergedPlaylist::mergeBoth() {
    bool changed = local->description.name != remote->description.name;
    entries_.reserve(local->items.size());

    // Entries that exist only on the watch come first.
    for (size_t i = 0; i < remote->items.size(); ++i) {
        const RemotePlaylist::ItemPtr& item = remote->items[i];
        // Ids that are also local are left to the second loop. A watch-only item without a track
        // gets no entry, but still counts in the size comparison below and so makes the playlist
        // Modified.
        if (local->itemForId(item->id.text) || !item->track)
            continue;
        Entry entry;
        entry.remoteItem = static_cast<int>(i);
        entry.states = MergedTrack::statesFromRemote(*item->track);
        entries_.push_back(entry);
        changed = true;
    }

    // Positions of the local items that take part in the order comparison.
    std::vector<size_t> kept;
    for (size_t i = 0; i < local->items.size(); ++i) {
        const LocalPlaylist::ItemPtr& item = local->items[i];
        // Looks in the map itself, so the remote playlist must not have gone through
        // compactPositions(), which empties it; no item would then be paired.
        const auto remoteItem = remote->idPositions.find(item->id.text);
        const RemotePlaylist::ItemPtr* paired =
            remoteItem == remote->idPositions.end() ? nullptr : &remote->items[remoteItem->second];
        const RemoteTrack* remoteTrack = paired ? (*paired)->track.get() : nullptr;
        if (!item->track && !remoteTrack)
            continue;
        Entry entry;
        entry.localItem = static_cast<int>(i);
        entry.hasLocalTrack = item->track != nullptr;
        if (paired) {
            entry.remoteItem = remoteItem->second;
            entry.states = MergedTrack::statesOf(item->track.get(), remoteTrack);
        } else {
            entry.states = MergedTrack::statesFromLocal(*item->track);
        }
        entries_.push_back(entry);
        const int trackState = entry.states.state;
        // A paired entry whose local file cannot be read is RemoteOnly and counts as a change; an
        // unpaired one is NotTransferable and does not.
        if (trackState == MergedTrack::NeedsUpload || trackState == MergedTrack::Modified ||
            trackState == MergedTrack::RemoteOnly)
            changed = true;
        // Entries that cannot be read are left out of the order comparison.
        if (trackState != MergedTrack::NotTransferable)
            kept.push_back(i);
    }

    // Unless changed is set, each kept entry is InSync and so has its own watch item; a differing
    // count means the watch lists more. Local A, X, B with X not transferable keeps positions 0
    // and 2, which matches a watch list of A, B.
    if (changed || kept.size() != remote->items.size()) {
        state = Modified;
        return;
    }
    // Only the order is left to check: local A, B against remote B, A differs at 0.
    for (size_t i = 0; i < kept.size(); ++i) {
        if (local->items[kept[i]]->id.text != remote->items[i]->id.text) {
            state = Modified;
            return;
        }
    }
    state = InSync;
}

const std::vector<std::shared_ptr<MergedTrack>>& MergedPlaylist::tracks() const {
    std::call_once(tracksMade_, [this] {
        // The tracks share one block, which lives while any of them does:
        // an allocation for each entry was much of a large plan's time.
        auto block = std::make_shared<std::vector<MergedTrack>>();
        block->reserve(entries_.size());
        for (const Entry& entry : entries_) {
            const LocalPlaylist::ItemPtr* localItem = entry.localItem < 0 ? nullptr : &local->items[entry.localItem];
            const RemotePlaylist::ItemPtr* remoteItem =
                entry.remoteItem < 0 ? nullptr : &remote->items[entry.remoteItem];
            // A paired entry carries the local item's id, which the watch's
            // item shares.
            const PlaylistItemId& id = localItem ? (*localItem)->id : (*remoteItem)->id;
            block->emplace_back(id, localItem ? (*localItem)->track : nullptr,
                                remoteItem ? (*remoteItem)->track : nullptr, entry.states);
        }
        tracks_.reserve(block->size());
        // Pointers are taken only when the block is full, as growth could move the tracks. Each
        // shares ownership of the whole block while pointing at its own track.
        for (MergedTrack& track : *block)
            tracks_.emplace_back(block, &track);
    });
    return tracks_;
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
    // A missing side counts as 0: 30 local bytes without a watch copy give 30, a watch-only
    // playlist of 20 gives -20.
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
