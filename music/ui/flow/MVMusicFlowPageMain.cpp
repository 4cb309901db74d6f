/*
 * Adds a single step to the plain page: attaching it records the playlist view as seen, when there
 * is a context. Back requests need no code here, as the base page forwards them.
 */
#include "music/ui/flow/MVMusicFlowPageMain.h"

#include "music/ui/base/MVMusicScreenContext.h"
#include "servicelink/Analytics.h"

MVMusicFlowPageMain::MVMusicFlowPageMain(std::unique_ptr<MVViewControllerWithNavigation> screen,
                                         MVMusicScreenContext* context)
    : MVMusicFlowPage(std::move(screen), context) {}

void MVMusicFlowPageMain::attach(MVMusicFlowPageDelegate* delegate) {
    MVMusicFlowPage::attach(delegate);
    if (context_)
        context_->trackEvent("Playlist List Container", Analytics::ActionViewed, Analytics::ViewPlaylistListView);
}
