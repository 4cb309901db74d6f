#pragma once

#include "music/context/MVPlaylistSyncStatus.h"

#include <functional>
#include <memory>
#include <string>

class MVUniversalPlaylist;

// What the playlist screens read of one playlist's item: the playlist, its
// sync status, its note, and what its check button does. Each call evaluates the item anew, so a screen
// that asks again after a selection change sees the new status.
class MVShownPlaylistItem {
public:
    virtual ~MVShownPlaylistItem() = default;

    virtual std::shared_ptr<MVUniversalPlaylist> playlist() const = 0;
    virtual MVPlaylistSyncStatusCode syncStatus() const = 0;
    virtual MVPlaylistNote note() const = 0;
    // What the row waits for of a folder on the watch that could not be
    // read, naming the folder and why; "" when it waits for none.
    virtual std::string unreadFolderNote() const = 0;
    virtual bool canSelect() const = 0;
    // Whether the user's pending choice puts the playlist on the watch.
    virtual bool isSelected() const = 0;
    // What a click on the check button does in that status; empty when the
    // button does nothing.
    virtual std::function<void()> toggleAction(MVPlaylistSyncStatusCode status) const = 0;
};
