#include "music/library/MergedTrack.h"

namespace Music {

std::shared_ptr<MergedTrack> MergedTrack::create(const PlaylistItemId& id, const LocalTrackPtr& local,
                                                 const RemoteTrackPtr& remote) {
    if (!local && !remote)
        return nullptr;

    auto merged = std::make_shared<MergedTrack>();
    merged->id = id;
    merged->local = local;
    merged->remote = remote;
    merged->localState = local ? local->state : LocalTrack::Missing;
    merged->remoteState = remote ? remote->state : RemoteTrack::Missing;

    const bool onWatch = merged->remoteState == RemoteTrack::Present;
    if (merged->localState != LocalTrack::Ok) {
        if (local && local->state == LocalTrack::NoReader) {
            // Not read yet: the content key is unknown, so metadata decides.
            if (!onWatch)
                merged->state = NeedsUpload;
            else
                merged->state = local->metadata == remote->metadata ? InSync : Modified;
        } else {
            merged->state = RemoteOnly;
        }
    } else if (!onWatch) {
        merged->state = NeedsUpload;
    } else if (local->metadata == remote->metadata) {
        merged->state = local->key() == remote->key() ? InSync : Modified;
    } else {
        merged->state = Modified;
    }
    return merged;
}

std::shared_ptr<MergedTrack> MergedTrack::createFromLocal(const LocalPlaylist::ItemPtr& item) {
    if (!item || !item->track)
        return nullptr;
    auto merged = std::make_shared<MergedTrack>();
    merged->id = item->id;
    merged->local = item->track;
    merged->localState = item->track->state;
    merged->remoteState = RemoteTrack::Present;
    const bool sendable = item->track->state == LocalTrack::Ok || item->track->state == LocalTrack::NoReader;
    merged->state = sendable ? NeedsUpload : NotTransferable;
    return merged;
}

std::shared_ptr<MergedTrack> MergedTrack::createFromRemote(const RemotePlaylist::ItemPtr& item) {
    if (!item || !item->track)
        return nullptr;
    auto merged = std::make_shared<MergedTrack>();
    merged->id = item->id;
    merged->remote = item->track;
    merged->localState = LocalTrack::Ok;
    merged->remoteState = item->track->state;
    merged->state = RemoteOnly;
    return merged;
}

}  // namespace Music
