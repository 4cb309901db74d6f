#pragma once

#include "music/ui/troubleshooting/MVMusicTroubleshootingScreenViewController.h"

// The fourth tip: the watch must still be in transfer mode.
class MVMusicTroubleshootingFourthScreenViewController : public MVMusicTroubleshootingScreenViewController {
public:
    static const Content PageContent;

    explicit MVMusicTroubleshootingFourthScreenViewController(MVMusicScreenContext* context, QWidget* parent = nullptr);
};
