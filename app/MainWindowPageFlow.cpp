/*
 * Decides which page the main window shows and reacts to what happens to that page. Most of the
 * control runs through posted messages, timers and load events: a request sets pageMode and shows
 * the loading page, the end of that load starts the server status check, and the check's posted
 * answer loads the main page or leads to an error page or a dialog. The shared state is pageMode,
 * pendingMode (the "mode" parameter for the main page), mainPagePending (the next load end
 * continues to the main page) and statusCheckInFlight (an answer still counts). These must be set
 * before the step that reads them, because the continuation runs later from the event loop.
 */
#include "app/MainWindowPageFlow.h"

#include "app/AutoUpdater.h"
#include "app/CrashReportConsent.h"
#include "app/CrashReporting.h"
#include "app/MainWindowChannels.h"
#include "app/MainWindowMusic.h"
#include "app/MainWindowScripts.h"
#include "app/ServerStatusChecker.h"
#include "app/UnsupportedStatusDialog.h"
#include "app/UrlUtils.h"
#include "diagnostics/ui/CrashReportDialog.h"
#include "diagnostics/BunchCrashDumpSender.h"
#include "platform/ErrorText.h"
#include "servicelink/Analytics.h"
#include "settings/LanguageHelper.h"
#include "settings/Settings.h"
#include "site/SiteTextHelpers.h"
#include "toolkit/LogMask.h"
#include "toolkit/LogRoute.h"
#include "toolkit/ServiceControl.h"
#include "toolkit/SystemInfo.h"
#include "toolkit/TextConversion.h"
#include "uikit/ProxyAuthDailog.h"
#include "uikit/UIStrings.h"

#include <QtCore/QUrl>
#include <QtWidgets/QMessageBox>

#include <boost/algorithm/string/predicate.hpp>

#include <optional>

namespace {

// The negative values are Chromium's network error codes as onLoadError receives them. 1056 is the
// Windows error for a service that already runs, which startService takes as success.
constexpr int ErrorAborted = -3;
constexpr int ErrorUnknownUrlScheme = -302;
constexpr int ErrorTunnelConnectionFailed = -111;
constexpr uint32_t ErrorServiceAlreadyRunning = 1056;

// Bits of the store-app state, which may be set together: 6 is installed and signed in.
// upgradeStep tests them in the order 1, 4, 2, so 6 gives the ready-to-uninstall page and 3 goes
// back to the main flow.
constexpr int StoreAppTooOld = 1;
constexpr int StoreAppInstalled = 2;
constexpr int StoreAppSignedIn = 4;

const char* const MusicLoginKey = "ipAddress";

// The store-app steps are the process's, not one window's.
bool storeAppFirstStep = true;
// The state upgradeStep saw last. onTimer compares it with the present one to tell whether a page
// change is due.
int storeAppLastState = 0;

}  // namespace

MainWindowPageFlow::MainWindowPageFlow(MainWindowPageHost& host, MainWindowChannels& channels)
    : storeAppState([] { return SystemInfo::GetStoreAppState(); }),
      host_(host),
      channels_(channels),
      statusChecker_(std::make_unique<ServerStatusChecker>()) {
    bindServerStatusCallbacks(true, true);
    // The checker answers on its worker: one posted message carries the
    // answer to the UI thread, where the whole reaction runs.
    MainWindowPageHost* window = &host_;
    // The callbacks hold the host and not the flow, so the host must stay alive as long as the
    // checker does.
    statusChecker_->supportedCallback = [window] { window->postWindowMessage(StatusSupportedMessage, 0, 0); };
    statusChecker_->unreachableCallback = [window](const std::optional<std::string>& message,
                                                   ServerStatusChecker::UnreachableType kind) {
        // The message carries the kind in wParam and in lParam just whether there is a text. The
        // text stays in the checker, and the UI thread fetches it with getMessage.
        window->postWindowMessage(StatusUnreachableMessage, static_cast<uintptr_t>(kind), message ? 1 : 0);
    };
}

MainWindowPageFlow::~MainWindowPageFlow() {
    statusChecker_.reset();
}

// The pointer is kept, not owned, so the object must outlive its use here. consent_ exists exactly
// when crashReporting_ is not null, and dropOpenCrashReportQuestion relies on that when it tests
// consent_ alone.
void MainWindowPageFlow::setCrashReporting(CrashReporting* crashReporting) {
    crashReporting_ = crashReporting;
    consent_ = crashReporting ? std::make_unique<CrashReportConsent>(*crashReporting) : nullptr;
}

bool MainWindowPageFlow::handleWindowMessage(unsigned code, uintptr_t wParam, intptr_t lParam) {
    switch (code) {
    case ServiceProxyPromptMessage:
        showProxyAuthDialogInternal();
        return true;
    case LoadEndMessage:
        return true;
    case ShowMainPageMessage: {
        logDebugFormat("%s: Show main page to the user", "CEFWebViewDialog::DefWindowProcW");
        // Copied before pageAction, which in Start mode reaches restartMainFlow and there clears
        // pendingMode. With the copy the mode is put back through navigateWhenReady once the
        // messenger is recreated.
        const std::string mode = pendingMode;
        pageMode = static_cast<PageMode>(wParam);
        updateWindowTitle();
        closeMusicFlow();
        pageAction(true);
        if (channels_.recreateMessenger())
            navigateWhenReady(wide(mode));
        return true;
    }
    case UnsupportedStatusMessage:
        showUnsupportedStatusDialog();
        return true;
    case WebViewProxyPromptMessage:
        askWebViewProxyCredentials();
        return true;
    case PendingCrashReportsMessage:
        handlePendingCrashReports();
        return true;
    case ShowLoadingPageMessage:
        showLoadingPage();
        return true;
    // An answer that arrives after its check was cancelled (the window
    // closing) changes nothing.
    case StatusSupportedMessage:
        if (statusCheckInFlight)
            serverStatusSupportedCallback(statusLoadMainPage_);
        return true;
    case StatusUnreachableMessage:
        if (statusCheckInFlight)
            serverStatusUnsupportedCallback(lParam != 0, static_cast<int>(wParam), statusRetry_);
        return true;
    default:
        return false;
    }
}

void MainWindowPageFlow::onTimer(uintptr_t timerId) {
    if (timerId == NetworkErrorTimer) {
        // Stopping the timer after its first tick makes it a single delay. Left running, it would
        // load the error page again each second.
        showNetworkErrorPage();
        stopTimer(NetworkErrorTimer);
    } else if (timerId == StoreAppTimer) {
        // The poll ticks once a second, and an unchanged state is skipped so that the same page is
        // not loaded over and over. The first step is let through whatever the state, since there
        // is no earlier one to compare with.
        if (!storeAppFirstStep && storeAppState() == storeAppLastState)
            return;
        upgradeStep();
    }
}

void MainWindowPageFlow::startTimer(uintptr_t timerId) {
    host_.setWindowTimer(timerId, TimerPeriodMs);
}

void MainWindowPageFlow::stopTimer(uintptr_t timerId) {
    host_.killWindowTimer(timerId);
}

void MainWindowPageFlow::showWithMode(int request) {
    host_.showWindowNormal();
    if (request == Loading) {
        if (pageMode == None)
            showMainPage(Loading, true);
        // An option that was never set counts as false, so the prompt is posted until the user has
        // chosen not to be asked.
        const std::optional<bool> doNotAsk = Settings::instance().serviceProxyAuthDoNotAsk;
        if (!doNotAsk.value_or(false))
            host_.postWindowMessage(ServiceProxyPromptMessage, 0, 0);
        return;
    }
    // 4 is a request and not a PageMode: the window first gets the main flow if it shows nothing
    // yet, then the music feature takes over. Without a music feature the request ends there.
    if (request == 4) {
        if (pageMode == None)
            showMainPage(Start, true);
        if (MainWindowMusic* music = host_.musicFeature())
            music->showMusicLoginPage();
        return;
    }
    if (request != Start && request != StoreAppUpgrade)
        return;
    if (pageMode == StoreAppUpgrade || pageMode == request)
        return;
    // An empty window or the main flow may be replaced, but the Loading mode may not. For example,
    // request 3 while pageMode is Start opens the store-app pages, while request 1 during Loading
    // brings up the message box.
    if (pageMode == None || pageMode == Start)
        showMainPage(static_cast<PageMode>(request), true);
    else
        showAnotherTaskRunning();
}

void MainWindowPageFlow::showAnotherTaskRunning() {
    QMessageBox box(QMessageBox::Warning, UIStrings::text(132), UIStrings::text(133), QMessageBox::Ok,
                    host_.dialogParent());
    box.exec();
}

void MainWindowPageFlow::navigateWhenReady(const std::wstring& mode) {
    if (pageMode == StoreAppUpgrade)
        return;
    // Nothing loads the main page here. Both values wait for the loading page's load end, where
    // onLoadEnd sees mainPagePending and goes on, and mainPageURL later adds pendingMode to the
    // address. They are set before the page is shown so that its load end finds them.
    mainPagePending = true;
    pendingMode = MovaroWinToolkit::Utf16ToUtf8(mode);
    showLoadingPage();
}

void MainWindowPageFlow::showMainPage(PageMode mode, bool force) {
    // The store-app poll belongs to the store-app pages only.
    if (mode != StoreAppUpgrade)
        stopTimer(StoreAppTimer);
    // The mode is set first because the title and pageAction both read it.
    pageMode = mode;
    updateWindowTitle();
    closeMusicFlow();
    pageAction(force);
}

// Start without force does not restart the flow: like None, it falls to the last branch, which
// recreates the messenger and shows the service page if that fails.
void MainWindowPageFlow::pageAction(bool force) {
    if (pageMode == Start && force) {
        restartMainFlow();
    } else if (pageMode == Loading) {
        showLoadingPage();
    } else if (pageMode == StoreAppUpgrade) {
        upgradeStep();
        // The mode is tested again because upgradeStep may have left the store-app pages by
        // calling showMainPage(Start, true). The poll starts just while the sign-in bit is
        // missing, since a signed-in state is the last step.
        if (pageMode == StoreAppUpgrade && !(storeAppState() & StoreAppSignedIn))
            startTimer(StoreAppTimer);
    } else if (!channels_.recreateMessenger()) {
        showServiceNotRunningPage();
    }
}

// With a status channel the main page is loaded by way of the loading page, with no mode. Without
// one the service page stays up, and the status check still runs with both of its flags false, so
// that a plain answer starts the updater and the crash-report question but does not replace that
// page.
void MainWindowPageFlow::restartMainFlow() {
    channels_.destroyServiceChannel();
    if (channels_.hasStatusChannel()) {
        pendingMode.clear();
        mainPagePending = true;
        channels_.recreateMessenger();
        showLoadingPage();
        return;
    }
    showServiceNotRunningPage();
    if (!Settings::instance().isCheckStatusDisabled()) {
        bindServerStatusCallbacks(false, false);
        startServerStatusCheck();
    } else {
        startUpdater();
        handlePendingCrashReports();
    }
}

void MainWindowPageFlow::upgradeStep() {
    storeAppState();
    storeAppFirstStep = false;
    const int state = storeAppState();
    storeAppLastState = state;
    if (state & StoreAppTooOld) {
        stopTimer(StoreAppTimer);
        // Leaves the store-app pages altogether: pageMode becomes Start, so callers must not
        // assume the old mode after this method returns.
        showMainPage(Start, true);
    } else if (state & StoreAppSignedIn) {
        showReadyToUninstallPage();
        stopTimer(StoreAppTimer);
    } else if (state & StoreAppInstalled) {
        showSignInAppPage();
    } else if (state == 0) {
        showDownloadAppPage();
    }
}

void MainWindowPageFlow::windowInitialized() {
    pendingMode.clear();
    mainPagePending = false;
    updateWindowTitle();
}

void MainWindowPageFlow::returnToMainFlow() {
    pageMode = Start;
    updateWindowTitle();
    closeMusicFlow();
    restartMainFlow();
}

bool MainWindowPageFlow::isMusicLoginPending() const {
    // The comparison ignores case, and an empty pendingMode does not match. The mode stays set
    // after the page has loaded, so this holds until another mode replaces it or the main flow
    // restarts.
    return boost::algorithm::iequals(pendingMode, MusicLoginKey);
}

void MainWindowPageFlow::updateWindowTitle() {
    if (pageMode == Start || pageMode == Loading)
        host_.setTitle(UIStrings::text(105));
    else if (pageMode == StoreAppUpgrade)
        host_.setTitle(UIStrings::text(140));
    else
        host_.setTitle(QString());
}

void MainWindowPageFlow::closeMusicFlow() {
    if (MainWindowMusic* music = host_.musicFeature())
        music->closeMusicFlow();
}

void MainWindowPageFlow::loadURL(const std::string& url) {
    host_.loadPage(addLocaleParameter(url));
}

std::string MainWindowPageFlow::localeCode() {
    return LanguageHelper::GetLocaleName(
        LanguageHelper::GetSystemLanguageIfNotPreselected(Settings::instance().getLanguage()));
}

std::string MainWindowPageFlow::addLocaleParameter(const std::string& url) {
    const std::string code = localeCode();
    // A locale already in the address wins, so adding the parameter twice changes nothing.
    if (UrlUtils::hasQueryParameter(url, "p_lcl"))
        return url;
    return UrlUtils::addQueryParameter(url, "p_lcl", code);
}

std::string MainWindowPageFlow::mainPageURL() const {
    std::string url = Settings::instance().getMainPageURL();
    // The local main page ("local") is a file beside the program, which the
    // engine opens by its file URL.
    if (!url.empty() && url.front() == '/')
        url = QUrl::fromLocalFile(QString::fromStdString(url)).toString(QUrl::FullyEncoded).toStdString();
    // The mode may come from the command line: encoded, it stays one value.
    if (!pendingMode.empty())
        url = UrlUtils::addQueryParameter(url, "mode", UrlUtils::percentEncode(pendingMode));
    return url;
}

void MainWindowPageFlow::loadMainPage() {
    loadURL(mainPageURL());
}

void MainWindowPageFlow::showPage(const char* pageName) {
    host_.showLocalPage(pageName);
}

void MainWindowPageFlow::showNetworkErrorPage() { showPage("NetworkError.html"); }
void MainWindowPageFlow::showServiceNotRunningPage() { showPage("ServiceNotRunning.html"); }
void MainWindowPageFlow::showLocalMainPage() { showPage("MainPage.html"); }
void MainWindowPageFlow::showTroubleshootingPage() { showPage("Troubleshooting.html"); }
void MainWindowPageFlow::showLoadingPage() { showPage("LoadingSimple.html"); }
void MainWindowPageFlow::showDownloadAppPage() { showPage("DownloadApp.html"); }
void MainWindowPageFlow::showSignInAppPage() { showPage("SignInApp.html"); }
void MainWindowPageFlow::showReadyToUninstallPage() { showPage("ReadyToUninstall.html"); }
void MainWindowPageFlow::showMusicTrackerNotFoundPage() { showPage("MusicTrackerNotFound.html"); }

void MainWindowPageFlow::showLocalLoginPage(const std::string& loginKey) {
    // The check is cancelled first, because a late supported answer would load the main page over
    // the sign-in page. Clearing mainPagePending below likewise keeps the load end of Login.html
    // from starting a new check.
    cancelServerStatusCheck();
    pendingMode = loginKey;
    mainPagePending = false;
    showPage("Login.html");
}

void MainWindowPageFlow::runScript(const std::string& script) {
    host_.runScript(script);
}

void MainWindowPageFlow::notifyMusicStatusChanged(bool signedIn) {
    runScript(MainWindowScripts::notifyMusicStatusChanged(signedIn));
}

void MainWindowPageFlow::setOptionsLinkVisible(bool visible) {
    runScript(MainWindowScripts::setOptionsLinkVisible(visible));
}

void MainWindowPageFlow::updateAppVersionString() {
    const std::string format = UIStrings::load(130);
    const std::string version = Settings::instance().getAppVersion();
    std::string text = format;
    // The text is filled in by replacing the first "%s" and not by a format call, so other percent
    // signs stay as they are. A text without the mark is shown unchanged.
    const std::string::size_type at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, version);
    runScript(MainWindowScripts::setAppVersionString(text));
}

void MainWindowPageFlow::startService() {
    const bool started = MovaroWinToolkit::ServiceControl::StartSyncService();
    // Read directly after the failed call, before another system call can overwrite it.
    const uint32_t error = started ? 0 : platform::lastError();
    if (started || error == ErrorServiceAlreadyRunning) {
        // The listener comes before the page, because restartMainFlow chooses its branch by
        // hasStatusChannel. showMainPage then repeats the present mode, which in Start mode takes
        // the window off the service page.
        channels_.createStatusListener();
        showMainPage(pageMode, true);
        return;
    }
    logErrorFormat("%s: failed to start service. Error code=%d", "CEFWebViewDialog::startService",
                   static_cast<int>(error));
    QMessageBox box(QMessageBox::Warning, UIStrings::text(124), UIStrings::text(108), QMessageBox::Ok,
                    host_.dialogParent());
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

void MainWindowPageFlow::onLoadEnd(const std::string& url) {
    logDebugFormat("%s: url=%s", "CEFWebViewDialog::OnLoadEnd", MV::hidePasswordsInLog(url).c_str());
    if (mainPagePending) {
        // Cleared before anything else is loaded, so that the main page's own load end takes the
        // other branch. Otherwise it would start the check and the load again.
        mainPagePending = false;
        if (Settings::instance().isCheckStatusDisabled()) {
            loadMainPage();
            startUpdater();
            handlePendingCrashReports();
        } else {
            bindServerStatusCallbacks(true, true);
            startServerStatusCheck();
        }
    } else {
        // A page that loaded answered any proxy challenge before it.
        host_.takeProxyChallenge();
        // The main page carries its mode percent-encoded, so it is decoded before the comparison.
        // The view is reported when, say, pendingMode is "ipAddress" and the loaded address has
        // mode=ipAddress; here case matters.
        const std::string mode = urlDecode(UrlUtils::getQueryParameter(url, "mode"));
        if (!pendingMode.empty() && pendingMode == mode) {
            MainWindowMusic* music = host_.musicFeature();
            Analytics::instance().trackEvent(std::string(), Analytics::ActionViewed, Analytics::ViewLoginScreen, {},
                                             music ? music->userId() : std::string());
        }
    }
    // A new document has lost what earlier scripts changed in the page, so the link and the
    // version are set again after each load in Start mode.
    if (pageMode == Start) {
        setOptionsLinkVisible(optionsLinkVisible);
        updateAppVersionString();
    }
    host_.postWindowMessage(LoadEndMessage, 0, 0);
}

void MainWindowPageFlow::onLoadError(int errorCode, const std::string& errorText, const std::string& failedUrl) {
    static const char* const tag = "CEFWebViewDialog::OnLoadError";
    const std::string shownUrl = MV::hidePasswordsInLog(failedUrl);
    logDebugFormat("%s: status code = %ld . URL = %s", tag, static_cast<long>(errorCode), shownUrl.c_str());
    // An aborted load returns before mainPagePending is cleared, so a page replaced by another
    // navigation does not lose the main page that is still to come.
    if (errorCode == ErrorAborted)
        return;
    logErrorFormat("%s: Error message = %s", tag, errorText.c_str());
    logErrorFormat("%s: status code = %ld . URL = %s", tag, static_cast<long>(errorCode), shownUrl.c_str());
    // The error page's load end must not be taken for the loading page's, which would start the
    // main page load again.
    mainPagePending = false;
    if (errorCode == ErrorUnknownUrlScheme) {
        // The search from position 0 tests for the prefix. A "streamapp:" address that the browser
        // cannot open leaves the shown page alone.
        if (failedUrl.rfind("streamapp:", 0) != 0)
            showNetworkErrorPage();
        return;
    }
    if (errorCode == ErrorTunnelConnectionFailed) {
        Settings& settings = Settings::instance();
        const std::optional<bool> doNotAsk = settings.webViewProxyAuthDoNotAsk;
        // takeProxyChallenge is tested last because asking uses the challenge up. A second tunnel
        // failure without a new challenge therefore ends on the error page and does not reload the
        // main page again.
        if (settings.getProxyModeWebView() != 0 && !doNotAsk.value_or(false) && host_.takeProxyChallenge()) {
            settings.writeRegistryDWORD(Settings::RememberProxyCredentialsWebViewValue, 0);
            loadMainPage();
            return;
        }
    }
    showNetworkErrorPage();
}

void MainWindowPageFlow::onCertificateError(int errorCode, const std::string& url) {
    if (errorCode == 0)
        return;
    logErrorFormat("%s: certificate error %d . URL = %s", "CEFWebViewDialog::OnCertificateError", errorCode,
                   MV::hidePasswordsInLog(url).c_str());
    mainPagePending = false;
    // The error page comes from onTimer, one timer period (1000 ms) later, and not from inside the
    // browser's callback.
    startTimer(NetworkErrorTimer);
}

void MainWindowPageFlow::handlePendingCrashReports() {
    if (consent_)
        consent_->handlePendingCrashReports(host_.dialogParent());
}

void MainWindowPageFlow::dropOpenCrashReportQuestion() {
    if (!consent_ || !consent_->dialog() || !consent_->dialog()->isVisible())
        return;
    consent_->dialog()->hide();
    CrashDumpReporting::BunchCrashDumpSender& uploader = crashReporting_->bunchCrashDumpSender();
    uploader.discardPendingDumps();
    uploader.start();
}

// The flags are read when the answer is handled, not when the check starts, so binding again also
// changes the reaction to a check already under way. loadMainPage applies to a supported answer,
// retry to a failed one.
void MainWindowPageFlow::bindServerStatusCallbacks(bool loadMainPage, bool retry) {
    statusLoadMainPage_ = loadMainPage;
    statusRetry_ = retry;
}

void MainWindowPageFlow::startServerStatusCheck() {
    std::string url = UrlUtils::addQueryParameter(Settings::instance().getCheckStatusURL(), "clientVersion",
                                                  Settings::instance().getAppVersion());
    url = UrlUtils::addQueryParameter(url, "p_lcl", localeCode());
    if (!statusChecker_)
        return;
    // An answer is handled just while this flag is set. A check repeated after the proxy prompt
    // keeps the flags bound before it.
    statusCheckInFlight = true;
    statusChecker_->checkServerReachability(url);
}

void MainWindowPageFlow::cancelServerStatusCheck() {
    if (statusChecker_)
        statusChecker_->cancelRequest();
    // Cancelling cannot take back an answer already posted to the window. With the flag cleared,
    // handleWindowMessage drops it.
    statusCheckInFlight = false;
}

void MainWindowPageFlow::serverStatusSupportedCallback(bool loadMainPageToo) {
    logInfoFormat("%s: Server responded with supported status. So we start loading main page.",
                  "CEFWebViewDialog::serverStatusSupportedCallback");
    statusCheckInFlight = false;
    if (loadMainPageToo)
        loadMainPage();
    startUpdater();
    handlePendingCrashReports();
}

void MainWindowPageFlow::serverStatusUnsupportedCallback(bool hasMessage, int kind, bool retry) {
    static const char* const tag = "CEFWebViewDialog::serverStatusUnsupportedCallback";
    logWarningFormat("%s: Server responded with unsupported status.", tag);
    const std::optional<std::string> message = statusChecker_->getMessage();
    // A general refusal with a text goes to the dialog by a posted message, so this handler
    // returns before the modal dialog opens. The dialog reads the text from the checker again.
    if (kind == ServerStatusChecker::General && hasMessage) {
        logWarningFormat("%s: Server returned additional error message: %s", tag, message.value_or("").c_str());
        statusCheckInFlight = false;
        host_.postWindowMessage(UnsupportedStatusMessage, 0, 0);
        return;
    }
    // 407 is HTTP's "proxy authentication required". statusCheckInFlight stays set on this path,
    // which tells askWebViewProxyCredentials to repeat the check once the user has confirmed.
    if (kind == ServerStatusChecker::ServerError && statusChecker_->getLastStatusCode() == 407u) {
        const std::optional<bool> doNotAsk = Settings::instance().webViewProxyAuthDoNotAsk;
        if (!doNotAsk.value_or(false)) {
            host_.postWindowMessage(WebViewProxyPromptMessage, 0, 0);
            return;
        }
    }
    statusCheckInFlight = false;
    // Despite its name, retry starts no new check here: it brings the network error page after the
    // timer's delay. Without it the present page stays.
    if (retry)
        startTimer(NetworkErrorTimer);
    startUpdater();
    handlePendingCrashReports();
}

void MainWindowPageFlow::showUnsupportedStatusDialog() {
    if (!statusChecker_) {
        showNetworkErrorPage();
        return;
    }
    const std::string message = statusChecker_->getMessage().value_or(std::string());
    const std::string buttonText = statusChecker_->getUpdateText().value_or(std::string());
    if (message.empty()) {
        showNetworkErrorPage();
        return;
    }
    if (crashReporting_) {
        CrashDumpReporting::BunchCrashDumpSender& uploader = crashReporting_->bunchCrashDumpSender();
        // The uploader is stopped before the waiting dumps are discarded, so that it is not
        // working through them meanwhile.
        uploader.stop();
        uploader.discardPendingDumps();
    }
    UnsupportedStatusDialog dialog(wide(message), wide(buttonText), host_.dialogParent());
    dialog.checkForUpdatesCallback = [this] { checkForUpdates(); };
    dialog.exec();
    // The window closes however the dialog ended, even against a confirmation the page asked for.
    host_.requestClose(true);
}

void MainWindowPageFlow::askWebViewProxyCredentials() {
    if (!host_.askWebViewProxyCredentials()) {
        // A refused prompt also gives up the waiting check, so that a late answer cannot replace
        // the error page.
        statusCheckInFlight = false;
        showNetworkErrorPage();
        return;
    }
    if (statusCheckInFlight && statusChecker_)
        startServerStatusCheck();
}

void MainWindowPageFlow::showProxyAuthDialogInternal() {
    static const char* const tag = "CEFWebViewDialog::showProxyAuthDialogInternal";
    // exec runs its own event loop, so another prompt message can arrive while the dialog is open.
    // Creating a second dialog then would destroy the first one while its exec is still running.
    if (serviceProxyAuthDialog_ && serviceProxyAuthDialog_->isVisible())
        return;
    logInfoFormat("%s: showing proxy authorization window.", tag);
    Settings& settings = Settings::instance();
    settings.clearProxyCredentials();
    serviceProxyAuthDialog_ = std::make_unique<ProxyAuthDailog>(host_.dialogParent());
    if (serviceProxyAuthDialog_->exec() == ProxyAuthDailog::IDOK) {
        settings.serviceProxyAuthDoNotAsk = serviceProxyAuthDialog_->doNotAskAgain();
        settings.writeRegistryDWORD(Settings::RememberProxyCredentialsValue,
                                    serviceProxyAuthDialog_->rememberCredentials() ? 1 : 0);
        settings.setProxyLogin(MovaroWinToolkit::Utf16ToUtf8(serviceProxyAuthDialog_->getUserName()));
        settings.setProxyPassword(MovaroWinToolkit::Utf16ToUtf8(serviceProxyAuthDialog_->getPassword()));
        // Sent after all the settings above are stored, and before the window is asked to close.
        host_.sendProxySettings();
        host_.requestClose(false);
        return;
    }
    logWarningFormat("%s: user canceled proxy authorization.", tag);
    // In Loading mode a cancelled prompt closes the window. In the other modes the window stays
    // with the error page, and the service channel is closed.
    if (pageMode == Loading) {
        host_.requestClose(false);
        return;
    }
    showNetworkErrorPage();
    channels_.closeServiceChannel();
}

std::wstring MainWindowPageFlow::wide(const std::string& text) {
    return MovaroWinToolkit::Utf8ToUtf16(text);
}

void MainWindowPageFlow::startUpdater() {
    AutoUpdater::start(Settings::instance().getUpdateURL(), wide(localeCode()));
}

void MainWindowPageFlow::checkForUpdates() {
    host_.checkForUpdates();
}
