#pragma once

#include "music/ui/troubleshooting/MVMusicLinkLabel.h"
#include "music/ui/troubleshooting/MVMusicTroubleshootingScreenViewController.h"
#include "music/ui/troubleshooting/MVWiFiNetworkName.h"
#include "platform/ui/MessageWindow.h"

// The first tip: the watch and the computer on the same Wi-Fi network. It
// names the network the computer is on, asking once a second from the
// moment it is made, and links to the help article on the watch's networks.
class MVMusicTroubleshootingFirstScreenViewController : public MVMusicTroubleshootingScreenViewController {
public:
    static const Content PageContent;
    static constexpr uintptr_t NetworkTimerId = 1;
    static constexpr unsigned NetworkTimerIntervalMs = 1000;
    static constexpr unsigned HelpArticleString = 180;

    explicit MVMusicTroubleshootingFirstScreenViewController(MVMusicScreenContext* context, QWidget* parent = nullptr);
    ~MVMusicTroubleshootingFirstScreenViewController() override;

    // Shows the network's name under its caption, or hides both.
    void updateNetworkName();
    bool networkTimerRunning() const { return networkTimer_ != 0; }

    MVLabelView& networkCaption() { return networkCaption_; }
    MVLabelView& networkName() { return networkName_; }
    MVMusicLinkLabel& helpLink() { return helpLink_; }

    // The Wi-Fi module asked; this computer's by default.
    MVWiFiNetworkName::Module wifi;

protected:
    void layoutPageControls(int width, int height, double scale) override;
    // The name is asked for as the page shows, so that the placeholder text
    // never shows while the timer's first tick is due.
    void showEvent(QShowEvent* event) override;

private:
    void onTimer(uintptr_t timerId);

    MVLabelView networkCaption_;
    MVLabelView networkName_;
    MVMusicLinkLabel helpLink_;
    uintptr_t networkTimer_ = 0;
    platform::ui::MessageWindow window_;
};
