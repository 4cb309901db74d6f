/*
 * Builds a one-line status text from a snapshot of the sync state. text() picks between two forms:
 * during a sync, syncingText() joins time, counter and playlist name; otherwise the line names the
 * watch's storage and adds what unreadFolders() reports. estimate() supplies the time and returns
 * an empty string when it is unknown, which syncingText() replaces with a text of its own.
 */
#include "music/context/window/MVSyncStatusText.h"

#include "music/context/MVAllPlaylistsInfo.h"
#include "music/context/texts/MVMusicStrings.h"
#include "music/context/texts/MVWindowText.h"
#include "music/library/MVUniversalPlaylist.h"
#include "music/sync/tasks/SyncServiceOperation.h"

#include <cmath>

namespace {

enum StatusStringId : unsigned {
    RemovingPlaylist = 158,
    LessThanAMinute = 159,
    EstimatedTime = 160,
    Minutes = 161,
    Hours = 162,
    PlaylistCounter = 163,
    DeterminingTime = 164,
    Storage = 165,
    NotRead = 191,
    NotReadOneMore = 192,
    NotReadMore = 193,
};

}  // namespace

std::string MVSyncStatusText::text(const Inputs& inputs) {
    if (inputs.syncing)
        return syncingText(inputs);
    // The name and the flag go in separately, so a record with an empty name can be told from no
    // record at all.
    const std::string storage =
        MVWindowText::format(MVMusicStrings::loadString(Storage),
                             MVWindowText::deviceName(inputs.trackerVersion.value_or(std::string()),
                                                      inputs.trackerVersion.has_value()));
    // A folder that could not be read holds back the playlists it may hold,
    // or leaves one of a form this version cannot read unshown: the user
    // learns which folder and why, whatever the rows show.
    const std::string unread = inputs.info ? unreadFolders(inputs.info->unreadFolders()) : std::string();
    return unread.empty() ? storage : storage + " | " + unread;
}

std::string MVSyncStatusText::unreadFolders(const std::vector<Music::UnreadFolders::Folder>& folders) {
    if (folders.empty())
        return {};
    const std::string first =
        MVMusicStrings::unreadFolderReason(static_cast<int>(folders.front().reason), folders.front().path.str());
    // Safe from wrapping below zero, as the empty list has returned above. Three folders give 2
    // here: the first is named and the others are only counted, with a separate string for exactly
    // one more.
    const unsigned long more = static_cast<unsigned long>(folders.size() - 1);
    if (more == 0)
        return MVWindowText::format(MVMusicStrings::loadString(NotRead), first);
    if (more == 1)
        return MVWindowText::format(MVMusicStrings::loadString(NotReadOneMore), first);
    return MVWindowText::format(MVMusicStrings::loadString(NotReadMore), first, more);
}

std::string MVSyncStatusText::estimate(double remainingSeconds) {
    if (remainingSeconds < 0)
        return {};
    const double minutes = remainingSeconds / 60;
    if (minutes < 1)
        return MVMusicStrings::loadString(LessThanAMinute);
    // Adding 0.5 before floor rounds halves up: 150 seconds are 2.5 minutes and show as 3, and
    // 5400 seconds are 90 minutes and show as 2 hours.
    const std::string duration =
        minutes < 60 ? MVWindowText::format(MVMusicStrings::loadString(Minutes), std::floor(minutes + 0.5))
                     : MVWindowText::format(MVMusicStrings::loadString(Hours), std::floor(minutes / 60 + 0.5));
    return MVWindowText::format(MVMusicStrings::loadString(EstimatedTime), duration);
}

std::string MVSyncStatusText::syncingText(const Inputs& inputs) {
    std::string main;
    std::string counter;
    std::string name;
    // The running operation comes first, then the last finished one, which bridges the gap between
    // two operations, and the next pending one only before anything has finished. The pending one
    // counts as running, the finished one does not.
    OperationPtr operation = inputs.currentOperation;
    bool running = operation != nullptr;
    if (!operation) {
        operation = inputs.lastFinishedOperation;
        if (!operation) {
            operation = inputs.nextPendingOperation;
            running = operation != nullptr;
        }
    }
    std::shared_ptr<MVUniversalPlaylist> playlist;
    if (operation && inputs.info)
        playlist = inputs.info->playlistForIdentity(operation->identifier());
    if (operation && operation->playlist()) {
        // The counter includes the upload under way: with 2 of 5 finished it reads 3 while one
        // runs, and stays at 2 when the finished one is shown.
        if (inputs.totalUploads != 0) {
            main = estimate(inputs.remainingTime);
            counter = MVWindowText::format(MVMusicStrings::loadString(PlaylistCounter),
                                           static_cast<long>(inputs.finishedUploads + (running ? 1 : 0)),
                                           static_cast<long>(inputs.totalUploads));
            if (playlist)
                name = playlist->name();
        }
    } else if (operation && playlist) {
        // An operation without a playlist of its own is a removal, so the name can only come from
        // the view, looked up by identifier.
        main = MVWindowText::format(MVMusicStrings::loadString(RemovingPlaylist), playlist->name());
    }
    // Reached with an unknown remaining time, where the counter still follows, and also when no
    // operation or upload total gave a text.
    if (main.empty())
        main = MVMusicStrings::loadString(DeterminingTime);
    std::string text = main;
    if (!counter.empty())
        text += " | " + counter;
    if (!name.empty())
        text += " " + name;
    return text;
}
