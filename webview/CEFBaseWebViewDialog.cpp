/*
 * Shows web pages in a dialog and answers the engine's questions about them. The first show sizes
 * the window and asks for the main browser, which arrives later through OnAfterCreated; a page
 * requested before that waits in pendingURL. Closing takes two passes: closeEvent first asks the
 * browser to close, DoClose marks the dialog as closing, and the next closeEvent asks for
 * confirmation and tears down. The browser, the pop-ups, the focus flag and the download path are
 * guarded by one recursive lock.
 */
#include "webview/CEFBaseWebViewDialog.h"

#include "platform/ui/ExternalOpener.h"
#include "platform/ui/KeyboardState.h"
#include "platform/ui/ScreenMetrics.h"
#include "platform/ui/SleepInhibitor.h"
#include "settings/Settings.h"
#include "toolkit/LogRoute.h"
#include "toolkit/TextConversion.h"
#include "uikit/MVApplicationIcon.h"
#include "uikit/ProtectedModeAlertDialog.h"
#include "uikit/ProxyAuthDailog.h"
#include "webview/Browser.h"
#include "webview/ClientWindowSize.h"
#include "webview/LocalSchemeHandlerFactory.h"
#include "webview/WebEngine.h"
#include "webview/WebViewBridgeFunctions.h"

#include <QtCore/QMetaObject>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtGui/QShowEvent>
#include <QtWidgets/QWidget>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/split.hpp>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace {

// Windows virtual-key codes, as OnPreKeyEvent receives them, and not Qt::Key values. F1 to F24 are
// the 24 consecutive codes 112 to 135.
constexpr int KeyBackspace = 8;
constexpr int KeyCapsLock = 20;
constexpr int KeyEscape = 27;
constexpr int KeySpace = 32;
constexpr int KeyF1 = 112;
constexpr int KeyF24 = 135;

// A whole decimal number above 0, or 0.
int positiveNumber(const std::string& text) {
    // Nine digits at most keep the value within int, since 999999999 is below 2147483647. A sign,
    // a space or a line break makes the text count as 0.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9)
        return 0;
    return std::atoi(text.c_str());
}

// The added colon keeps "http" from matching "https:"; letter case is ignored.
bool hasScheme(const std::string& url, const char* scheme) {
    return boost::algorithm::istarts_with(url, std::string(scheme) + ":");
}

}  // namespace

CEFBaseWebViewDialog::CEFBaseWebViewDialog(QWidget* parent)
    : QDialog(parent), sleepInhibitor_(std::make_unique<platform::ui::SleepInhibitor>()) {
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

// createBrowser then asks for none, and the dialog adopts the first browser handed to
// OnAfterCreated.
CEFBaseWebViewDialog::CEFBaseWebViewDialog(BrowserCreatedElsewhere, QWidget* parent) : CEFBaseWebViewDialog(parent) {
    browserCreatedElsewhere = true;
}

CEFBaseWebViewDialog::~CEFBaseWebViewDialog() {
    // Cleared first so that nothing in the teardown can call the owner back.
    closedCallback = nullptr;
    // A dialog that was closed normally has already been through OnNcDestroy; this covers one
    // deleted without a completed close.
    if (!destroyed_)
        OnNcDestroy();
}

void CEFBaseWebViewDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. The flag is set before OnInitDialog so that a show event raised inside it cannot
    // start a second set-up.
    if (!initialized_ && !event->spontaneous()) {
        initialized_ = true;
        OnInitDialog();
    }
}

void CEFBaseWebViewDialog::OnInitDialog() {
    int width = 0;
    int height = 0;
    // The file is optional and holds "width,height", for example "1200,800". If it is missing, has
    // another number of parts, or has a part that is not a positive number, the default size is
    // used.
    std::ifstream sizeFile(Settings::instance().getJSAPIFolderPath() + "/WindowSize.txt");
    if (sizeFile) {
        std::string text((std::istreambuf_iterator<char>(sizeFile)), std::istreambuf_iterator<char>());
        std::vector<std::string> parts;
        boost::algorithm::split(parts, text, [](char c) { return c == ','; });
        if (parts.size() == 2) {
            width = positiveNumber(parts[0]);
            height = positiveNumber(parts[1]);
        }
    }
    if (width > 0 && height > 0)
        setClientWindowSize(width, height);
    else
        setClientWindowSize(DefaultWidth, DefaultHeight);

    setWindowIcon(MVApplicationIcon::icon());
    // Must be false before the call below, because makeSleepDisabled does nothing when the flag
    // already matches the request.
    sleepDisabled = false;
    if (Settings::instance().isSleepDisabled())
        makeSleepDisabled(true);
    // Takes the starting state without a notification; later readings report changes against it.
    readCapsLock(false);
    preventClose = false;
    // Created before the browser, because requestCloseConfirmation refuses a page's request while
    // there is no alert to show.
    closeAlertDialog = std::make_unique<ProtectedModeAlertDialog>(this);
    createBrowser();
}

void CEFBaseWebViewDialog::createBrowser() {
    if (!browserCreatedElsewhere)
        WebEngine::CreateBrowser(this, this, std::string(), BrowserSettings());
    // Lets the first proxy challenge be answered with remembered credentials; see
    // GetAuthCredentials.
    firstProxyChallenge = true;
}

void CEFBaseWebViewDialog::loadURL(const std::wstring& url) {
    // Set for pages requested from outside; loadAssetPage goes straight to openURL and leaves the
    // flag alone.
    loadRequested = true;
    openURL(url);
}

void CEFBaseWebViewDialog::openURL(const std::wstring& url) {
    std::shared_ptr<Browser> current = GetBrowser();
    const std::string text = MovaroWinToolkit::Utf16ToUtf8(url);
    // There is one slot, so a second request made before the browser exists replaces the first.
    if (!current) {
        pendingURL = text;
        return;
    }
    current->LoadURL(text);
    current->SetFocus(true);
}

std::wstring CEFBaseWebViewDialog::makeAssetURL(const std::wstring& pageName) {
    return L"asset://local/" + pageName;
}

void CEFBaseWebViewDialog::loadAssetPage(const std::wstring& pageName) {
    openURL(makeAssetURL(pageName));
}

// Unlike a URL, a script is not kept for later: without a browser it is dropped and the result is
// false. True means the script was handed over, not that it succeeded.
bool CEFBaseWebViewDialog::executeJavaScript(const std::wstring& script) {
    std::shared_ptr<Browser> current = GetBrowser();
    if (!current)
        return false;
    current->ExecuteJavaScript(MovaroWinToolkit::Utf16ToUtf8(script));
    return true;
}

void CEFBaseWebViewDialog::setClientWindowSize(long long width, long long height) {
    static const char* const tag = "CEFBaseWebViewDialog::setClientWindowSize";
    QSize available;
    if (const QScreen* screen = this->screen())
        available = screen->availableGeometry().size();
    // The scale is relative to 96 dpi, so 144 dpi gives 1.5. An empty result means the size was
    // refused and the window stays as it is; a clamped one is still applied.
    const std::optional<ClientWindowSize> target = ClientWindowSize::within(
        width, height, platform::ui::getScreenDpi() / 96.0, available.width(), available.height());
    if (!target) {
        logWarningFormat("%s: refused the size %lld x %lld", tag, width, height);
        return;
    }
    if (target->clamped)
        logWarningFormat("%s: the size %lld x %lld is more than the screen offers; the client area is %d x %d", tag,
                         width, height, target->width, target->height);
    const int targetWidth = target->width;
    const int targetHeight = target->height;
    const QRect client = geometry();
    // Keeps the centre in place: a client area 800 wide at left 100, widened to 1000, moves to 100
    // + (800 - 1000) / 2 = 0, and its centre stays at 500.
    setGeometry(client.left() + (client.width() - targetWidth) / 2, client.top() + (client.height() - targetHeight) / 2,
                targetWidth, targetHeight);
    update();
}

void CEFBaseWebViewDialog::closeWindow() {
    logInfoFormat("%s: UI: Closed dialog window.", "CEFBaseWebViewDialog::closeWindow");
    // Queued so that close() runs from the event loop after the caller has returned; the caller
    // may be a page's call still running inside the browser. If the dialog is destroyed first, Qt
    // drops the queued call.
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

void CEFBaseWebViewDialog::openInExternalBrowser(const std::string& url) {
    if (url.empty())
        return;
    // The desktop's handler would run whatever a scheme is registered for:
    // only web pages and the store app's scheme leave the program.
    if (!hasScheme(url, "http") && !hasScheme(url, "https") && !hasScheme(url, "streamapp")) {
        logWarningFormat("%s: UI: Refused to open url: %s.", "CEFBaseWebViewDialog::openInExternalBrowser",
                         url.c_str());
        return;
    }
    logInfoFormat("%s: UI: Open in external browser url: %s.", "CEFBaseWebViewDialog::openInExternalBrowser",
                  url.c_str());
    platform::ui::openExternally(url);
}

bool CEFBaseWebViewDialog::showProxyAuthDialogWebView() {
    // exec() below runs its own event loop, so another challenge can arrive while the dialog is
    // up. Replacing proxyAuthDialog then would destroy a dialog that is still executing.
    if (proxyAuthDialog && proxyAuthDialog->isVisible())
        return false;
    logInfoFormat("%s: showing proxy authorization window.", "CEFBaseWebViewDialog::showProxyAuthDialogWebView");
    // The old credentials go before the question is asked, so cancelling does not bring them back.
    Settings::instance().clearProxyCredentialsWebView();
    proxyAuthDialog = std::make_unique<ProxyAuthDailog>(this);
    if (proxyAuthDialog->exec() != ProxyAuthDailog::IDOK) {
        logWarningFormat("%s: user canceled proxy authorization.", "CEFBaseWebViewDialog::showProxyAuthDialogWebView");
        return false;
    }
    storeProxyAnswers(*proxyAuthDialog);
    return true;
}

// The login and password are handed to the settings whether or not they are to be remembered; the
// stored flag decides whether GetAuthCredentials may use them at a first challenge without asking.
void CEFBaseWebViewDialog::storeProxyAnswers(const ProxyAuthDailog& dialog) {
    Settings& settings = Settings::instance();
    settings.webViewProxyAuthDoNotAsk = dialog.doNotAskAgain();
    settings.writeRegistryDWORD(Settings::RememberProxyCredentialsWebViewValue, dialog.rememberCredentials() ? 1 : 0);
    settings.setProxyLoginWebView(dialog.getUserName());
    settings.setProxyPasswordWebView(dialog.getPassword());
}

// Asking for the state already in force succeeds without touching the inhibitor, so repeated calls
// from pages do not pile up and one release undoes them.
bool CEFBaseWebViewDialog::makeSleepDisabled(bool disable) {
    const char* tag = "CEFBaseWebViewDialog::makeSleepDisabled";
    if (disable && sleepDisabled) {
        logInfoFormat("%s: Sleep already disabled", tag);
        return true;
    }
    if (!disable && !sleepDisabled) {
        logInfoFormat("%s: Sleep already enabled", tag);
        return true;
    }
    if (!setThreadExecutionState(disable)) {
        logInfoFormat("%s: Failed to %s sleep mode", tag, disable ? "disable" : "enable");
        return false;
    }
    // Changed after success alone, so a failed attempt can be repeated.
    sleepDisabled = disable;
    logInfoFormat(disable ? "%s: Sleep mode disabled" : "%s: Sleep mode enabled", tag);
    return true;
}

bool CEFBaseWebViewDialog::setThreadExecutionState(bool disableSleep) {
    if (!disableSleep) {
        sleepInhibitor_->release();
        return true;
    }
    return sleepInhibitor_->acquire("Movaro Lumbra", "A page of the program keeps the computer awake");
}

// Moving the pointer out under the lock makes GetBrowser return nothing from here on, and a second
// call finds nothing to do. The view is dealt with after the lock is released.
void CEFBaseWebViewDialog::closeBrowser() {
    std::shared_ptr<Browser> current;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        current = std::move(browser);
    }
    // The page's unload handlers ran when the close began; its view goes
    // once the engine is out of the call that led here.
    if (current && current->GetWindowHandle())
        current->GetWindowHandle()->deleteLater();
}

void CEFBaseWebViewDialog::onCapsLockStateChanged(bool) {}

void CEFBaseWebViewDialog::readCapsLock(bool notify) {
    const bool on = platform::ui::isCapsLockOn();
    // An unchanged state ends here, so repeated readings from key presses and window activation
    // give one notification per change.
    if (on == capsLockOn) {
        return;
    }
    capsLockOn = on;
    if (notify)
        onCapsLockStateChanged(on);
}

// Needed on resizing and again in OnAfterCreated, because the view can arrive after the dialog
// already has its size.
void CEFBaseWebViewDialog::fillWithBrowser() {
    std::shared_ptr<Browser> current = GetBrowser();
    if (QWidget* view = current ? current->GetWindowHandle() : nullptr)
        view->setGeometry(rect());
}

void CEFBaseWebViewDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    fillWithBrowser();
}

void CEFBaseWebViewDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Caps Lock may have been switched while another window had the keyboard, and no key event of
    // that reaches this dialog.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        readCapsLock(true);
}

// Enter never ends the dialog; Escape reaches here only when no page has
// the focus, and closes nothing either.
void CEFBaseWebViewDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CEFBaseWebViewDialog::closeEvent(QCloseEvent* event) {
    // After the teardown nothing is left to ask or release.
    if (destroyed_) {
        event->accept();
        return;
    }
    std::shared_ptr<Browser> current = GetBrowser();
    // First pass of closing. If the page's unload handlers refuse, DoClose does not follow,
    // isClosing stays false and the window remains open. Without a browser there is no page to
    // ask, and the code below runs at once.
    if (!isClosing && current) {
        // The page's unload handlers run first; the engine comes back
        // through DoClose and closes the window again.
        event->ignore();
        current->CloseBrowser(false);
        return;
    }
    // Teardown must wait for this answer, since the user can still keep the window and would need
    // its browser.
    if (!OnCancel()) {
        event->ignore();
        return;
    }
    event->accept();
    OnNcDestroy();
}

bool CEFBaseWebViewDialog::OnCancel() {
    // IDOK from the alert means stay: it returns false and keeps the window open, with
    // preventClose still set for the next attempt. Any other answer goes on closing.
    if (preventClose && closeAlertDialog) {
        if (closeAlertDialog->exec() == ProtectedModeAlertDialog::IDOK)
            return false;
    }
    preventClose = false;
    if (std::shared_ptr<Browser> current = GetBrowser())
        current->StopLoad();
    // Runs before OnNcDestroy, while the browser is still attached to the dialog.
    if (closedCallback)
        closedCallback();
    return true;
}

void CEFBaseWebViewDialog::OnNcDestroy() {
    // Set before the rest so that the destructor and later close events do not repeat the
    // teardown.
    destroyed_ = true;
    closeBrowser();
    if (sleepDisabled)
        makeSleepDisabled(false);
    // From here on requestCloseConfirmation returns false.
    closeAlertDialog.reset();
}

// Takes effect at the next close, where OnCancel shows the alert. It fails before OnInitDialog and
// after the teardown, when there is no alert.
bool CEFBaseWebViewDialog::requestCloseConfirmation(const std::wstring& title, const std::wstring& text) {
    if (!closeAlertDialog)
        return false;
    closeAlertDialog->alertTitle = title;
    closeAlertDialog->alertText = text;
    preventClose = true;
    return true;
}

bool CEFBaseWebViewDialog::Execute(const std::string& name, const BridgeValueList& arguments, BridgeValue& retval) {
    return WebViewBridgeFunctions::execute(*this, name, arguments, retval);
}

std::string CEFBaseWebViewDialog::lastDownloadPath() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return lastDownloadPath_;
}

bool CEFBaseWebViewDialog::OnProcessMessageReceived(Browser&, const ProcessMessage& message) {
    if (message.name != "ClientRenderer.FocusedNodeChanged" || message.arguments.empty())
        return false;
    std::lock_guard<std::recursive_mutex> guard(lock);
    // OnPreKeyEvent reads this to decide about Space and Backspace. An argument that is not a
    // boolean gives false, which counts as no editable field.
    focusOnEditableField = message.arguments[0].getBoolValue();
    return true;
}

void CEFBaseWebViewDialog::OnBeforeContextMenu(Browser&, ContextMenuModel& model) {
    model.Clear();
}

bool CEFBaseWebViewDialog::OnConsoleMessage(Browser&, int, const std::string& message, const std::string& source,
                                            int line) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    logInfoFormat("%s [%d] %s", source.c_str(), line, message.c_str());
    return false;
}

void CEFBaseWebViewDialog::OnBeforeDownload(Browser&, const DownloadItem&, const std::string& suggestedName,
                                            const BeforeDownloadCallback& callback) {
    callback(GetDownloadPath(suggestedName), true);
}

void CEFBaseWebViewDialog::OnDownloadUpdated(Browser&, const DownloadItem& item) {
    // Updates during a download are ignored, so lastDownloadPath keeps naming the last finished
    // file.
    if (!item.isComplete)
        return;
    std::lock_guard<std::recursive_mutex> guard(lock);
    lastDownloadPath_ = item.fullPath;
}

bool CEFBaseWebViewDialog::OnDragEnter(Browser&, unsigned allowedOperations) {
    return (allowedOperations & DragOperationLink) != 0;
}

// No page learns where the user is: every request is denied.
bool CEFBaseWebViewDialog::OnRequestGeolocationPermission(Browser&, const std::string&,
                                                          const AllowCallback& callback) {
    callback(false);
    return true;
}

// True keeps the key from the page, false passes it on. Only raw key-down events are judged;
// releases and character events pass.
bool CEFBaseWebViewDialog::OnPreKeyEvent(Browser&, const KeyEvent& event) {
    if (event.type != KeyEvent::Type::RawKeyDown)
        return false;
    // AltGr arrives as Ctrl+Alt: the characters typed with it reach the page.
    if (event.control && event.alt)
        return false;
    const int key = event.windowsKeyCode;
    // Caps Lock is noted here but not held back by this test; it goes on through the rules below.
    if (key == KeyCapsLock)
        readCapsLock(true);
    if (key == KeyEscape || (key >= KeyF1 && key <= KeyF24))
        return true;
    // Of the Ctrl combinations, select all, copy, paste and cut get through; Ctrl+R, for example,
    // is withheld.
    if (event.control && key != 'A' && key != 'C' && key != 'V' && key != 'X')
        return true;
    // Outside a text field these two keys can scroll the page or go back in its history, so they
    // are withheld; inside one they are ordinary typing.
    std::lock_guard<std::recursive_mutex> guard(lock);
    return !focusOnEditableField && (key == KeySpace || key == KeyBackspace);
}

bool CEFBaseWebViewDialog::OnBeforePopup(Browser&, const std::string& targetUrl, PopupTarget&) {
    return targetUrl.rfind("movaro:", 0) == 0;
}

void CEFBaseWebViewDialog::OnAfterCreated(const std::shared_ptr<Browser>& created) {
    // Must come before the pending URL is loaded below, since that can be an asset: page which
    // needs this handler.
    WebEngine::RegisterSchemeHandlerFactory("asset", "", std::make_shared<LocalSchemeHandlerFactory>());
    std::shared_ptr<Browser> own;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        // The first browser to arrive becomes the main one. Later ones are kept if they are
        // pop-ups and otherwise ignored.
        if (!browser) {
            browser = created;
            browserId = created->GetIdentifier();
        } else if (created->IsPopup()) {
            popupBrowsers.push_back(created);
            created->SetFocus(true);
        }
        // A copy taken under the lock lets the sizing and loading below run without holding it.
        own = browser;
    }
    fillWithBrowser();
    // Cleared after use, so a pop-up arriving later does not load the page again.
    if (!pendingURL.empty() && own) {
        own->LoadURL(pendingURL);
        pendingURL.clear();
    }
}

bool CEFBaseWebViewDialog::DoClose(Browser& closing) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Compared by number because closeBrowser may already have emptied the pointer. A closing
    // pop-up leaves isClosing alone, so it does not start the dialog's second pass.
    if (closing.GetIdentifier() == browserId)
        isClosing = true;
    return false;
}

// Drops the dialog's reference to a browser that is gone. After closeBrowser the main pointer is
// already empty, and the search through the pop-ups then finds no match.
void CEFBaseWebViewDialog::OnBeforeClose(Browser& closing) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (browser && closing.GetIdentifier() == browserId) {
        browser.reset();
        return;
    }
    for (auto it = popupBrowsers.begin(); it != popupBrowsers.end(); ++it) {
        if ((*it)->GetIdentifier() == closing.GetIdentifier()) {
            // erase invalidates the iterator, so the loop must end here.
            popupBrowsers.erase(it);
            return;
        }
    }
}

void CEFBaseWebViewDialog::OnLoadingStateChange(Browser&, bool isLoading, bool, bool) {
    loading = isLoading;
}

void CEFBaseWebViewDialog::OnLoadError(Browser&, bool, int, const std::string&, const std::string&) {}

bool CEFBaseWebViewDialog::OnBeforeBrowse(Browser&, const std::string&, bool, bool) {
    return false;
}

// Remembered credentials are tried once per created browser. A first challenge with the remember
// flag set is answered from the settings; a second suggests they were not accepted, so the user is
// asked. Challenges from servers rather than proxies are declined.
bool CEFBaseWebViewDialog::GetAuthCredentials(Browser&, bool isProxy, const std::string&, int, const std::string&,
                                              const std::string&, const AuthCallback& callback) {
    if (!isProxy)
        return false;
    proxyChallenged = true;
    Settings& settings = Settings::instance();
    // An unset answer counts as "ask". Once the user has chosen not to be asked, this and later
    // challenges are declined, even if credentials are remembered.
    const std::optional<bool> doNotAsk = settings.webViewProxyAuthDoNotAsk;
    if (doNotAsk.value_or(false))
        return false;
    bool confirmed = false;
    uint32_t remember = 0;
    // A flag that cannot be read counts as not set, and the dialog is shown.
    if (firstProxyChallenge && settings.readRegistryDWORD(Settings::RememberProxyCredentialsWebViewValue, remember) &&
        remember != 0) {
        confirmed = true;
    } else {
        confirmed = showProxyAuthDialogWebView();
    }
    // Cleared after a cancelled dialog too, so the next challenge asks again instead of using
    // stored values.
    firstProxyChallenge = false;
    if (!confirmed)
        return false;
    callback(settings.getProxyLoginWebView(), settings.getProxyPasswordWebView());
    return true;
}

bool CEFBaseWebViewDialog::OnQuotaRequest(Browser&, const std::string&, int64_t newSize,
                                          const AllowCallback& callback) {
    // A request for exactly MaxQuota is still granted; a larger one is refused outright, not
    // reduced.
    callback(newSize <= MaxQuota);
    return true;
}

void CEFBaseWebViewDialog::OnProtocolExecution(Browser&, const std::string& url, bool& allowOsExecution) {
    // Assigned in both cases, so whatever value the engine passed in is replaced. The scheme must
    // stand at the very start, in lower case.
    allowOsExecution = url.rfind("streamapp:", 0) == 0;
}

bool CEFBaseWebViewDialog::OnCertificateError(Browser&, int errorCode, const std::string& url,
                                              const AllowCallback& callback) {
    if (errorCode != 0)
        logErrorFormat("%s: certificate error %d . URL = %s", "CEFBaseWebViewDialog::OnCertificateError", errorCode,
                       url.c_str());
    // Code 0 means no error and goes ahead; any other code is refused without asking the user.
    callback(errorCode == 0);
    return true;
}

void CEFBaseWebViewDialog::OnRenderProcessTerminated(Browser&, TerminationStatus) {}
