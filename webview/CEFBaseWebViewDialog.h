#pragma once

#include "webview/BridgeValue.h"
#include "webview/ClientHandler.h"
#include "webview/V8Handler.h"

#include <functional>
#include <memory>
#include <string>

#include <QtWidgets/QDialog>

class ProtectedModeAlertDialog;
class ProxyAuthDailog;

namespace platform {
namespace ui {
class SleepInhibitor;
}
}  // namespace platform

// The window of one web view: a browser filling the dialog, whose client and
// page-bridge handler the dialog is at the same time. It sizes itself from
// the size file or on the page's request, loads URLs (also before its
// browser exists), runs scripts in the page, filters keys, closes in two
// steps (the page's unload handlers first, then an optional confirmation the
// page asked for), keeps the computer awake on request, answers the
// browser's proxy challenges and the fourteen bridge functions every web
// window shares. The main window and the pop-up derive from it.
//
// The window is set up when it is first shown (OnInitDialog); its browser
// is created then, unless the engine creates it into this dialog for a
// pop-up. Closing hides the window and lets the browser go; the owner
// deletes the object. UI thread only.
class CEFBaseWebViewDialog : public QDialog, public ClientHandler, public V8Handler {
public:
    // For a browser the engine creates into this dialog (a pop-up).
    struct BrowserCreatedElsewhere {};

    explicit CEFBaseWebViewDialog(QWidget* parent = nullptr);
    CEFBaseWebViewDialog(BrowserCreatedElsewhere, QWidget* parent = nullptr);
    ~CEFBaseWebViewDialog() override;

    virtual void loadURL(const std::wstring& url);
    virtual void closeBrowser();
    virtual void onCapsLockStateChanged(bool on);

    void openURL(const std::wstring& url);
    static std::wstring makeAssetURL(const std::wstring& pageName);
    void loadAssetPage(const std::wstring& pageName);
    bool executeJavaScript(const std::wstring& script);
    // Sizes the dialog so that its client area measures the logical size at
    // the screen's resolution, keeping its centre; at most the screen's
    // available area (logged), and nothing for a size not above 0 (logged).
    void setClientWindowSize(long long width, long long height);
    void closeWindow();
    // Opens http, https and "streamapp:" URLs with the desktop's handler;
    // other schemes are refused and logged.
    void openInExternalBrowser(const std::string& url);
    bool showProxyAuthDialogWebView();
    // Keeps a confirmed prompt's answers as the web views' proxy credentials:
    // the do-not-ask choice for this run, the remember choice in the
    // registry, the user name and the password.
    static void storeProxyAnswers(const ProxyAuthDailog& dialog);
    bool makeSleepDisabled(bool disable);

    // The page asks to confirm closing with its caption and text; false when
    // the window has no confirmation dialog (before it was shown or once gone).
    bool requestCloseConfirmation(const std::wstring& title, const std::wstring& text);
    void allowClose() { preventClose = false; }
    bool isCapsLockOn() const { return capsLockOn; }

    // Called once, when the window is about to go.
    std::function<void()> closedCallback;

    // The base's bridge functions; false for a name it does not know.
    bool Execute(const std::string& name, const BridgeValueList& arguments, BridgeValue& retval) override;

    // What the engine asks of every web window.
    bool OnProcessMessageReceived(Browser& browser, const ProcessMessage& message) override;
    void OnBeforeContextMenu(Browser& browser, ContextMenuModel& model) override;
    bool OnConsoleMessage(Browser& browser, int level, const std::string& message, const std::string& source,
                          int line) override;
    void OnBeforeDownload(Browser& browser, const DownloadItem& item, const std::string& suggestedName,
                          const BeforeDownloadCallback& callback) override;
    void OnDownloadUpdated(Browser& browser, const DownloadItem& item) override;
    bool OnDragEnter(Browser& browser, unsigned allowedOperations) override;
    bool OnRequestGeolocationPermission(Browser& browser, const std::string& origin,
                                        const AllowCallback& callback) override;
    bool OnPreKeyEvent(Browser& browser, const KeyEvent& event) override;
    bool OnBeforePopup(Browser& browser, const std::string& targetUrl, PopupTarget& target) override;
    void OnAfterCreated(const std::shared_ptr<Browser>& browser) override;
    bool DoClose(Browser& browser) override;
    void OnBeforeClose(Browser& browser) override;
    void OnLoadingStateChange(Browser& browser, bool isLoading, bool canGoBack, bool canGoForward) override;
    void OnLoadError(Browser& browser, bool isMainFrame, int errorCode, const std::string& errorText,
                     const std::string& failedUrl) override;
    bool OnBeforeBrowse(Browser& browser, const std::string& url, bool isMainFrame, bool isRedirect) override;
    bool GetAuthCredentials(Browser& browser, bool isProxy, const std::string& host, int port,
                            const std::string& realm, const std::string& scheme,
                            const AuthCallback& callback) override;
    bool OnQuotaRequest(Browser& browser, const std::string& origin, int64_t newSize,
                        const AllowCallback& callback) override;
    void OnProtocolExecution(Browser& browser, const std::string& url, bool& allowOsExecution) override;
    bool OnCertificateError(Browser& browser, int errorCode, const std::string& url,
                            const AllowCallback& callback) override;
    void OnRenderProcessTerminated(Browser& browser, TerminationStatus status) override;

    // The last download that completed; empty before.
    std::string lastDownloadPath();

    static constexpr int DefaultWidth = 650;
    static constexpr int DefaultHeight = 450;
    static constexpr int64_t MaxQuota = 20971520;

protected:
    virtual void OnInitDialog();
    void createBrowser();
    // Sets the system's sleep state; true when that worked.
    virtual bool setThreadExecutionState(bool disableSleep);

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    bool loading = false;
    bool loadRequested = true;
    std::string pendingURL;
    std::unique_ptr<ProxyAuthDailog> proxyAuthDialog;
    bool firstProxyChallenge = false;
    bool proxyChallenged = false;
    bool browserCreatedElsewhere = false;
    bool capsLockOn = false;
    bool preventClose = false;
    std::unique_ptr<ProtectedModeAlertDialog> closeAlertDialog;
    bool sleepDisabled = false;

    // Whether the close may go on (the user did not choose to stay).
    virtual bool OnCancel();

private:
    void OnNcDestroy();
    void fillWithBrowser();
    void readCapsLock(bool notify);

    bool initialized_ = false;
    bool destroyed_ = false;
    std::string lastDownloadPath_;
    std::unique_ptr<platform::ui::SleepInhibitor> sleepInhibitor_;
};
