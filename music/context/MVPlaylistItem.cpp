/*
 * Answers a playlist row's questions by gathering current facts from the music context and passing
 * them to MVPlaylistItemRules, which makes the decisions. Facts are collected anew on each call,
 * while the storage figures and unread folder stay as given at construction. toggleAction turns
 * the rules' choice into an action that changes the stored selection when run, and may also cancel
 * a running upload.
 */
#include "music/context/MVPlaylistItem.h"

#include "music/context/MVMusicContext.h"
#include "music/context/MVMusicDeviceManager.h"
#include "music/context/MVMusicErrorsController.h"
#include "music/context/MVPlaylistsSelection.h"
#include "music/context/MVPlaylistsSyncManager.h"
#include "music/library/MVUniversalPlaylist.h"
#include "music/library/MergedPlaylist.h"
#include "music/library/RemotePlaylist.h"
#include "music/sync/tasks/SyncServiceOperation.h"
#include "toolkit/MVBlockAction.h"
#include "toolkit/MVMusicUtils.h"
#include "webdav/Path.h"

#include <string>

MVPlaylistItem::MVPlaylistItem(std::shared_ptr<MVUniversalPlaylist> playlist, MVMusicContext* context,
                               std::shared_ptr<const Music::StorageInfo> storageInfo,
                               std::optional<Music::UnreadFolders::Folder> unreadFolder)
    : playlist_(std::move(playlist)),
      context_(context),
      storageInfo_(std::move(storageInfo)),
      unreadFolder_(std::move(unreadFolder)) {}

// Dereferences the playlist without a test, as the other queries do, so an item needs a non-null
// one.
MVPlaylistSyncStatusCode MVPlaylistItem::syncStatus() const {
    return MVPlaylistItemRules::syncStatus(*playlist_, facts());
}

MVPlaylistNote MVPlaylistItem::note() const {
    return MVPlaylistItemRules::note(*playlist_);
}

MVUnreadFolderNote MVPlaylistItem::unreadFolderNote(int status) const {
    return MVPlaylistItemRules::unreadFolderNote(status, facts());
}

bool MVPlaylistItem::canSelect() const {
    return MVPlaylistItemRules::canSelect(*playlist_, facts());
}

bool MVPlaylistItem::canDeselect() const {
    return MVPlaylistItemRules::canDeselect(*playlist_, facts());
}

// The status is the caller's, but the facts are read now, so the two may differ in age. With
// status NotOnWatch and no storage figures, canSelect is false, the rules give ToggleNone, and the
// result is null.
std::shared_ptr<MVAction> MVPlaylistItem::toggleAction(int status) const {
    MVMusicContext* const context = context_;
    const std::string identity = playlist_->identity();
    if (!context)
        return nullptr;
    switch (MVPlaylistItemRules::toggle(status, *playlist_, facts())) {
    case MVPlaylistItemRules::ToggleSelect:
        // The context is captured as a plain pointer, so it must outlive the action. The identity
        // is copied, which lets the action outlive the item.
        return MVBlockAction::create(
            [context, identity] { context->playlistsSelection()->select(identity, MVPlaylistSelectionSourceUser); });
    case MVPlaylistItemRules::ToggleDeselect: {
        // Another computer's copy is that computer's choice: the untick is
        // for the copy the row shows, not for one it sends later elsewhere.
        const std::shared_ptr<const Music::RemotePlaylist>& remote = playlist_->mergedPlaylist()->remote;
        // The folder is fixed when the action is made, not when it runs, so it names the copy the
        // row was built from. It stays empty when there is no remote copy or this computer sent
        // it, and the untick is then stored without a folder.
        const std::string copyFolder =
            remote && remote->description.identity.sourceDevice != MVMusicUtils::machineId()
                ? WebDav::Path(remote->remotePath).parent().str()
                : std::string();
        return MVBlockAction::create([context, identity, copyFolder] {
            context->playlistsSelection()->deselect(identity, MVPlaylistSelectionSourceUser, copyFolder);
        });
    }
    case MVPlaylistItemRules::ToggleReset:
        // Takes back a waiting tick or untick, leaving the playlist with no choice stored.
        return MVBlockAction::create(
            [context, identity] { context->playlistsSelection()->reset(identity, MVPlaylistSelectionSourceUser); });
    case MVPlaylistItemRules::ToggleCancelOperation:
        return MVBlockAction::create([context, identity] {
            // The untick is stored before the upload stops: an exit while it
            // stops, or while what reached the watch goes, keeps it, and the
            // next start takes that off rather than sending the rest.
            context->playlistsSelection()->deselect(identity, MVPlaylistSelectionSourceUser);
            // By the time of the click the upload may have ended and another begun. Comparing
            // identifiers keeps the click from cancelling a different playlist's operation.
            const auto operation = context->syncManager()->currentOperation();
            if (operation && operation->identifier() == identity)
                operation->cancel();
        });
    default:
        return nullptr;
    }
}

// The snapshot and folder facts are set before the context is tested, so they hold without one.
// The rest then keep their defaults: no selection, not connected, error 0.
MVPlaylistItemRules::Facts MVPlaylistItem::facts() const {
    MVPlaylistItemRules::Facts result;
    result.hasStorageInfo = storageInfo_ != nullptr;
    result.mayBeInUnreadFolder = unreadFolder_.has_value();
    if (!context_)
        return result;
    result.selection = context_->playlistsSelection()->state(playlist_->identity());
    result.deviceConnected = context_->deviceManager()->connectionState() == Music::MovaroMusicDevice::State::Connected;
    result.currentError = context_->errorsController()->currentError();
    return result;
}
