#pragma once

#include "music/ui/troubleshooting/MVMusicTroubleshootingScreenViewController.h"

// The third tip: Bluetooth may get in the way of the transfer.
class MVMusicTroubleshootingThirdScreenViewController : public MVMusicTroubleshootingScreenViewController {
public:
    static const Content PageContent;

    explicit MVMusicTroubleshootingThirdScreenViewController(MVMusicScreenContext* context, QWidget* parent = nullptr);
};
