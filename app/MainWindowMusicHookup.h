#pragma once

#include "app/MainWindowMusic.h"
#include "app/MainWindowMusicHost.h"
#include "music/context/MVMusicLoginManager.h"
#include "music/ui/adapters/MVMusicContextScreens.h"
#include "music/ui/flow/MVMusicFlowController.h"
#include "platform/ui/MessageWindow.h"

#include <QtCore/QObject>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class MVMusicContext;

namespace Site {
class TrackerInfo;
}

// The main window's side of the native music screens, on the program's music
// context and the window's music host: the music entry that opens the screens or a sign-in page, the end
// of a native password login, closing the screens, the window's answers as
// the flow's delegate, and the sign-in state handed to the page. It lives no
// longer than the window and the context it is made with. UI thread only:
// sign-in changes from other threads are posted to its own message window.
class MainWindowMusicHookup : public MainWindowMusic,
                              public MVMusicFlowControllerDelegate,
                              public MVMusicLoginManagerListener {
public:
    // The messages of its own window: the sign-in state changed (wParam 1
    // signed in, 0 out); the flows that have finished may go.
    static constexpr unsigned MusicStatusMessage = 0x8040;
    static constexpr unsigned ReleaseFinishedMessage = 0x8041;

    MainWindowMusicHookup(MainWindowMusicHost& window, MVMusicContext& context,
                          MVMusicFlowController::MainScreenFactory makeMainScreen);
    ~MainWindowMusicHookup() override;

    MainWindowMusicHookup(const MainWindowMusicHookup&) = delete;
    MainWindowMusicHookup& operator=(const MainWindowMusicHookup&) = delete;

    bool isSignedIn() const override;
    std::string userId() const override;
    bool isSyncing() const override;
    void logout(bool reset) override;
    void signIn(const Site::OAuth& tokens) override;
    void login(const std::string& userName, const std::string& password) override;
    void showMusicLoginPage() override;
    void closeMusicFlow() override;
    void relayoutPage() override;

    void flowControllerDidFinish(MVMusicFlowController* controller, int result) override;
    std::string backButtonTitle() override;

    void loggedIn(MVMusicLoginManager* manager) override;
    void loggedOut(MVMusicLoginManager* manager) override;

    // The music screens shown now, or null.
    MVMusicFlowController* musicFlowController() const { return musicFlowController_.get(); }

private:
    void loginFinished(const std::string& userName, const std::optional<Site::OAuth>& tokens,
                       const std::optional<Site::TrackerInfo>& tracker);
    // The window comes up with the sign-in page again.
    void showLoginPageAgain();
    void onMessage(unsigned code, uintptr_t wParam);

    MainWindowMusicHost& window_;
    MVMusicContext& context_;
    const std::shared_ptr<MVMusicLoginManager> loginManager_;
    MVMusicContextScreens screens_;
    MVMusicFlowController::MainScreenFactory makeMainScreen_;
    std::shared_ptr<MVMusicFlowController> musicFlowController_;
    // Finished flows, kept until the handler that finished them has
    // returned: the flow's own finish handler reaches closeMusicFlow.
    std::vector<std::shared_ptr<MVMusicFlowController>> finished_;
    QObject windowObject_;
    platform::ui::MessageWindow messageWindow_;
};
