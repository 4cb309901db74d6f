#pragma once

#include "music/ui/troubleshooting/MVMusicLinkLabel.h"
#include "music/ui/troubleshooting/MVMusicTroubleshootingScreenViewController.h"

// The second tip: networks that want a sign-in in a browser do not suit the
// watch; with a link to the supported networks.
class MVMusicTroubleshootingSecondScreenViewController : public MVMusicTroubleshootingScreenViewController {
public:
    static const Content PageContent;
    static constexpr unsigned HelpArticleString = 181;

    explicit MVMusicTroubleshootingSecondScreenViewController(MVMusicScreenContext* context, QWidget* parent = nullptr);

    MVMusicLinkLabel& helpLink() { return helpLink_; }

protected:
    void layoutPageControls(int width, int height, double scale) override;

private:
    MVMusicLinkLabel helpLink_;
};
