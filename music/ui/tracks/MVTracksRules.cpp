/*
 * Works out what the tracks screen allows and shows from a playlist, its sync status and its
 * tracks, keeping no state between calls. The two status tests underlie the rest: canEdit builds
 * on isOnlyOnComputer, while the drop and add-button rules refuse a playlist that isInTransit
 * accepts. The width functions share the list's width out among the columns, and the icon and
 * tooltip functions both look for problems before they look at the merged state.
 */
#include "music/ui/tracks/MVTracksRules.h"

#include "music/context/MVPlaylistItemRules.h"
#include "music/context/texts/MVMusicStrings.h"
#include "music/library/MVUniversalPlaylist.h"
#include "music/library/MergedTrack.h"
#include "music/library/PlaylistSourceType.h"
#include "music/ui/base/MVTrackProblems.h"

#include <boost/algorithm/string/predicate.hpp>

namespace {

constexpr unsigned NewSongText = 144;

// Cuts the fraction off instead of rounding, so the column shares can add up to a little less than
// the whole but not to more.
int rulesPx(double value) {
    return static_cast<int>(value);
}

}  // namespace

bool MVTracksRules::isEditable(const std::shared_ptr<MVUniversalPlaylist>& playlist) {
    if (!playlist)
        return false;
    // A playlist with no merged side, or whose merged side has no local part, counts as not
    // editable.
    const std::shared_ptr<Music::MergedPlaylist> merged = playlist->mergedPlaylist();
    return merged && merged->local && merged->local->description.sourceType == Music::PlaylistSourceType::Database;
}

bool MVTracksRules::isOnlyOnComputer(MVPlaylistSyncStatusCode status) {
    // Relies on the order of the enum: a status added before Uploading would count as only on the
    // computer.
    return status < MVPlaylistSyncStatusUploading;
}

bool MVTracksRules::isInTransit(MVPlaylistSyncStatusCode status) {
    // Both ends belong to the range, so the statuses in transit must stay next to each other in
    // the enum.
    return status >= MVPlaylistSyncStatusUploading && status <= MVPlaylistSyncStatusQueuedForRemoval;
}

bool MVTracksRules::canEdit(bool editable, int activity, MVPlaylistSyncStatusCode status) {
    return editable && activity == 0 && isOnlyOnComputer(status);
}

MVTracksRules::Widths MVTracksRules::initialWidths(int width, double s) {
    // The 75 units set aside are the five handle columns (0, 1, 2, 8 and 9) of 15 each; the other
    // five columns share the rest.
    const int a = rulesPx(width - 75 * s);
    int title = rulesPx(0.374 * a);
    const int other = rulesPx(0.248 * a);
    const int time = rulesPx(0.07 * a);
    const int status = rulesPx(0.06 * a);
    // The title takes the pixels lost by truncation. Width 705 at scale 1 leaves 630: title 235,
    // the two others 156 each, time 44 and status 37 make 628, so the title grows to 237.
    if (status + time + 2 * other + title < a)
        title = a - status - time - 2 * other;
    const int handle = rulesPx(15 * s);
    return {handle, handle, handle, title, other, other, time, status, handle, handle};
}

MVTracksRules::Widths MVTracksRules::layoutWidths(int width, double s, bool canEdit, const Widths& current) {
    // Without editing only columns 0 and 9 need room, 15 units each, which makes the 30. This
    // matches the result only while the passed widths of those two are the ones initialWidths gave
    // them.
    const int a = rulesPx(width - (canEdit ? 75 : 30) * s);
    int title = rulesPx(0.37 * a);
    const int time = rulesPx(0.068 * a);
    const int status = rulesPx(0.066 * a);
    const int other = rulesPx(0.248 * a);
    if (title + time + status + 2 * other < a)
        title = a - time - status - 2 * other;
    const int handle = canEdit ? rulesPx(15 * s) : 0;
    return {current[0], handle, handle, title, other, other, time, status, handle, current[9]};
}

std::string MVTracksRules::transferKey(const MVUniversalPlaylist& playlist) {
    const std::shared_ptr<MVUniversalPlaylistSyncOperation> operation = playlist.syncOperation();
    return operation ? operation->detail() : std::string();
}

bool MVTracksRules::isTransferring(const MVUniversalPlaylist& playlist, const MVUniversalPlaylistTrack& track) {
    const std::string key = transferKey(playlist);
    // With no operation running the key is empty, and without the first test a track whose own key
    // is empty would then count as being transferred.
    return !key.empty() && boost::algorithm::iequals(key, track.key());
}

const char* MVTracksRules::statusIcon(const MVUniversalPlaylist& playlist, const MVUniversalPlaylistTrack& track,
                                      bool playlistSelected) {
    // The merged track is used without a null test, here and in tooltipText, so the caller must
    // pass a track that has one.
    const Music::MergedTrack& merged = *track.mergedTrack();
    if (MVTrackProblems::hasFileProblem(merged) || MVTrackProblems::transferFailed(playlist, track))
        return "TrackStatusError.png";
    // Compares by enum order, so each state declared after RemoteOnly gets the error icon.
    if (merged.state > Music::MergedTrack::RemoteOnly)
        return "TrackStatusError.png";
    // A track that still needs uploading is marked only while its playlist is selected; otherwise
    // the cell stays without an icon.
    if (merged.state == Music::MergedTrack::NeedsUpload)
        return playlistSelected ? "TrackStatusEnabled.png" : nullptr;
    if (merged.state == Music::MergedTrack::Modified)
        return "TrackStatusEnabled.png";
    return "TrackStatusSynced.png";
}

std::string MVTracksRules::tooltipText(const MVUniversalPlaylist& playlist, const MVUniversalPlaylistTrack& track,
                                       bool playlistSelected) {
    const Music::MergedTrack& merged = *track.mergedTrack();
    // The file problem comes first, so a track that has both problems shows the text about its
    // file.
    if (MVTrackProblems::hasFileProblem(merged))
        return MVMusicStrings::trackFileProblem(merged.localState);
    if (MVTrackProblems::transferFailed(playlist, track))
        return MVMusicStrings::trackTransferProblem(true);
    if (merged.state == Music::MergedTrack::Modified ||
        (merged.state == Music::MergedTrack::NeedsUpload && playlistSelected))
        return MVMusicStrings::loadString(NewSongText);
    return {};
}

QRect MVTracksRules::centredSquare(const QRect& cell, int side) {
    // A 16 pixel square in a cell 30 wide and 20 high starts 7 right of and 2 below the cell's
    // corner. A side larger than the cell gives negative offsets, and the square then sticks out
    // evenly.
    return QRect(cell.left() + (cell.width() - side) / 2, cell.top() + (cell.height() - side) / 2, side, side);
}

int MVTracksRules::dropIndex(int row, const QRect& rowRect, const QPoint& point) {
    if (row < 0)
        return -1;
    // For row 2 with top 40 and height 20 the middle is 50: y = 50 gives 2 and y = 51 gives 3.
    // Below the middle of the last row the result equals the row count, meaning the end of the
    // list.
    return point.y() > rowRect.top() + rowRect.height() / 2 ? row + 1 : row;
}

bool MVTracksRules::acceptsDrop(bool internalPlaylist, MVPlaylistSyncStatusCode status) {
    return internalPlaylist && !isInTransit(status);
}

bool MVTracksRules::addButtonEnabled(bool playlistShown, MVPlaylistSyncStatusCode status) {
    return playlistShown && !isInTransit(status);
}
