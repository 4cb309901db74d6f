#pragma once

#include "music/ui/flow/MVMusicFlowPage.h"

// The page of the music window, which the user leaves only by its back
// control or by logging out.
class MVMusicFlowPageMain : public MVMusicFlowPage {
public:
    MVMusicFlowPageMain(std::unique_ptr<MVViewControllerWithNavigation> screen, MVMusicScreenContext* context);

    void attach(MVMusicFlowPageDelegate* delegate) override;
};
