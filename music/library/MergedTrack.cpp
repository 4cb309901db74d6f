/*
 * Classifies one entry from its local and watch tracks and wraps the result in a MergedTrack. The
 * create functions differ in the rule they use: statesOf() compares two sides, while the
 * statesFrom functions take the entry as one-sided. The constructor stores the states it is given
 * without checking them against the tracks.
 */
#include "music/library/MergedTrack.h"

#include <utility>

namespace Music {

std::shared_ptr<MergedTrack> MergedTrack::create(const PlaylistItemId& id, const LocalTrackPtr& local,
                                                 const RemoteTrackPtr& remote) {
    if (!local && !remote)
        return nullptr;
    return create(id, local, remote, statesOf(local.get(), remote.get()));
}

std::shared_ptr<MergedTrack> MergedTrack::createFromLocal(const LocalPlaylist::ItemPtr& item) {
    if (!item || !item->track)
        return nullptr;
    return create(item->id, item->track, nullptr, statesFromLocal(*item->track));
}

std::shared_ptr<MergedTrack> MergedTrack::createFromRemote(const RemotePlaylist::ItemPtr& item) {
    if (!item || !item->track)
        return nullptr;
    return create(item->id, nullptr, item->track, statesFromRemote(*item->track));
}

std::shared_ptr<MergedTrack> MergedTrack::create(const PlaylistItemId& id, const LocalTrackPtr& local,
                                                 const RemoteTrackPtr& remote, const States& states) {
    return std::make_shared<MergedTrack>(id, local, remote, states);
}

MergedTrack::MergedTrack(PlaylistItemId id, LocalTrackPtr local, RemoteTrackPtr remote, const States& states)
    : id(std::move(id)),
      local(std::move(local)),
      remote(std::move(remote)),
      state(states.state),
      localState(states.localState),
      remoteState(states.remoteState) {}

MergedTrack::States MergedTrack::statesOf(const LocalTrack* local, const RemoteTrack* remote) {
    States states;
    // A null side counts as Missing, which leads away from the branches that dereference it.
    states.localState = local ? local->state : LocalTrack::Missing;
    states.remoteState = remote ? remote->state : RemoteTrack::Missing;

    const bool onWatch = states.remoteState == RemoteTrack::Present;
    // Metadata is compared as the watch's files hold it: a long text is cut
    // there, and the track is no less in sync for it.
    if (states.localState != LocalTrack::Ok) {
        if (local && local->state == LocalTrack::NoReader) {
            // Not read yet: the content key is unknown, so metadata decides.
            if (!onWatch)
                states.state = NeedsUpload;
            else
                states.state = local->metadata.sameOnWatch(remote->metadata) ? InSync : Modified;
        } else {
            // No local track, or one that cannot be read; this holds even when the watch lacks the
            // file too.
            states.state = RemoteOnly;
        }
    } else if (!onWatch) {
        states.state = NeedsUpload;
    } else if (local->metadata.sameOnWatch(remote->metadata)) {
        // Equal metadata is not enough: the same title and artist with another content key still
        // gives Modified.
        states.state = local->key() == remote->key() ? InSync : Modified;
    } else {
        states.state = Modified;
    }
    return states;
}

MergedTrack::States MergedTrack::statesFromLocal(const LocalTrack& local) {
    States states;
    states.localState = local.state;
    // No watch copy was looked at, so Present says nothing about the watch here; state carries the
    // answer. statesOf() with a null remote gives Missing instead.
    states.remoteState = RemoteTrack::Present;
    const bool sendable = local.state == LocalTrack::Ok || local.state == LocalTrack::NoReader;
    states.state = sendable ? NeedsUpload : NotTransferable;
    return states;
}

MergedTrack::States MergedTrack::statesFromRemote(const RemoteTrack& remote) {
    States states;
    // Ok is set although there is no local track; test the local pointer itself for that.
    states.localState = LocalTrack::Ok;
    states.remoteState = remote.state;
    states.state = RemoteOnly;
    return states;
}

}  // namespace Music
