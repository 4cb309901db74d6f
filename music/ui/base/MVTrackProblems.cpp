/*
 * Finds the one problem, if any, to report for a track. The local file is checked before the
 * transfer, so a bad file hides a failed transfer, and it is reported even for a track already on
 * the watch.
 */
#include "music/ui/base/MVTrackProblems.h"

#include "music/context/texts/MVMusicStrings.h"
#include "music/library/LocalTrack.h"
#include "music/library/MVUniversalPlaylist.h"
#include "music/library/MergedTrack.h"
#include "music/library/RemoteTrack.h"

bool MVTrackProblems::hasFileProblem(const Music::MergedTrack& merged) {
    // Every state but these two counts as a problem, including any added later.
    return merged.localState != Music::LocalTrack::Ok && merged.localState != Music::LocalTrack::NoReader;
}

bool MVTrackProblems::transferFailed(const MVUniversalPlaylist& playlist, const MVUniversalPlaylistTrack& track) {
    if (track.mergedTrack()->remoteState == Music::RemoteTrack::Present)
        return false;
    const std::shared_ptr<MVUniversalPlaylistSyncOperation> operation = playlist.syncOperation();
    // With no operation running, absence from the watch is enough to count as failed.
    return !operation || !operation->containsTrack(track.key());
}

std::string MVTrackProblems::englishErrorText(const MVUniversalPlaylist& playlist,
                                              const MVUniversalPlaylistTrack& track) {
    const Music::MergedTrack& merged = *track.mergedTrack();
    if (hasFileProblem(merged))
        return MVMusicStrings::englishTrackFileProblem(merged.localState);
    if (transferFailed(playlist, track))
        return MVMusicStrings::englishTrackTransferProblem(true);
    return {};
}
