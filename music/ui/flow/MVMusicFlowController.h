#pragma once

#include "music/ui/base/MVMusicScreenContext.h"
#include "music/ui/flow/MVMusicFlowPage.h"
#include "platform/ui/MessageWindow.h"

#include <QtCore/QObject>

#include <functional>
#include <memory>

class MVMusicFlowController;
class QWidget;

// How the music flow ended.
enum MVMusicFlowResult : int {
    // The user left the music screens by a back control.
    MVMusicFlowResultBack = 0,
    // The user logged out.
    MVMusicFlowResultLoggedOut = 1,
};

// The shell, told when the music flow is over.
class MVMusicFlowControllerDelegate {
public:
    virtual ~MVMusicFlowControllerDelegate() = default;
    virtual void flowControllerDidFinish(MVMusicFlowController* controller, int result);
    // The title of the shell's back control; the flow does not ask for it.
    virtual std::string backButtonTitle();
};

// Chooses the music screen the shell shows (the search for the watch, the
// first-run onboarding, the music window), swaps screens as the user goes
// on, and tells the shell when the flow is over. Screens are made, shown and
// deleted on the UI thread only: what other threads report is posted to the
// controller's own message window first.
class MVMusicFlowController : public MVMusicFlowPageDelegate, public MVMusicScreenContext::LoginListener {
public:
    using MainScreenFactory = std::function<std::unique_ptr<MVViewControllerWithNavigation>(MVMusicScreenContext*)>;

    // WM_APP+300 (wParam: the completed page's serial) and WM_APP+301
    // (wParam: an MVMusicFlowResult).
    static constexpr unsigned NextPageMessage = 0x812C;
    static constexpr unsigned FinishMessage = 0x812D;

    // The screens go into the host window; the music window is made by the
    // factory.
    static std::shared_ptr<MVMusicFlowController> create(MVMusicScreenContext* context, QWidget* hostWindow,
                                                         MainScreenFactory makeMainScreen);
    ~MVMusicFlowController() override;

    MVMusicFlowController(const MVMusicFlowController&) = delete;
    MVMusicFlowController& operator=(const MVMusicFlowController&) = delete;

    // Forgets a manual watch address and key, turns TLS back on, rebuilds
    // the device, listens for a logout and shows the first screen.
    void start(MVMusicFlowControllerDelegate* delegate);
    void finish(int result);
    // Lets the shown screen lay its overlays out again once the host moved.
    void relayoutPage();

    void pageDidRequestExit(MVMusicFlowPage* page) override;
    void pageDidComplete(MVMusicFlowPage* page, int code) override;
    void loggedOut() override;

    MVMusicFlowPage* currentPage() const { return currentPage_.get(); }
    platform::ui::MessageWindow& window() { return window_; }

private:
    MVMusicFlowController(MVMusicScreenContext* context, QWidget* hostWindow, MainScreenFactory makeMainScreen);

    std::unique_ptr<MVMusicFlowPage> makeNextPage();
    void showPage(std::unique_ptr<MVMusicFlowPage> page);
    void setCurrentPage(std::unique_ptr<MVMusicFlowPage> page);
    void onMessage(unsigned code, uintptr_t wParam);

    MVMusicFlowControllerDelegate* delegate_ = nullptr;
    MVMusicScreenContext* context_;
    QWidget* hostWindow_;
    MainScreenFactory makeMainScreen_;
    std::unique_ptr<MVMusicFlowPage> currentPage_;
    bool listeningForLogout_ = false;
    // The message-only window's object.
    QObject windowObject_;
    platform::ui::MessageWindow window_;
};
