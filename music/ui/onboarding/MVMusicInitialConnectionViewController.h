#pragma once

#include "music/ui/base/MVMusicScreenContext.h"
#include "music/ui/base/MVMusicTextButton.h"
#include "music/ui/base/MVViewControllerWithNavigation.h"
#include "music/ui/kit/MVButton.h"
#include "music/ui/kit/MVGradientView.h"
#include "music/ui/kit/MVLabelView.h"
#include "music/ui/kit/MVProgressIndicator.h"
#include "music/ui/kit/MVRoundedButton.h"
#include "music/ui/troubleshooting/MVPageViewController.h"
#include "platform/ui/MessageWindow.h"

#include <array>
#include <functional>
#include <memory>

class MVMusicPopoverSettings;
class MVMusicTroubleshootingScreenViewController;

// The screen shown while the watch is not connected: how to put the watch
// into transfer mode, an automatic connection retrying every ten seconds,
// the gear menu and a back control; after thirty seconds without a
// connection, a button that opens the connection tips inside the screen.
class MVMusicInitialConnectionViewController : public MVViewControllerWithNavigation,
                                               public MVMusicScreenContext::ConnectionListener,
                                               public MVPageViewControllerDelegate {
public:
    static constexpr int AutoConnectionIntervalMs = 10000;
    static constexpr uintptr_t TroubleTimerId = 2;
    static constexpr unsigned TroubleTimerIntervalMs = 30000;
    // The shell's notice that the application was activated (wParam
    // non-zero) or deactivated.
    static constexpr unsigned ApplicationActivatedMessage = 0x806D;
    // Posted by the connection listener for the UI thread (wParam: the new
    // state).
    static constexpr unsigned ConnectionChangedMessage = 0x8003;

    // Starts monitoring at once. The UI language sizes some texts; the
    // calling thread's by default. The spinner is timed on the context's clock.
    explicit MVMusicInitialConnectionViewController(MVMusicScreenContext* context, uint16_t uiLanguage = 0,
                                                    QWidget* parent = nullptr);
    ~MVMusicInitialConnectionViewController() override;

    // Kills the timer, stops listening and the automatic connection, and
    // forgets the context.
    void stopMonitoring();

    void onMenuClicked();
    void onSettingsClicked();
    void showTroubleshooting();
    // What the thirty-second timer does.
    void onTroubleTimer();

    void connectionStatusChanged(int oldState, int oldError, int newState, int newError) override;
    std::string pageName(MVPageViewController* pager, QWidget* page) override;
    QWidget* pageForName(MVPageViewController* pager, const std::string& name) override;

    bool troubleTimerRunning() const { return troubleTimer_ != 0; }
    uint16_t uiLanguage() const { return uiLanguage_; }
    MVPageViewController* pager() const { return pager_.get(); }
    MVMusicTroubleshootingScreenViewController* troubleshootingScreen(int index) const;
    platform::ui::MessageWindow& window() { return window_; }

    MVMusicTextButton& backButton() { return backButton_; }
    MVLabelView& statusLabel() { return statusLabel_; }
    MVProgressIndicator& spinner() { return spinner_; }
    MVButton& settingsButton() { return settingsButton_; }
    MVRoundedButton& troubleButton() { return troubleButton_; }
    MVButton& picture() { return picture_; }
    MVLabelView& instructions() { return instructions_; }

    // How the gear menu is shown and a modal dialog run; replaceable so that
    // nothing blocks in tests.
    std::function<int(MVMusicPopoverSettings& menu, QWidget* owner, const QPoint& screenPoint)> showPopover;
    std::function<int(QDialog& dialog)> runModal;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layout();
    void onMessage(unsigned code, uintptr_t wParam);
    void trackEvent(const char* element, const char* action, const char* view);

    MVMusicScreenContext* context_;
    uint16_t uiLanguage_;
    std::shared_ptr<MVMusicScreenContext::AutoConnection> autoConnection_;
    uintptr_t troubleTimer_ = 0;
    bool listening_ = false;
    MVGradientView gradient_;
    MVMusicTextButton backButton_;
    MVLabelView statusLabel_;
    MVProgressIndicator spinner_;
    MVButton settingsButton_;
    MVRoundedButton troubleButton_;
    MVButton picture_;
    MVLabelView gettingStarted_;
    MVLabelView initiateTransfer_;
    MVLabelView instructions_;
    MVLabelView noMusic_;
    MVLabelView useApp_;
    MVLabelView transferMusic_;
    // The pager borrows a page while it shows it, so it goes first.
    std::array<std::unique_ptr<MVMusicTroubleshootingScreenViewController>, 4> troubleshootingScreens_;
    std::unique_ptr<MVPageViewController> pager_;
    platform::ui::MessageWindow window_;
};
