/*
 * Presents one playlist item of the music context to the screens, asking the item again on each
 * call and caching nothing. Whether it is selected comes from the context's selection instead,
 * looked up by the playlist's identity. The item is shared, but the context is a plain pointer
 * that must stay valid as long as this object is used. create turns an empty item away; the
 * constructor does not, and the methods use the item unchecked.
 */
#include "music/ui/adapters/MVContextShownPlaylistItem.h"

#include "music/context/MVMusicContext.h"
#include "music/context/MVPlaylistItem.h"
#include "music/context/MVPlaylistsSelection.h"
#include "music/context/texts/MVMusicStrings.h"
#include "music/library/MVUniversalPlaylist.h"
#include "toolkit/MVAction.h"

std::shared_ptr<MVShownPlaylistItem> MVContextShownPlaylistItem::create(std::shared_ptr<MVPlaylistItem> item,
                                                                        MVMusicContext* context) {
    if (!item)
        return nullptr;
    return std::make_shared<MVContextShownPlaylistItem>(std::move(item), context);
}

MVContextShownPlaylistItem::MVContextShownPlaylistItem(std::shared_ptr<MVPlaylistItem> item, MVMusicContext* context)
    : item_(std::move(item)), context_(context) {}

std::shared_ptr<MVUniversalPlaylist> MVContextShownPlaylistItem::playlist() const {
    return item_->playlist();
}

MVPlaylistSyncStatusCode MVContextShownPlaylistItem::syncStatus() const {
    return item_->syncStatus();
}

MVPlaylistNote MVContextShownPlaylistItem::note() const {
    return item_->note();
}

std::string MVContextShownPlaylistItem::unreadFolderNote() const {
    const std::optional<Music::UnreadFolders::Folder>& folder = item_->unreadFolder();
    if (!folder)
        return {};
    // The wording depends on the sync status, so the status is read from the item at the time of
    // the call.
    return MVMusicStrings::unreadFolderNote(item_->unreadFolderNote(item_->syncStatus()),
                                            static_cast<int>(folder->reason), folder->path.str());
}

bool MVContextShownPlaylistItem::canSelect() const {
    return item_->canSelect();
}

bool MVContextShownPlaylistItem::isSelected() const {
    const std::shared_ptr<MVUniversalPlaylist> shown = item_->playlist();
    return context_ && shown && context_->playlistsSelection()->isSelected(shown->identity());
}

std::function<void()> MVContextShownPlaylistItem::toggleAction(MVPlaylistSyncStatusCode status) const {
    // An empty function stands for no action, so a caller must test the result before calling it.
    const std::shared_ptr<MVAction> action = item_->toggleAction(status);
    if (!action || !action->handler())
        return {};
    // The lambda holds the action, not this object, so it may run after this object is gone. The
    // handler and its context are read when it runs.
    return [action] { action->handler()(action->context()); };
}
