/*
 * Turns what the user sees of playlists and transfers into analytics events. The static helpers
 * work out values from a playlist, its item or an operation; the tracking methods put such values
 * into events and send them with the user id the caller gives. The only state is the reference to
 * the analytics channel, so nothing remembers what was already reported: a repeated call sends its
 * events again.
 */
#include "music/ui/base/MVPlaylistAnalytics.h"

#include "music/context/MVPlaylistItemRules.h"
#include "music/library/MVUniversalPlaylist.h"
#include "music/sync/engine/SyncError.h"
#include "music/sync/tasks/SyncServiceOperation.h"
#include "music/ui/base/MVShownPlaylistItem.h"
#include "music/ui/base/MVShownPlaylists.h"
#include "music/ui/base/MVTrackProblems.h"

#include <boost/algorithm/string/predicate.hpp>

#include <cmath>

MVPlaylistAnalytics::MVPlaylistAnalytics(Analytics& analytics) : analytics_(analytics) {}

Analytics::Properties MVPlaylistAnalytics::playlistLoadsFields(const MVUniversalPlaylist& playlist, int position,
                                                               const MVShownPlaylistItem& item) {
    const std::shared_ptr<Music::MergedPlaylist> merged = playlist.mergedPlaylist();
    const int64_t remoteSize = merged->remoteSizeInBytes();
    // The item evaluates its status anew at each call, so it is read once here. The three status
    // flags below then describe the same moment, and at most one of them is true.
    const MVPlaylistSyncStatusCode status = item.syncStatus();
    Analytics::Properties fields;
    fields["playlist_id"] = Json::Value(playlist.identity());
    fields["num_songs"] = Json::Value(static_cast<Json::UInt64>(playlist.trackCount()));
    // The remote size counts unless it is 0: remote 0 and local 5000000 send 5000000, and the
    // field is 0 only when both are.
    fields["size_bytes"] = Json::Value(static_cast<Json::Int64>(remoteSize != 0 ? remoteSize
                                                                                : merged->localSizeInBytes()));
    fields["synced_bool"] = Json::Value(status == MVPlaylistSyncStatusSynced);
    fields["position"] = Json::Value(position);
    fields["fits_available_space_bool"] = Json::Value(item.canSelect());
    fields["modified_status_bool"] = Json::Value(status == MVPlaylistSyncStatusModified);
    fields["is_smart_playlist_bool"] = Json::Value(false);
    fields["incomplete_transfer_error_bool"] = Json::Value(status == MVPlaylistSyncStatusIncomplete);
    fields["no_local_matching_error_bool"] = Json::Value(item.note() == MVPlaylistNoteNotFound);
    return fields;
}

bool MVPlaylistAnalytics::isCancelledUploadOf(const Music::SyncServiceOperation& operation,
                                              const std::string& identity) {
    // An operation without a playlist never matches, and identities are compared without regard to
    // case.
    if (!operation.playlist() || !boost::algorithm::iequals(operation.identifier(), identity))
        return false;
    const Music::SyncServiceOperation::Status status = operation.status();
    // Both parts are needed: an operation can finish without an error or with another one, and
    // neither is a cancellation.
    return status.state == Music::SyncServiceOperation::Finished && status.error == static_cast<int>(Music::SyncError::Cancelled);
}

int64_t MVPlaylistAnalytics::transferTime(double seconds) {
    // The fraction is cut off before multiplying, so 12.9 seconds give 12000, not 12900, and 0.8
    // seconds give 0.
    return static_cast<int64_t>(std::trunc(seconds)) * 1000;
}

void MVPlaylistAnalytics::trackPlaylistLoads(const MVShownPlaylists& snapshot, const std::string& userId) {
    const std::vector<std::shared_ptr<MVUniversalPlaylist>> playlists = snapshot.playlists();
    for (size_t i = 0; i < playlists.size(); ++i) {
        const std::shared_ptr<MVShownPlaylistItem> item =
            playlists[i] ? snapshot.itemForIdentity(playlists[i]->identity()) : nullptr;
        if (!item)
            continue;
        // The position is the zero-based index in the full list, so skipped entries still count:
        // if the second of three playlists has no item, the events carry 0 and 2.
        analytics_.trackEvent("Playlist Loads", Analytics::ActionViewed, Analytics::ViewPlaylistListView,
                              playlistLoadsFields(*playlists[i], static_cast<int>(i), *item), userId);
    }
}

void MVPlaylistAnalytics::trackErrors(const std::shared_ptr<MVUniversalPlaylist>& playlist,
                                      const std::string& userId) {
    if (!playlist)
        return;
    for (const MVUniversalPlaylistTrack* track : playlist->tracks()) {
        // The text names one problem at most, so a track with both a bad file and a failed
        // transfer sends a single event.
        const std::string text = MVTrackProblems::englishErrorText(*playlist, *track);
        if (!text.empty())
            analytics_.trackEvent("Errors", Analytics::ActionViewed, Analytics::ViewPlaylistDetailsPage,
                                  {{"ERROR_TYPE", Json::Value(text)}}, userId);
    }
}

void MVPlaylistAnalytics::trackDroppedConnection(const std::string& userId) {
    // The element is left empty; the view alone tells this event apart.
    analytics_.trackEvent("", Analytics::ActionViewed, Analytics::ViewDroppedConnection, {}, userId);
}

void MVPlaylistAnalytics::trackTransferComplete(double lastSyncSeconds, const std::string& userId) {
    analytics_.trackEvent("Transfer Complete", Analytics::ActionShown, Analytics::ViewPlaylistDetailsPage,
                          {{"TRANSFER_TIME", Json::Value(static_cast<Json::Int64>(transferTime(lastSyncSeconds)))}},
                          userId);
}

void MVPlaylistAnalytics::trackTransferCancel(const std::string& userId) {
    analytics_.trackEvent("Transfer Cancel Button", Analytics::ActionTapped, Analytics::ViewPlaylistDetailsPage, {},
                          userId);
}

void MVPlaylistAnalytics::trackListSpinnerStart(const std::string& userId) {
    analytics_.trackEvent("List Spinner | Start", Analytics::ActionViewed, Analytics::ViewPlaylistListView, {},
                          userId);
}

void MVPlaylistAnalytics::trackListSpinnerCancel(const std::string& userId) {
    analytics_.trackEvent("List Spinner | Cancel", Analytics::ActionTapped, Analytics::ViewPlaylistListView, {},
                          userId);
}
