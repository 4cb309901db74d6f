#pragma once

#include "app/InPageCommand.h"
#include "app/LocalRequests.h"
#include "app/MainWindowChannels.h"
#include "app/MainWindowClientMutex.h"
#include "app/MainWindowMusicHost.h"
#include "app/MainWindowPageFlow.h"
#include "messages/ServiceMessage.pb.h"
#include "platform/ui/MessageWindow.h"
#include "site/OAuth.h"
#include "toolkit/TextConversion.h"
#include "webview/Browser.h"
#include "webview/CEFBaseWebViewDialog.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

class CEFPopUpWebViewDialog;

namespace platform {
namespace ui {
class PowerEvents;
}
}  // namespace platform

// The main window of the client: one web view showing the client web
// application or the program's local pages, as its page flow decides, with
// the two channels to the sync service, the in-page commands of the
// "movaro:" scheme, the page bridge's requests relayed to the service and
// its answers handed to the page, one pop-up window at a time, the
// computer's sleep, the client-wide mutex and the music check on closing.
// The page flow and the music hookup reach it only as their hosts. The
// application makes the one instance, binds its callbacks and makes it the
// handler of every page's window.external. UI thread only.
class CEFWebViewDialog : public CEFBaseWebViewDialog, public MainWindowMusicHost, private MainWindowPageHost {
public:
    static constexpr unsigned ServiceProxyCheckMessage = 0x8010;
    static constexpr unsigned OpenMusicScreensMessage = 0x8019;
    // Sent to the window's direct child windows (the music window among them)
    // when the application becomes active (wParam 1) or inactive (0).
    static constexpr unsigned ApplicationActivatedMessage = 0x806D;
    static constexpr uintptr_t ReconnectTimer = 9;

    CEFWebViewDialog();
    ~CEFWebViewDialog() override;

    MainWindowPageFlow& pageFlow() { return pageFlow_; }
    // The page flow's requests of the application.
    void showWithMode(int request) { pageFlow_.showWithMode(request); }
    void navigateWhenReady(const std::wstring& mode) override { pageFlow_.navigateWhenReady(mode); }
    void showMainPage(MainWindowPageFlow::PageMode mode, bool force) { pageFlow_.showMainPage(mode, force); }
    void restartMainFlow() { pageFlow_.restartMainFlow(); }
    MainWindowPageFlow::PageMode getPageMode() const { return pageFlow_.getPageMode(); }
    void setCrashReporting(CrashReporting* crashReporting) { pageFlow_.setCrashReporting(crashReporting); }
    // The status channel is open: the service is reachable.
    bool isServiceReachable() const { return channels_.hasStatusChannel(); }
    // The channel that carries the pages' requests; none once the window has
    // taken in its loss.
    bool hasServiceChannel() { return channels_.hasServiceChannel(); }
    // Adds the UI locale to the URL (the page flow's loading).
    void loadURL(const std::wstring& url) override { pageFlow_.loadURL(MovaroWinToolkit::Utf16ToUtf8(url)); }

    // The window that takes the posted messages and runs the timers.
    platform::ui::MessageWindow& messageWindow() { return *messageWindow_; }

    // The music feature; null while the program has none.
    MainWindowMusic* music = nullptr;
    // Bound by the application.
    std::function<void()> exportLogsCallback;
    std::function<void()> openOptionsCallback;
    std::function<void()> sendProxySettingsCallback;
    std::function<void()> checkForUpdatesCallback;

    // The page bridge: nine functions answered here, the others by the base.
    bool Execute(const std::string& name, const BridgeValueList& arguments, BridgeValue& retval) override;
    void InvokeNativeMethod(const BridgeValueList& arguments);
    void handleServiceMessage(const TavrinoMessages::ServiceMessage& message);

    bool OnBeforeBrowse(Browser& browser, const std::string& url, bool isMainFrame, bool isRedirect) override;
    void OnLoadEnd(Browser& browser, bool, int) override {
        pageFlow_.onLoadEnd(browser.GetURL());
        loading = false;
    }
    void OnLoadError(Browser& browser, bool isMainFrame, int errorCode, const std::string& errorText,
                     const std::string& failedUrl) override;
    bool OnCertificateError(Browser& browser, int errorCode, const std::string& url,
                            const AllowCallback& callback) override;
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
    void showMainMenu() override { showMainPage(MainWindowPageFlow::Start, true); }
    void requestMainMenu() override { showWithMode(MainWindowPageFlow::Start); }
    void showLocalLoginPage(const std::string& loginKey) override { pageFlow_.showLocalLoginPage(loginKey); }
    bool isMusicLoginPending() const override { return pageFlow_.isMusicLoginPending(); }
    void notifyMusicStatusChanged(bool signedIn) override { pageFlow_.notifyMusicStatusChanged(signedIn); }
    void setCommandBlocked(InPageCommand command, bool blocked) override;
    void openMusicScreensLater() override { messageWindow_->postMessage(OpenMusicScreensMessage, 0, 0); }
    void setMusic(MainWindowMusic* feature) override { music = feature; }

    // Commands refused while the music screens are shown.
    std::set<InPageCommand> blockedCommands;

protected:
    void OnInitDialog() override;
    bool OnCancel() override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // What the page flow asks of the window.
    void loadPage(const std::string& url) override {
        CEFBaseWebViewDialog::loadURL(MovaroWinToolkit::Utf8ToUtf16(url));
    }
    void showLocalPage(const std::string& pageName) override {
        CEFBaseWebViewDialog::loadURL(makeAssetURL(MovaroWinToolkit::Utf8ToUtf16(pageName)));
    }
    bool runScript(const std::string& script) override {
        return executeJavaScript(MovaroWinToolkit::Utf8ToUtf16(script));
    }
    void postWindowMessage(unsigned code, uintptr_t wParam, intptr_t lParam) override {
        messageWindow_->postMessage(code, wParam, lParam);
    }
    void setWindowTimer(uintptr_t timerId, unsigned periodMs) override { messageWindow_->setTimer(timerId, periodMs); }
    void killWindowTimer(uintptr_t timerId) override { messageWindow_->killTimer(timerId); }
    void setTitle(const QString& title) override { setWindowTitle(title); }
    void showWindowNormal() override;
    void requestClose(bool overrulePage) override;
    QWidget* dialogParent() override { return this; }
    bool askWebViewProxyCredentials() override { return showProxyAuthDialogWebView(); }
    bool takeProxyChallenge() override { return std::exchange(proxyChallenged, false); }
    MainWindowMusic* musicFeature() override { return music; }
    void sendProxySettings() override {
        if (sendProxySettingsCallback)
            sendProxySettingsCallback();
    }
    void checkForUpdates() override {
        if (checkForUpdatesCallback)
            checkForUpdatesCallback();
    }

    bool handleWindowMessage(unsigned code, uintptr_t wParam, intptr_t lParam);
    void onTimer(uintptr_t timerId);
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

    std::unique_ptr<platform::ui::MessageWindow> messageWindow_;
    MainWindowChannels channels_;
    // After the window and the channels it uses; its status checker posts to
    // the message window, so it goes before that.
    MainWindowPageFlow pageFlow_;
    std::unique_ptr<CEFPopUpWebViewDialog> popupDialog_;
    std::unique_ptr<CEFPopUpWebViewDialog> closingPopupDialog_;
    std::optional<Site::OAuth> pendingOAuth_;
    bool computerSleeping_ = false;
    bool applicationActive_ = false;
    bool justWokeUp_ = false;
    MainWindowClientMutex clientMutex_;
    LocalRequests localRequests_;
    std::unique_ptr<platform::ui::PowerEvents> powerEvents_;
};
