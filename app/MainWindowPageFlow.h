#pragma once

#include "app/MainWindowChannels.h"
#include "webview/CEFBaseWebViewDialog.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class CrashReportConsent;
class CrashReporting;
class MainWindowMusic;
class ProxyAuthDailog;
class ServerStatusChecker;

namespace platform {
namespace ui {
class MessageWindow;
}
}  // namespace platform

// The page flow of the main window: which page it shows (the loading page,
// the configured main page after a server status check, the local pages for
// a stopped service, a failed load and the store-app steps), what follows a
// load's end, failure or bad certificate, the reactions to the status check,
// the crash-report consent and the two proxy prompts. The window's posted
// messages and timers arrive here first; CEFWebViewDialog adds the channels'
// notices, the in-page commands and the bridge. UI thread only: the status
// checker's answers are posted to the window and handled here.
class MainWindowPageFlow : public CEFBaseWebViewDialog {
public:
    enum PageMode : int32_t { None = 0, Start = 1, Loading = 2, StoreAppUpgrade = 3 };

    // The window messages of the page flow.
    static constexpr unsigned LoadEndMessage = 0x8013;
    static constexpr unsigned ShowMainPageMessage = 0x8015;
    static constexpr unsigned UnsupportedStatusMessage = 0x8016;
    static constexpr unsigned WebViewProxyPromptMessage = 0x8017;
    static constexpr unsigned PendingCrashReportsMessage = 0x8018;
    static constexpr unsigned ShowLoadingPageMessage = 0x801A;
    static constexpr unsigned ServiceProxyPromptMessage = 0x8012;
    // The status checker's two answers, posted from its worker.
    static constexpr unsigned StatusSupportedMessage = 0x8030;
    static constexpr unsigned StatusUnreachableMessage = 0x8031;

    static constexpr uintptr_t ReconnectTimer = 9;
    static constexpr uintptr_t NetworkErrorTimer = 12;
    static constexpr uintptr_t StoreAppTimer = 13;
    static constexpr unsigned TimerPeriodMs = 1000;

    MainWindowPageFlow();
    ~MainWindowPageFlow() override;

    // Requests of the application (1 main page, 2 service proxy prompt,
    // 3 store-app pages, 4 music).
    void showWithMode(int request);
    // Keeps the mode for the next main-page load and shows the loading page;
    // nothing while the store-app pages are shown.
    virtual void navigateWhenReady(const std::wstring& mode);
    void showMainPage(PageMode mode, bool force);
    void restartMainFlow();
    void startService();
    PageMode getPageMode() const { return pageMode; }
    // The status channel is open: the service is reachable.
    bool isServiceReachable() const { return channels.hasStatusChannel(); }

    void loadURL(const std::wstring& url) override;
    // Adds "p_lcl" with the UI locale code unless the URL has one.
    static std::string addLocaleParameter(const std::string& url);
    // The configured main page, with "mode" when a mode is pending.
    std::string mainPageURL() const;
    static std::string localeCode();

    // The page loaders.
    void showNetworkErrorPage();
    void showServiceNotRunningPage();
    void showLocalMainPage();
    void showTroubleshootingPage();
    void showLoadingPage();
    void showDownloadAppPage();
    void showSignInAppPage();
    void showReadyToUninstallPage();
    void showMusicTrackerNotFoundPage();
    // The program's own sign-in page of the music feature in place of the
    // main page: the status check stops, and the login key becomes the
    // pending mode that marks the sign-in page as up.
    void showLocalLoginPage(const std::string& loginKey);

    // Shows the window normally, on top and with the focus.
    void showWindowNormal();
    // Tells the page's client library whether the music user is signed in.
    void notifyMusicStatusChanged(bool signedIn);

    // The crash objects whose consent the window asks for; null asks nothing.
    void setCrashReporting(CrashReporting* crashReporting);
    // The music feature; null while the program has none.
    MainWindowMusic* music = nullptr;
    // The store-app state (SystemInfo's by default), for tests to replace.
    std::function<int()> storeAppState;

    // Bound by the application.
    std::function<void()> exportLogsCallback;
    std::function<void()> openOptionsCallback;
    std::function<void()> sendProxySettingsCallback;
    std::function<void()> checkForUpdatesCallback;

    // Set by the application before it posts the service proxy check.
    bool optionsLinkVisible = false;

    void OnLoadEnd(Browser& browser, bool isMainFrame, int httpStatusCode) override;
    void OnLoadError(Browser& browser, bool isMainFrame, int errorCode, const std::string& errorText,
                     const std::string& failedUrl) override;
    bool OnCertificateError(Browser& browser, int errorCode, const std::string& url,
                            const AllowCallback& callback) override;

    // The window that takes the posted messages and runs the timers.
    platform::ui::MessageWindow& messageWindow() { return *messageWindow_; }

protected:
    // Handles a posted message; false for a code it does not know.
    virtual bool handleWindowMessage(unsigned code, uintptr_t wParam, intptr_t lParam);
    virtual void onTimer(uintptr_t timerId);
    void startTimer(uintptr_t timerId);
    void stopTimer(uintptr_t timerId);

    void updateWindowTitle();
    void closeMusicFlow();
    void upgradeStep();
    void loadMainPage();
    void runScript(const std::string& script);
    void setOptionsLinkVisible(bool visible);
    void updateAppVersionString();

    // Crash-report consent and the server's answers.
    void handlePendingCrashReports();
    // The window closes while the crash-report question is open: the
    // waiting dumps are deleted and the uploader starts again.
    void dropOpenCrashReportQuestion();
    void bindServerStatusCallbacks(bool loadMainPage, bool retry);
    void startServerStatusCheck();
    void cancelServerStatusCheck();
    void serverStatusSupportedCallback(bool loadMainPage);
    void serverStatusUnsupportedCallback(bool hasMessage, int kind, bool retry);
    void showUnsupportedStatusDialog();
    void askWebViewProxyCredentials();
    void showProxyAuthDialogInternal();
    void startUpdater();
    void checkForUpdates();
    // Texts of the program (UTF-8) for the web view's wide-text calls.
    static std::wstring wide(const std::string& text);

    PageMode pageMode = None;
    bool mainPagePending = false;
    std::string pendingMode;
    bool statusCheckInFlight = false;
    std::unique_ptr<platform::ui::MessageWindow> messageWindow_;
    MainWindowChannels channels;

private:
    void showPage(const char* pageName);
    // What showMainPage does for the page mode now set.
    void pageAction(bool force);
    void showAnotherTaskRunning();

    bool statusLoadMainPage_ = true;
    bool statusRetry_ = true;
    CrashReporting* crashReporting_ = nullptr;
    std::unique_ptr<CrashReportConsent> consent_;
    std::unique_ptr<ProxyAuthDailog> serviceProxyAuthDialog_;
    // Last: its worker posts to the message window, so it goes first.
    std::unique_ptr<ServerStatusChecker> statusChecker_;
};
