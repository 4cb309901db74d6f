#pragma once

#include "servicelink/Analytics.h"

#include <memory>
#include <string>
#include <vector>

class MVShownPlaylistItem;
class MVShownPlaylists;
class MVUniversalPlaylist;

namespace Music {
class SyncServiceOperation;
}

// The usage events of the music window and its tracks screen: what the user
// sees of the playlists and of transfers. Each goes through the analytics
// channel with the signed-in user's id.
class MVPlaylistAnalytics {
public:
    explicit MVPlaylistAnalytics(Analytics& analytics = Analytics::instance());

    // The ten fields of a "Playlist Loads" event for the playlist at the
    // position of the table's list, with its item.
    static Analytics::Properties playlistLoadsFields(const MVUniversalPlaylist& playlist, int position,
                                                     const MVShownPlaylistItem& item);
    // Whether the operation's end is the cancelled upload of the identity's
    // playlist, which the tracks screen of that playlist reports.
    static bool isCancelledUploadOf(const Music::SyncServiceOperation& operation, const std::string& identity);
    // The last sync's duration as whole seconds in milliseconds.
    static int64_t transferTime(double seconds);

    // One "Playlist Loads" event per playlist of the snapshot, in list
    // order; a playlist without an item is left out.
    void trackPlaylistLoads(const MVShownPlaylists& snapshot, const std::string& userId);
    // One "Errors" event per track with a problem, in track order.
    void trackErrors(const std::shared_ptr<MVUniversalPlaylist>& playlist, const std::string& userId);
    void trackDroppedConnection(const std::string& userId);
    void trackTransferComplete(double lastSyncSeconds, const std::string& userId);
    void trackTransferCancel(const std::string& userId);
    // The playlists page's spinner: a refresh started, or the user cancelled it.
    void trackListSpinnerStart(const std::string& userId);
    void trackListSpinnerCancel(const std::string& userId);

private:
    Analytics& analytics_;
};
