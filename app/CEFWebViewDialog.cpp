/*
 * Runs the main window, whose content is a web page, and carries traffic between that page, the
 * background service and the program. Links with the movaro: scheme are caught before navigation,
 * checked and turned into commands. Script calls arrive in Execute, where some are answered on the
 * spot and others go to the service as JSON. Replies and lost connections come back as window
 * messages, and replies reach the page as scripts. A timer restores the status channel, and flags
 * for sleep and loading decide how later events are taken.
 */
#include "app/CEFWebViewDialog.h"

#include "app/MainWindowMusic.h"
#include "app/MainWindowScripts.h"
#include "platform/ui/MessageWindow.h"
#include "platform/ui/PowerEvents.h"
#include "servicelink/Analytics.h"
#include "settings/Settings.h"
#include "site/SiteTextHelpers.h"
#include "toolkit/LogMask.h"
#include "toolkit/LogRoute.h"
#include "toolkit/TextConversion.h"
#include "uikit/MVMessageBox.h"
#include "uikit/ProtectedModeAlertDialog.h"
#include "uikit/UIStrings.h"
#include "webview/Browser.h"
#include "webview/BridgePolicy.h"
#include "webview/CEFPopUpWebViewDialog.h"
#include "webview/WebViewBridgeFunctions.h"

#include <QtCore/QPointer>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>

#include <boost/algorithm/string/find.hpp>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/split.hpp>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr size_t RequestLogLimit = 1400;

// Milliseconds within the current minute of UTC time, 0 to 59,999.
long millisecondsInMinute() {
    using namespace std::chrono;
    // The remainder drops whole minutes: 125,500 ms since the epoch would give 5,500.
    const auto now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return static_cast<long>(now % 60000);
}

}  // namespace

// The callbacks capture this window, so the members that hold them must not outlive it. Those that
// use music look it up when they are called, not now, because it may be null at one time and set
// at another.
CEFWebViewDialog::CEFWebViewDialog()
    : messageWindow_(std::make_unique<platform::ui::MessageWindow>(
          this, [this](unsigned code, uintptr_t wParam, intptr_t lParam) { handleWindowMessage(code, wParam, lParam); },
          [this](uintptr_t timerId) { onTimer(timerId); })),
      channels_(messageWindow_.get()),
      pageFlow_(*this, channels_),
      localRequests_(LocalRequests::Hooks{
          [this](const std::string& script) { runScript(script); },
          [this](const std::string& access, const std::string& refresh) { updateOAuthTokens(access, refresh); },
          [this] { finishMusicSetup(); },
          [this] { return music && music->isSignedIn(); },
          [] { return MainWindowPageFlow::localeCode(); },
          [] { return static_cast<int64_t>(WebViewBridgeFunctions::timeZoneOffsetMs()); },
      }),
      powerEvents_(std::make_unique<platform::ui::PowerEvents>([this](bool suspending) { onPowerEvent(suspending); })) {
    // The children hear of a change between active and not active, as
    // windows hear of another application taking the foreground.
    applicationActive_ = QGuiApplication::applicationState() == Qt::ApplicationActive;
    // Qt has more than one state that is not active. Comparing with the stored flag keeps a step
    // from inactive to hidden, for example, from reaching the children as a second deactivation.
    // The connection ends with this window, its context object.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        const bool active = state == Qt::ApplicationActive;
        if (active != applicationActive_) {
            applicationActive_ = active;
            OnActivateApp(active);
        }
    });
}

// The pop-up loses its callback before anything else goes, so that closing it cannot call into a
// window that is half taken apart. The pop-up being replaced is destroyed before the current one.
CEFWebViewDialog::~CEFWebViewDialog() {
    if (popupDialog_)
        popupDialog_->closedCallback = nullptr;
    pageFlow_.cancelServerStatusCheck();
    pendingOAuth_.reset();
    blockedCommands.clear();
    closingPopupDialog_.reset();
    popupDialog_.reset();
}

void CEFWebViewDialog::OnInitDialog() {
    // Taken before the base class sets the window up and given back at the end of OnCancel.
    clientMutex_.LockClientMutex();
    CEFBaseWebViewDialog::OnInitDialog();
    channels_.createStatusListener();
    setWindowTimer(ReconnectTimer, MainWindowPageFlow::TimerPeriodMs);
    pageFlow_.windowInitialized();
}

bool CEFWebViewDialog::handleWindowMessage(unsigned code, uintptr_t wParam, intptr_t lParam) {
    switch (code) {
    case MainWindowChannels::ServiceReadyMessage:
        // Each notice takes at most one message from the queue, and an empty queue is no error.
        if (std::optional<TavrinoMessages::ServiceMessage> message = channels_.popServiceMessage())
            handleServiceMessage(*message);
        return true;
    case MainWindowChannels::ServiceLostMessage:
        onServiceConnectionLost();
        return true;
    case MainWindowChannels::StatusReadyMessage:
        // The status message itself is not read here; the only effect is this warning during a
        // load.
        if (loading)
            logWarning("Received service status message while page is still loading. Ignoring.");
        return true;
    case MainWindowChannels::StatusLostMessage:
        channels_.destroyStatusChannel();
        return true;
    case ServiceProxyCheckMessage:
        checkServiceProxyRequest();
        return true;
    case OpenMusicScreensMessage:
        openMusicScreens();
        return true;
    default:
        return pageFlow_.handleWindowMessage(code, wParam, lParam);
    }
}

void CEFWebViewDialog::onTimer(uintptr_t timerId) {
    if (timerId == ReconnectTimer)
        connectStatusListener();
    else
        pageFlow_.onTimer(timerId);
}

// Called at each tick of the reconnect timer. While a channel exists it does nothing, so the main
// page is shown again only on the tick that brings the channel back.
void CEFWebViewDialog::connectStatusListener() {
    if (channels_.hasStatusChannel())
        return;
    channels_.createStatusListener();
    if (!channels_.hasStatusChannel())
        return;
    // After a wake-up the service channel comes back without a new start
    // of the main flow.
    showMainPage(getPageMode(), !justWokeUp_);
    // Covers one reconnection only: the next loss and return of the channel starts the main flow
    // again.
    justWokeUp_ = false;
}

void CEFWebViewDialog::onPowerEvent(bool suspending) {
    // The notices of Windows: 4 suspending, 7 resumed.
    logDebugFormat("WM_POWERBROADCAST wParam %d", suspending ? 4 : 7);
    // The sleeping flag keeps a connection lost during sleep from showing the page for a stopped
    // service. The wake-up flag is used up by connectStatusListener when the channel returns.
    if (suspending) {
        computerSleeping_ = true;
        runScript(MainWindowScripts::notifyComputerSleep());
    } else {
        computerSleeping_ = false;
        justWokeUp_ = true;
        runScript(MainWindowScripts::notifyComputerWakeup());
    }
}

void CEFWebViewDialog::OnActivateApp(bool active) {
    // A child's answer may end other children: each is asked for while it lives.
    std::vector<QPointer<QWidget>> children;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        children.emplace_back(child);
    // A QPointer turns null when its widget is destroyed, so a child ended by an earlier answer is
    // skipped. Children that are top-level windows of their own are left out.
    for (const QPointer<QWidget>& child : children) {
        if (child && !child->isWindow())
            platform::ui::MessageWindow::sendMessageToWindowsOf(child, ApplicationActivatedMessage, active ? 1 : 0,
                                                               0);
    }
}

void CEFWebViewDialog::onServiceConnectionLost() {
    // A channel marks itself lost before its notice is posted: a notice
    // that finds the channel connected comes from one the window has
    // replaced since (the service came back as the old connection ended),
    // and the new channel stays.
    if (channels_.isServiceChannelConnected())
        return;
    channels_.destroyServiceChannel();
    if (isPopupOpen())
        closePopup();
    if (!computerSleeping_)
        pageFlow_.showServiceNotRunningPage();
}

void CEFWebViewDialog::checkServiceProxyRequest() {
    if (!loading)
        pageFlow_.setOptionsLinkVisible(pageFlow_.optionsLinkVisible);
    if (!channels_.takeProxyAuthorizationRequest())
        return;
    Settings& settings = Settings::instance();
    // The first request is answered with the remembered credentials, without a dialog. Clearing
    // the flag sends the next request to the dialog, as the remembered ones evidently did not
    // settle it. Without a callback nothing is sent and the flag stays set.
    if (settings.serviceProxyAuthFirstRequest && settings.isRememberProxyCredentials()) {
        if (sendProxySettingsCallback) {
            settings.serviceProxyAuthFirstRequest = false;
            sendProxySettingsCallback();
        }
        return;
    }
    pageFlow_.showProxyAuthDialogInternal();
}

void CEFWebViewDialog::openMusicScreens() {
    // Music may be missing altogether or present without a signed-in user; both end on the same
    // page, before the window is brought forward.
    if (!music || !music->isSignedIn()) {
        pageFlow_.showMusicTrackerNotFoundPage();
        return;
    }
    showWindowWithMainMenu();
    music->showMusicLoginPage();
}

void CEFWebViewDialog::showWindowWithMainMenu() {
    showWindowNormal();
    // A window that has shown no page yet gets the start page; one that has a page keeps it.
    if (getPageMode() == MainWindowPageFlow::None)
        showMainPage(MainWindowPageFlow::Start, true);
}

// Blocks are not counted: a command blocked twice is free again after one call that unblocks it.
void CEFWebViewDialog::setCommandBlocked(InPageCommand command, bool blocked) {
    if (blocked)
        blockedCommands.insert(command);
    else
        blockedCommands.erase(command);
}

void CEFWebViewDialog::onCapsLockStateChanged(bool on) {
    runScript(MainWindowScripts::notifyCapsLockStateChanged(on));
}

void CEFWebViewDialog::moveEvent(QMoveEvent* event) {
    CEFBaseWebViewDialog::moveEvent(event);
    if (music)
        music->relayoutPage();
}

// A close during a music sync is put to the user first, unless the browser is closing already.
// Cancel ignores the event and leaves the window open.
void CEFWebViewDialog::closeEvent(QCloseEvent* event) {
    bool closingBrowser = false;
    {
        // The lock covers only the reading of the flag. The message box below runs its own event
        // loop, and holding the lock through it would stall any other thread that needs it.
        std::lock_guard<std::recursive_mutex> guard(lock);
        closingBrowser = isClosing;
    }
    if (!closingBrowser && music && music->isSyncing()) {
        MVMessageBox box(UIStrings::wideText(105), UIStrings::wideText(174), UIStrings::wideText(175),
                         UIStrings::wideText(176), this);
        if (box.exec() == MVMessageBox::IDCANCEL) {
            event->ignore();
            return;
        }
    }
    CEFBaseWebViewDialog::closeEvent(event);
}

// Returns false when the page's dialog ends with IDOK, which here means that the window stays.
// With another answer, or with no dialog to show, timers, channels and music flow are ended and
// the result is true.
bool CEFWebViewDialog::OnCancel() {
    // The page's own confirmation first: a window that stays keeps its
    // channels and timers.
    if (preventClose && closeAlertDialog && closeAlertDialog->exec() == ProtectedModeAlertDialog::IDOK)
        return false;
    preventClose = false;
    killWindowTimer(ReconnectTimer);
    pageFlow_.stopTimer(MainWindowPageFlow::StoreAppTimer);
    pageFlow_.cancelServerStatusCheck();
    channels_.closeServiceChannel();
    channels_.destroyStatusChannel();
    pageFlow_.dropOpenCrashReportQuestion();
    pageFlow_.closeMusicFlow();
    CEFBaseWebViewDialog::OnCancel();
    // Released last, once the channels are closed and the base class has done its part.
    clientMutex_.ReleaseClientMutex();
    return true;
}

// A pop-up that was closed may still exist as a hidden object, so the pointer alone does not tell
// whether one is open.
bool CEFWebViewDialog::isPopupOpen() const {
    return popupDialog_ && popupDialog_->isVisible();
}

// True cancels the pop-up, false lets the engine create it in the window named in target.
// Addresses that start with the command scheme get no window.
bool CEFWebViewDialog::OnBeforePopup(Browser&, const std::string& targetUrl, PopupTarget& target) {
    if (targetUrl.rfind("movaro:", 0) == 0)
        return true;
    showPopUpWebViewDialogInternal();
    // A page that named no size for its window leaves the pop-up at its default.
    if (target.requestedWidth > 0 && target.requestedHeight > 0)
        popupDialog_->setClientWindowSize(target.requestedWidth, target.requestedHeight);
    // The target gets plain pointers; popupDialog_ keeps the ownership, so the dialog has to live
    // as long as the engine uses it.
    target.client = popupDialog_.get();
    target.parent = popupDialog_.get();
    return false;
}

void CEFWebViewDialog::showPopUpWebViewDialogInternal() {
    if (isPopupOpen())
        popupDialog_->CloseAllBrowsers(true);
    // The replaced pop-up is kept for one more round instead of being destroyed while its browsers
    // may still be closing. With pop-ups A, B and C opened in turn, B's arrival parks A, and C's
    // arrival parks B and destroys A.
    closingPopupDialog_ = std::move(popupDialog_);
    logInfoFormat("%s: Creating pop-up dialog", "CEFWebViewDialog::showPopUpWebViewDialogInternal");
    popupDialog_ =
        std::make_unique<CEFPopUpWebViewDialog>(CEFBaseWebViewDialog::BrowserCreatedElsewhere{}, this);
    popupDialog_->closedCallback = [] {};
    popupDialog_->showNormal();
}

void CEFWebViewDialog::closePopup() {
    if (isPopupOpen())
        popupDialog_->closeWindow();
}

// Exactly two unsigned numbers are accepted, width and then height. Other arguments, or a call
// without an open pop-up, are ignored silently.
void CEFWebViewDialog::setPopupClientWindowSize(const BridgeValueList& arguments) {
    if (arguments.size() != 2 || !arguments[0].isUInt() || !arguments[1].isUInt() || !isPopupOpen())
        return;
    popupDialog_->setPopupClientWindowSize(static_cast<int>(arguments[0].getUIntValue()),
                                           static_cast<int>(arguments[1].getUIntValue()));
}

void CEFWebViewDialog::OnProtocolExecution(Browser& browser, const std::string& url, bool& allowOsExecution) {
    CEFBaseWebViewDialog::OnProtocolExecution(browser, url, allowOsExecution);
    // A scheme nobody handles ends as the engine's unknown-scheme error would.
    if (!allowOsExecution) {
        // The error is reported from the event loop, by which time the browser may be gone; the
        // weak pointer then makes the report lapse instead of keeping the browser alive.
        std::weak_ptr<Browser> weak = GetBrowser();
        later([this, weak, url] {
            if (std::shared_ptr<Browser> current = weak.lock())
                OnLoadError(*current, true, -302, "net::ERR_UNKNOWN_URL_SCHEME", url);
        });
    }
}

bool CEFWebViewDialog::isTrustedPage(const std::string& pageUrl) {
    // The configured address is read at each call, so a changed setting counts from the next
    // command on.
    return BridgePolicy::isTrustedOrigin(pageUrl, Settings::instance().getMainPageURL());
}

// True cancels the navigation and false lets it go on. The order of the tests matters: loads the
// program asked for come first, then the command's origin, then whether the command is blocked,
// and only then what it does.
bool CEFWebViewDialog::OnBeforeBrowse(Browser& browser, const std::string& url, bool isMainFrame, bool isRedirect) {
    static const char* const tag = "CEFWebViewDialog::OnBeforeBrowse";
    logDebugFormat("%s: navigate to %s", tag, MV::hidePasswordsAnywhereInLog(url).c_str());
    if (loadRequested) {
        // The flag stands for a single navigation and is cleared at once, so that the next one
        // goes through the tests below.
        loadRequested = false;
        if (boost::algorithm::icontains(url, "ieframe.dll/unknownprotocol")) {
            pageFlow_.showNetworkErrorPage();
            return true;
        }
        return false;
    }
    if (boost::algorithm::iequals(url, "javascript:void(0)")) {
        logDebugFormat("%s: Redirecting to %s. Cancel.", tag, url.c_str());
        return true;
    }
    // Commands act on the program: only the program's own pages give them,
    // from their main frame. A redirect is a server's answer, whichever page
    // asked: the page still shown says nothing of who sends the command.
    if (boost::algorithm::istarts_with(url, "movaro:")) {
        if (isRedirect) {
            logWarningFormat("%s: refused a command that arrived as a redirect: %s", tag,
                             MV::hidePasswordsAnywhereInLog(url).c_str());
            return true;
        }
        if (!(isMainFrame && isTrustedPage(browser.GetURL()))) {
            logWarningFormat("%s: refused a command of an untrusted page or frame: %s", tag,
                             MV::hidePasswordsAnywhereInLog(url).c_str());
            return true;
        }
    }
    std::string argument;
    const InPageCommand command = InPageCommands::commandFromURL(url, argument);
    // A blocked command is swallowed without a log line, and the page stays where it is.
    if (!isCommandAllowed(command))
        return true;
    // These two are left to the base class and so never reach runCommand.
    if (command == InPageCommand::ExternalLogin || command == InPageCommand::GetPopupUrl)
        return CEFBaseWebViewDialog::OnBeforeBrowse(browser, url, isMainFrame, isRedirect);
    if (command == InPageCommand::None) {
        // A word no command answers goes nowhere: followed, the engine would
        // fail the load, and a failed load shows the network error page.
        if (boost::algorithm::istarts_with(url, "movaro:")) {
            logWarningFormat("%s: refused an unknown command: %s", tag, MV::hidePasswordsAnywhereInLog(url).c_str());
            return true;
        }
        // Links to these two local pages are cancelled and handed to the page flow, which shows
        // the page itself and so knows what is on display. Other addresses take the base class's
        // way.
        const bool local = boost::algorithm::istarts_with(url, "asset:/");
        if (local && boost::algorithm::icontains(url, "Troubleshooting.html"))
            later([this] { pageFlow_.showTroubleshootingPage(); });
        else if (local && boost::algorithm::icontains(url, "MainPage.html"))
            later([this] { pageFlow_.showLocalMainPage(); });
        else
            return CEFBaseWebViewDialog::OnBeforeBrowse(browser, url, isMainFrame, isRedirect);
        return true;
    }
    // The command and its argument are captured by value, because both locals are gone when the
    // queued call runs.
    later([this, command, argument] { runCommand(command, argument); });
    return true;
}

// The engine asks while it decides on a navigation: what the window does in
// answer, loads included, follows from the event loop.
void CEFWebViewDialog::later(std::function<void()> action) {
    // With this window as the context object, Qt runs the action in the window's thread and drops
    // it if the window is destroyed first.
    QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
}

bool CEFWebViewDialog::isCommandAllowed(InPageCommand command) const {
    return blockedCommands.count(command) == 0;
}

void CEFWebViewDialog::runCommand(InPageCommand command, const std::string& argument) {
    switch (command) {
    case InPageCommand::Close:
        closeWindow();
        break;
    case InPageCommand::Restart:
        restartMainFlow();
        break;
    case InPageCommand::GoTo:
        openInExternalBrowser(argument);
        break;
    case InPageCommand::CloseAndGoTo:
        openInExternalBrowser(argument);
        closeWindow();
        break;
    case InPageCommand::Firmware:
        navigateWhenReady(L"firmware");
        break;
    case InPageCommand::ForceSync:
        navigateWhenReady(L"forcesync");
        break;
    case InPageCommand::Preferences:
        if (openOptionsCallback)
            openOptionsCallback();
        break;
    case InPageCommand::ExportLogs:
        if (exportLogsCallback)
            exportLogsCallback();
        break;
    case InPageCommand::ClosePopup:
        closePopup();
        break;
    case InPageCommand::CheckForUpdates:
        pageFlow_.checkForUpdates();
        break;
    case InPageCommand::StartService:
        pageFlow_.startService();
        break;
    case InPageCommand::CancelUpgrade:
        // The timer is stopped first, so that it cannot act on the start page that is shown next.
        pageFlow_.stopTimer(MainWindowPageFlow::StoreAppTimer);
        showMainPage(MainWindowPageFlow::Start, true);
        break;
    case InPageCommand::Uninstall:
        openInExternalBrowser(Settings::instance().getUninstallShortcutPath());
        closeWindow();
        break;
    case InPageCommand::Music:
        openMusic();
        break;
    case InPageCommand::MusicNative:
        openMusicFlow(argument);
        break;
    case InPageCommand::MainMenu:
        showMainPage(MainWindowPageFlow::Start, true);
        break;
    // OnBeforeBrowse deals with these before anything is queued; the cases are here to complete
    // the switch.
    case InPageCommand::None:
    case InPageCommand::ExternalLogin:
    case InPageCommand::GetPopupUrl:
        break;
    }
}

void CEFWebViewDialog::reportLoginScreenTap(const char* element) {
    Analytics::instance().trackEvent(element, Analytics::ActionTapped, Analytics::ViewLoginScreen, {},
                                     music ? music->userId() : std::string());
}

void CEFWebViewDialog::openMusic() {
    // The same command serves as the way back: while the music login is pending it returns to the
    // start page instead of opening the login again.
    if (isMusicLoginPending()) {
        reportLoginScreenTap("Back Button");
        showWithMode(MainWindowPageFlow::Start);
        return;
    }
    showWindowWithMainMenu();
    if (music)
        music->showMusicLoginPage();
}

// Reads a login from pieces joined by '&'. For "username=ann&password=abc" the name is "ann" and
// the password "abc"; both prefixes are 9 characters long, hence the substr. A piece that begins
// with "back=" ends the reading and returns to the main flow, even after a name and a password.
void CEFWebViewDialog::openMusicFlow(const std::string& argument) {
    std::vector<std::string> pieces;
    boost::algorithm::split(pieces, argument, [](char c) { return c == '&'; });
    std::string userName;
    std::string password;
    for (const std::string& piece : pieces) {
        if (boost::algorithm::istarts_with(piece, "username=")) {
            // Decoding comes after the split, so an encoded '&' inside a value does not cut it in
            // two.
            userName = urlDecode(piece.substr(9));
        } else if (boost::algorithm::istarts_with(piece, "password=")) {
            password = urlDecode(piece.substr(9));
        } else if (boost::algorithm::istarts_with(piece, "back=")) {
            pageFlow_.returnToMainFlow();
            reportLoginScreenTap("Back Button");
            return;
        }
    }
    reportLoginScreenTap("Log In");
    // The tap has been reported by now, but a login with an empty field goes no further and leaves
    // the page as it is.
    if (userName.empty() || password.empty())
        return;
    pageFlow_.showLoadingPage();
    if (music)
        music->login(userName, password);
}

// True means that the name was recognised, even if its arguments were unusable and nothing was
// done. Only some calls set retval, and names not listed here go to the base class.
bool CEFWebViewDialog::Execute(const std::string& name, const BridgeValueList& arguments, BridgeValue& retval) {
    if (name == "SetPopupClientWindowSize") {
        setPopupClientWindowSize(arguments);
        return true;
    }
    if (name == "InvokeNativeMethod") {
        InvokeNativeMethod(arguments);
        return true;
    }
    if (name == "allowActiveClientBgSync") {
        retval = BridgeValue::fromBool(sendActiveClientBgSync("AllowActiveClientBgSync"));
        return true;
    }
    if (name == "preventActiveClientBgSync") {
        retval = BridgeValue::fromBool(sendActiveClientBgSync("PreventActiveClientBgSync"));
        return true;
    }
    if (name == "GetBLEStatus") {
        retval = BridgeValue::fromString("Unavailable");
        return true;
    }
    if (name == "UpdateTrackerInfo")
        return true;
    if (name == "UpdateOAuthTokens") {
        if (arguments.size() == 2 && arguments[0].isString() && arguments[1].isString())
            updateOAuthTokens(arguments[0].getStringValue(), arguments[1].getStringValue());
        return true;
    }
    if (name == "hasDeviceWithMusicSupport") {
        retval = BridgeValue::fromBool(music && music->isSignedIn());
        return true;
    }
    if (name == "FinishMusicSetup") {
        finishMusicSetup();
        return true;
    }
    return CEFBaseWebViewDialog::Execute(name, arguments, retval);
}

// Builds a request such as {"name":"AllowActiveClientBgSync","args":{}}. The name is inserted
// without escaping, so it must contain no quotes or backslashes. True says that the request was
// passed on, not that the service has acted on it.
bool CEFWebViewDialog::sendActiveClientBgSync(const char* requestName) {
    if (Settings::instance().isIgnoreActiveClientBgSyncCommands())
        return false;
    InvokeNativeMethod({BridgeValue::fromString(std::string("{\"name\":\"") + requestName + "\",\"args\":{}}")});
    return true;
}

void CEFWebViewDialog::InvokeNativeMethod(const BridgeValueList& arguments) {
    if (arguments.size() != 1 || !arguments[0].isString())
        return;
    const std::string request = arguments[0].getStringValue();
    // Requests the program can answer itself stop here; only the others go to the service, whose
    // replies come later through handleServiceMessage.
    if (localRequests_.CanHandleRequest(request))
        return;
    char text[RequestLogLimit];
    // The text is cut to 1,399 characters and a closing null. This shortens only the log line: the
    // request is sent whole below.
    std::snprintf(text, sizeof text, "%ld : Sending message to daemon %s\r\n", millisecondsInMinute(),
                  request.c_str());
    // The Debug line is this request's only trace, as a debugger's output
    // is seen only by whoever attaches one: a page's requests may carry the
    // user's data and stay off the standard error stream, which a desktop
    // session keeps in its journal.
    logDebugFormat("%s: %s", "CEFWebViewDialog::InvokeNativeMethod", text);
    channels_.sendRequest(request);
}

void CEFWebViewDialog::handleServiceMessage(const TavrinoMessages::ServiceMessage& message) {
    static const char* const tag = "CEFWebViewDialog::handleServiceMessage";
    // Only messages that carry a reply for the page's script interface are used; others are
    // dropped here.
    if (!message.has_jsapiresponse())
        return;
    const std::string& json = message.jsapiresponse().json();
    logDebugFormat("%s: %ld: Received message from daemon %s", tag, millisecondsInMinute(), json.c_str());
    const std::string script = MainWindowScripts::onDaemonEvent(json);
    if (!executeJavaScript(MovaroWinToolkit::Utf8ToUtf16(script)))
        logErrorFormat("%s: Executing javascript failed: %s", tag, script.c_str());
}

void CEFWebViewDialog::updateOAuthTokens(const std::string& accessToken, const std::string& refreshToken) {
    // The old account is signed out at once, but the new tokens only wait in pendingOAuth_ until
    // finishMusicSetup. A second update before that replaces them.
    if (music)
        music->logout(true);
    pendingOAuth_ = Site::OAuth(accessToken, refreshToken);
}

void CEFWebViewDialog::finishMusicSetup() {
    // The tokens serve one setup: they are cleared at the end, so a repeated call does nothing
    // until new ones arrive.
    if (!pendingOAuth_)
        return;
    // Signing in comes before the screens are asked for, because openMusicScreens shows them only
    // to a signed-in user.
    if (music)
        music->signIn(*pendingOAuth_);
    openMusicScreensLater();
    pendingOAuth_.reset();
}

void CEFWebViewDialog::OnLoadError(Browser&, bool, int errorCode, const std::string& errorText,
                                   const std::string& failedUrl) {
    // A failed load is over too; were the flag left set, checkServiceProxyRequest would go on
    // skipping the options link.
    loading = false;
    pageFlow_.onLoadError(errorCode, errorText, failedUrl);
}

bool CEFWebViewDialog::OnCertificateError(Browser&, int errorCode, const std::string& url,
                                          const AllowCallback& callback) {
    pageFlow_.onCertificateError(errorCode, url);
    // Any error code other than 0 refuses the certificate. The callback is answered here, and the
    // true below tells the engine that the decision has been taken.
    callback(errorCode == 0);
    return true;
}

void CEFWebViewDialog::showWindowNormal() {
    // Each call does a part: showNormal restores a minimised window, raise puts it above its
    // siblings, and activateWindow asks for the keyboard focus.
    showNormal();
    raise();
    activateWindow();
}

void CEFWebViewDialog::requestClose(bool overrulePage) {
    // The permission has to come before the close, since closing may otherwise stop at the page's
    // own confirmation.
    if (overrulePage)
        allowClose();
    closeWindow();
}
