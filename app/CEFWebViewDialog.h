#pragma once

#include "app/InPageCommand.h"
#include "app/LocalRequests.h"
#include "app/MainWindowMusicHost.h"
#include "app/MainWindowPageFlow.h"
#include "messages/ServiceMessage.pb.h"
#include "site/OAuth.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

class CEFPopUpWebViewDialog;

namespace platform {
class NamedMutex;
namespace ui {
class PowerEvents;
}
}  // namespace platform

// The main window of the client: one web view showing the client web
// application or the program's local pages (the page flow is its base's),
// with the two channels to the sync service, the in-page commands of the
// "movaro:" scheme, the page bridge's requests relayed to the service and
// its answers handed to the page, one pop-up window at a time, the
// computer's sleep, the client-wide mutex and the music check on closing. The application makes
// the one instance, binds its callbacks and makes it the handler of every
// page's window.external. UI thread only.
class CEFWebViewDialog : public MainWindowPageFlow, public MainWindowMusicHost {
public:
    static constexpr unsigned ServiceProxyCheckMessage = 0x8010;
    static constexpr unsigned OpenMusicScreensMessage = 0x8019;
    // Sent to the window's direct child windows (the music window among them)
    // when the application becomes active (wParam 1) or inactive (0).
    static constexpr unsigned ApplicationActivatedMessage = 0x806D;
    static constexpr int ClientMutexWaitMs = 5000;

    CEFWebViewDialog();
    ~CEFWebViewDialog() override;

    // The page bridge: nine functions answered here, the others by the base.
    bool Execute(const std::string& name, const BridgeValueList& arguments, BridgeValue& retval) override;
    void InvokeNativeMethod(const BridgeValueList& arguments);
    void handleServiceMessage(const TavrinoMessages::ServiceMessage& message);

    bool OnBeforeBrowse(Browser& browser, const std::string& url, bool isMainFrame, bool isRedirect) override;
    bool OnBeforePopup(Browser& browser, const std::string& targetUrl, PopupTarget& target) override;
    void OnProtocolExecution(Browser& browser, const std::string& url, bool& allowOsExecution) override;
    void onCapsLockStateChanged(bool on) override;

    // The computer suspends (true) or has resumed (false): the page hears of
    // it, and a service connection lost meanwhile restarts nothing.
    void onPowerEvent(bool suspending);
    // The application became active or inactive: each direct child window
    // that takes messages hears of it (the windows it owns do not).
    void OnActivateApp(bool active);

    bool isPopupOpen() const;
    CEFPopUpWebViewDialog* popup() { return popupDialog_.get(); }

    // What the music hookup asks of the window.
    QWidget* musicScreensParent() override { return this; }
    void showWindowWithMainMenu() override;
    void showMainMenu() override { showMainPage(Start, true); }
    void requestMainMenu() override { showWithMode(Start); }
    void navigateWhenReady(const std::wstring& mode) override { MainWindowPageFlow::navigateWhenReady(mode); }
    void showLocalLoginPage(const std::string& loginKey) override { MainWindowPageFlow::showLocalLoginPage(loginKey); }
    // The music sign-in page is up: the pending mode is the login key.
    bool isMusicLoginPending() const override;
    void notifyMusicStatusChanged(bool signedIn) override { MainWindowPageFlow::notifyMusicStatusChanged(signedIn); }
    void setCommandBlocked(InPageCommand command, bool blocked) override;
    void openMusicScreensLater() override;
    void setMusic(MainWindowMusic* feature) override { music = feature; }

    // Commands refused while the music screens are shown.
    std::set<InPageCommand> blockedCommands;

protected:
    void OnInitDialog() override;
    bool OnCancel() override;
    bool handleWindowMessage(unsigned code, uintptr_t wParam, intptr_t lParam) override;
    void onTimer(uintptr_t timerId) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void LockClientMutex();
    void ReleaseClientMutex();
    void connectStatusListener();
    void onServiceConnectionLost();
    void checkServiceProxyRequest();
    void openMusicScreens();

    void showPopUpWebViewDialogInternal();
    void closePopup();
    void setPopupClientWindowSize(const BridgeValueList& arguments);

    void runCommand(InPageCommand command, const std::string& argument);
    void later(std::function<void()> action);
    bool isCommandAllowed(InPageCommand command) const;
    // Whether the page the window shows may give commands.
    static bool isTrustedPage(const std::string& pageUrl);
    void openMusic();
    void openMusicFlow(const std::string& argument);
    void reportLoginScreenTap(const char* element);

    bool sendActiveClientBgSync(const char* requestName);
    void updateOAuthTokens(const std::string& accessToken, const std::string& refreshToken);
    void finishMusicSetup();

    std::unique_ptr<CEFPopUpWebViewDialog> popupDialog_;
    std::unique_ptr<CEFPopUpWebViewDialog> closingPopupDialog_;
    std::optional<Site::OAuth> pendingOAuth_;
    bool computerSleeping_ = false;
    bool applicationActive_ = false;
    bool justWokeUp_ = false;
    std::unique_ptr<platform::NamedMutex> clientMutex_;
    bool clientMutexHeld_ = false;
    LocalRequests localRequests_;
    std::unique_ptr<platform::ui::PowerEvents> powerEvents_;
};
