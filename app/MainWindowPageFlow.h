#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CrashReportConsent;
class CrashReporting;
class MainWindowChannels;
class MainWindowMusic;
class ProxyAuthDailog;
class QString;
class QWidget;
class ServerStatusChecker;

// What the page flow asks of the window it runs in. The main window
// implements it; a test puts a fake in its place.
class MainWindowPageHost {
public:
    virtual ~MainWindowPageHost() = default;

    // The program's own navigations, which the browse hook lets through: a
    // URL, and a local page of the "asset:" scheme by its file name.
    virtual void loadPage(const std::string& url) = 0;
    virtual void showLocalPage(const std::string& pageName) = 0;
    // False when the window has no browser yet.
    virtual bool runScript(const std::string& script) = 0;
    // The window's posted messages and timers; what the window does not take
    // itself comes back to the flow's handleWindowMessage and onTimer.
    // Messages may be posted from any thread (the status checker's worker).
    virtual void postWindowMessage(unsigned code, uintptr_t wParam, intptr_t lParam) = 0;
    virtual void setWindowTimer(uintptr_t timerId, unsigned periodMs) = 0;
    virtual void killWindowTimer(uintptr_t timerId) = 0;

    virtual void setTitle(const QString& title) = 0;
    // Shows the window normally, on top and with the focus.
    virtual void showWindowNormal() = 0;
    // Closes the window; overruling the confirmation the page asked for
    // when told to.
    virtual void requestClose(bool overrulePage) = 0;
    // The parent of the questions the flow asks.
    virtual QWidget* dialogParent() = 0;
    // The web views' proxy prompt; false when it was not confirmed.
    virtual bool askWebViewProxyCredentials() = 0;
    // Whether a proxy challenged the browser since the last time asked.
    virtual bool takeProxyChallenge() = 0;
    // The music feature; null while the program has none.
    virtual MainWindowMusic* musicFeature() = 0;
    // The application's part: the proxy settings to the service, the
    // update check.
    virtual void sendProxySettings() = 0;
    virtual void checkForUpdates() = 0;
};

// The page flow of the main window: which page it shows (the loading page,
// the configured main page after a server status check, the local pages for
// a stopped service, a failed load and the store-app steps), what follows a
// load's end, failure or bad certificate, the reactions to the status check,
// the crash-report consent and the two proxy prompts. It belongs to the main
// window, which hands it the posted messages and timers it does not take
// itself, its load events, and the channels to the service. UI thread only:
// the status checker's answers are posted to the window and handled here.
class MainWindowPageFlow {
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

    static constexpr uintptr_t NetworkErrorTimer = 12;
    static constexpr uintptr_t StoreAppTimer = 13;
    static constexpr unsigned TimerPeriodMs = 1000;

    MainWindowPageFlow(MainWindowPageHost& host, MainWindowChannels& channels);
    ~MainWindowPageFlow();
    MainWindowPageFlow(const MainWindowPageFlow&) = delete;
    MainWindowPageFlow& operator=(const MainWindowPageFlow&) = delete;

    // Requests of the application (1 main page, 2 service proxy prompt,
    // 3 store-app pages, 4 music).
    void showWithMode(int request);
    // Keeps the mode for the next main-page load and shows the loading page;
    // nothing while the store-app pages are shown.
    void navigateWhenReady(const std::wstring& mode);
    void showMainPage(PageMode mode, bool force);
    void restartMainFlow();
    void startService();
    PageMode getPageMode() const { return pageMode; }
    // The window is set up: no mode and no main page are pending.
    void windowInitialized();
    // The music sign-in page's way back: the main flow starts again from the
    // main menu.
    void returnToMainFlow();
    // The music sign-in page is up: the pending mode is the login key.
    bool isMusicLoginPending() const;

    void loadURL(const std::string& url);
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

    // Tells the page's client library whether the music user is signed in.
    void notifyMusicStatusChanged(bool signedIn);
    void setOptionsLinkVisible(bool visible);

    // The crash objects whose consent the window asks for; null asks nothing.
    void setCrashReporting(CrashReporting* crashReporting);
    // The store-app state (SystemInfo's by default), for tests to replace.
    std::function<int()> storeAppState;
    // Set by the application before it posts the service proxy check.
    bool optionsLinkVisible = false;

    // The window's load events, for the URL its browser shows or failed to.
    void onLoadEnd(const std::string& url);
    void onLoadError(int errorCode, const std::string& errorText, const std::string& failedUrl);
    // A certificate error other than 0 ends on the network error page.
    void onCertificateError(int errorCode, const std::string& url);

    // Handles a posted message; false for a code it does not know.
    bool handleWindowMessage(unsigned code, uintptr_t wParam, intptr_t lParam);
    void onTimer(uintptr_t timerId);
    void stopTimer(uintptr_t timerId);

    void updateWindowTitle();
    void closeMusicFlow();
    void cancelServerStatusCheck();
    // The window closes while the crash-report question is open: the
    // waiting dumps are deleted and the uploader starts again.
    void dropOpenCrashReportQuestion();
    // Asks for the service's proxy credentials.
    void showProxyAuthDialogInternal();
    void checkForUpdates();

private:
    void startTimer(uintptr_t timerId);
    void upgradeStep();
    void loadMainPage();
    void runScript(const std::string& script);
    void updateAppVersionString();

    // Crash-report consent and the server's answers.
    void handlePendingCrashReports();
    void bindServerStatusCallbacks(bool loadMainPage, bool retry);
    void startServerStatusCheck();
    void serverStatusSupportedCallback(bool loadMainPage);
    void serverStatusUnsupportedCallback(bool hasMessage, int kind, bool retry);
    void showUnsupportedStatusDialog();
    void askWebViewProxyCredentials();
    void startUpdater();
    // Texts of the program (UTF-8) for the web view's wide-text calls.
    static std::wstring wide(const std::string& text);

    void showPage(const char* pageName);
    // What showMainPage does for the page mode now set.
    void pageAction(bool force);
    void showAnotherTaskRunning();

    MainWindowPageHost& host_;
    MainWindowChannels& channels_;
    PageMode pageMode = None;
    bool mainPagePending = false;
    std::string pendingMode;
    bool statusCheckInFlight = false;
    bool statusLoadMainPage_ = true;
    bool statusRetry_ = true;
    CrashReporting* crashReporting_ = nullptr;
    std::unique_ptr<CrashReportConsent> consent_;
    std::unique_ptr<ProxyAuthDailog> serviceProxyAuthDialog_;
    // Last: its worker posts to the window, so it goes first.
    std::unique_ptr<ServerStatusChecker> statusChecker_;
};
