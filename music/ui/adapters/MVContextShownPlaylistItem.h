#pragma once

#include "music/ui/base/MVShownPlaylistItem.h"

#include <memory>

class MVMusicContext;
class MVPlaylistItem;

// The screens' view of one playlist item of the music context: its status,
// note and check-button action come from the item, the pending choice from
// the context's selection.
class MVContextShownPlaylistItem : public MVShownPlaylistItem {
public:
    // Empty for an empty item. The context may be null: nothing is selected.
    static std::shared_ptr<MVShownPlaylistItem> create(std::shared_ptr<MVPlaylistItem> item, MVMusicContext* context);

    MVContextShownPlaylistItem(std::shared_ptr<MVPlaylistItem> item, MVMusicContext* context);

    std::shared_ptr<MVUniversalPlaylist> playlist() const override;
    MVPlaylistSyncStatusCode syncStatus() const override;
    MVPlaylistNote note() const override;
    std::string unreadFolderNote() const override;
    bool canSelect() const override;
    bool isSelected() const override;
    std::function<void()> toggleAction(MVPlaylistSyncStatusCode status) const override;

private:
    const std::shared_ptr<MVPlaylistItem> item_;
    MVMusicContext* const context_;
};
