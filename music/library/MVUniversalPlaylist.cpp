/*
 * Wraps a merged playlist for display: the constructor reads the entries once for the count and
 * the problem flags, and tracks() builds the track views on its first call. Both steps choose
 * through hasView(), which keeps trackCount() in line with the views made.
 */
#include "music/library/MVUniversalPlaylist.h"

#include <stdexcept>

std::shared_ptr<MVUniversalPlaylist> MVUniversalPlaylist::create(
    bool creatorFlag, const std::shared_ptr<Music::MergedPlaylist>& mergedPlaylist,
    const std::shared_ptr<MVUniversalPlaylistSyncOperation>& syncOperation) {
    // Checking here turns the constructor's exception into a null result for callers of create().
    if (!mergedPlaylist)
        return nullptr;
    return std::make_shared<MVUniversalPlaylist>(creatorFlag, mergedPlaylist, syncOperation);
}

MVUniversalPlaylist::MVUniversalPlaylist(bool creatorFlag, const std::shared_ptr<Music::MergedPlaylist>& mergedPlaylist,
                                         const std::shared_ptr<MVUniversalPlaylistSyncOperation>& syncOperation)
    : mergedPlaylist_(mergedPlaylist), syncOperation_(syncOperation), creatorFlag_(creatorFlag) {
    if (!mergedPlaylist_)
        throw std::runtime_error("Merged playlist is not valid");
    identity_ = mergedPlaylist_->identity();

    for (const Music::MergedPlaylist::Entry& entry : mergedPlaylist_->entries()) {
        // Entries without a view affect neither the count nor the flags. With two local entries
        // and one left only on the watch, a playlist that exists locally counts 2, and the third
        // entry's remote state is ignored.
        if (!hasView(entry.hasLocalTrack))
            continue;
        ++trackCount_;
        if (entry.states.localState != 0)
            hasInvalidLocalTracks_ = true;
        if (entry.states.remoteState != 0)
            hasMissingRemoteTracks_ = true;
    }
}

bool MVUniversalPlaylist::hasView(bool hasLocalTrack) const {
    // Of a playlist that exists locally, the window shows the local entries
    // only; entries left only on the watch get no view.
    return hasLocalTrack || mergedPlaylist_->state == Music::MergedPlaylist::RemoteOnly;
}

std::string MVUniversalPlaylist::name() const {
    if (mergedPlaylist_->local)
        return mergedPlaylist_->local->description.name;
    return mergedPlaylist_->remote ? mergedPlaylist_->remote->description.name : std::string();
}

std::vector<MVUniversalPlaylistTrack*> MVUniversalPlaylist::tracks() const {
    // call_once lets concurrent first callers share one set of views. Later calls only copy
    // pointers out of tracks_, which keeps ownership and is not changed again.
    std::call_once(tracksMade_, [this] {
        tracks_.reserve(trackCount_);
        for (const std::shared_ptr<Music::MergedTrack>& track : mergedPlaylist_->tracks()) {
            if (hasView(track->local != nullptr))
                tracks_.push_back(std::make_unique<MVUniversalPlaylistTrack>(track));
        }
    });
    std::vector<MVUniversalPlaylistTrack*> result;
    result.reserve(tracks_.size());
    for (const std::unique_ptr<MVUniversalPlaylistTrack>& track : tracks_)
        result.push_back(track.get());
    return result;
}
