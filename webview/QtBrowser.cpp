/*
 * Wraps a Qt web view and its page as one browser and translates between Qt's signals and events
 * and the callbacks of a ClientHandler. create() builds view, page and input filter; from then on
 * page signals, navigation checks, keys, drags and menus reach the client through client(), which
 * yields null once the client has gone. Bridge calls from the page arrive as JavaScript prompts
 * and are answered in place by answerPrompt(). The view holds a shared reference to the browser,
 * and destroying the view is what ends it: the page is taken out of the engine, then the client
 * hears OnBeforeClose.
 */
#include "webview/QtBrowser.h"

#include "settings/Settings.h"
#include "servicelink/PipeClientLogger.h"
#include "webview/BridgePolicy.h"
#include "webview/BridgeRequest.h"
#include "webview/BridgeScript.h"
#include "webview/ClientApp.h"
#include "webview/ClientHandler.h"
#include "webview/ProcessMessage.h"

#include <json/json.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QDesktopServices>
#include <QtGui/QKeyEvent>
#include <QtNetwork/QAuthenticator>
#include <QtWebEngineCore/QWebEngineCertificateError>
#include <QtWebEngineCore/QWebEngineHistory>
#include <QtWebEngineCore/QWebEngineLoadingInfo>
#include <QtWebEngineCore/QWebEngineNewWindowRequest>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineQuotaRequest>
#include <QtWebEngineCore/QWebEngineScript>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QMenu>

#include <atomic>
#include <memory>
#include <optional>

namespace {

// Source of the browser identifiers: the first browser gets 1, the next 2, pop-ups included.
std::atomic<int> nextIdentifier{1};

// Schemes the engine loads itself; a navigation to any other goes to the
// client as an external protocol.
bool isEngineScheme(const QString& scheme) {
    static const QStringList schemes = {"http", "https", "file",  "data", "about",  "blob",       "javascript",
                                        "ws",   "wss",   "asset", "movaro", "qrc", "filesystem", "view-source"};
    // The list is in lower case, so the scheme is lowered before the lookup: "HTTPS" is found,
    // while "tel" is not and takes the external path in acceptNavigation().
    return schemes.contains(scheme.toLower());
}

// The Windows key code of a Qt key, for the keys the clients look at.
int windowsKeyCode(int key) {
    // Qt gives letters and digits the same numbers as Windows does, so Key_A, 65, is returned as
    // it is.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return key;
    // The function keys are consecutive in both numberings: F1 gives 112, F5 gives 112 + 4 = 116
    // and F24 gives 135.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 112 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Delete: return 46;
    // A client sees 0 for a key outside this table, so a key it is to act on needs an entry here.
    default: return 0;
    }
}

// Lets the client count or empty a QMenu without seeing Qt. It only borrows the menu, so it must
// not outlive it; contextMenuEvent() keeps both on its stack frame. Separators are actions too and
// are counted.
class MenuModel : public ClientHandler::ContextMenuModel {
public:
    explicit MenuModel(QMenu& menu) : menu_(menu) {}
    int GetCount() const override { return static_cast<int>(menu_.actions().size()); }
    void Clear() override { menu_.clear(); }

private:
    QMenu& menu_;
};

}  // namespace

// Passes the engine's virtual calls on to the browser. The page is a child of the view, which
// therefore deletes it, and reaches the browser through a plain reference.
class QtBrowser::Page : public QWebEnginePage {
public:
    Page(QWebEngineProfile* profile, QObject* parent, QtBrowser& browser)
        : QWebEnginePage(profile, parent), browser_(browser) {}

protected:
    bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& defaultValue,
                          QString* result) override {
        // True tells the engine that the prompt is answered and no dialog is needed; a prompt that
        // is not a bridge call falls through to the engine's own dialog.
        if (browser_.answerPrompt(origin, message, result))
            return true;
        return QWebEnginePage::javaScriptPrompt(origin, message, defaultValue, result);
    }

    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        return browser_.acceptNavigation(url, isMainFrame, type == NavigationTypeRedirect);
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override {
        if (ClientHandler* client = browser_.client())
            client->OnConsoleMessage(browser_, static_cast<int>(level), message.toStdString(), source.toStdString(),
                                     line);
    }

    // New windows are made in newWindowRequested or not at all.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    QtBrowser& browser_;
};

// The widget the user sees, and a holder of the browser: its shared reference keeps the browser
// alive for at least as long as the widget exists, so callbacks may use the browser without a test
// until the destructor is done.
class QtBrowser::View : public QWebEngineView {
public:
    View(QWidget* parent, std::shared_ptr<QtBrowser> browser) : QWebEngineView(parent), browser_(std::move(browser)) {}

    ~View() override {
        // Still with its page: the client hears of the close before it goes.
        browser_->viewGone();
        // A view inside a window that goes with it is still shown: hiding it
        // further down would reach the key filter after the browser is gone.
        delete filter_;
    }

    // Kept in a QPointer, so the delete in the destructor is harmless when the filter has already
    // been destroyed.
    void setFilter(QObject* filter) { filter_ = filter; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override {
        // A new standard menu is made for every request, changed by the client and deleted on
        // return; exec() blocks until the user has chosen, so the menu lives long enough.
        std::unique_ptr<QMenu> menu(createStandardContextMenu());
        if (ClientHandler* client = browser_->client()) {
            MenuModel model(*menu);
            client->OnBeforeContextMenu(*browser_, model);
        }
        if (menu->actions().isEmpty())
            return;
        menu->exec(event->globalPos());
    }

private:
    std::shared_ptr<QtBrowser> browser_;
    QPointer<QObject> filter_;
};

// Sees keys and drags before the page does, on the widget that takes them.
class QtBrowser::InputFilter : public QObject {
public:
    InputFilter(QtBrowser& browser, QObject* parent) : QObject(parent), browser_(browser) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The engine takes input in a child widget of the view, which it may create or replace
        // later. Each widget child that appears gets this same filter, and since the filter then
        // sees that child's own ChildAdded events, deeper widgets are covered too. False lets the
        // watched object handle the event as usual.
        if (event->type() == QEvent::ChildAdded) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType())
                child->installEventFilter(this);
            return false;
        }
        ClientHandler* client = browser_.client();
        if (!client)
            return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            ClientHandler::KeyEvent keyEvent;
            // Presses become RawKeyDown and releases KeyUp; Char events are not produced here. A
            // key held down repeats as further KeyPress events, so a client can see several
            // presses before one release.
            keyEvent.type = event->type() == QEvent::KeyPress ? ClientHandler::KeyEvent::Type::RawKeyDown
                                                              : ClientHandler::KeyEvent::Type::KeyUp;
            keyEvent.windowsKeyCode = windowsKeyCode(key->key());
            keyEvent.control = key->modifiers() & Qt::ControlModifier;
            keyEvent.alt = key->modifiers() & Qt::AltModifier;
            keyEvent.shift = key->modifiers() & Qt::ShiftModifier;
            // The client's answer is the filter's result: true ends the event here, so neither the
            // page nor the widget gets the key.
            return client->OnPreKeyEvent(browser_, keyEvent);
        }
        if (event->type() == QEvent::DragEnter) {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            // Qt's flags are rebuilt as the client's bits, not cast, because the values differ: a
            // drag that allows copy and move gives 1 + 16 = 17.
            unsigned operations = 0;
            if (drag->possibleActions() & Qt::CopyAction)
                operations |= ClientHandler::DragOperationCopy;
            if (drag->possibleActions() & Qt::LinkAction)
                operations |= ClientHandler::DragOperationLink;
            if (drag->possibleActions() & Qt::MoveAction)
                operations |= ClientHandler::DragOperationMove;
            if (client->OnDragEnter(browser_, operations)) {
                // Ignoring refuses the drag towards its source, and returning true keeps the
                // widget from accepting it after all. Both are needed.
                drag->ignore();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QtBrowser& browser_;
};

// Construction takes two steps because build() calls shared_from_this(), which works only once a
// shared_ptr owns the object. Building from the constructor would throw.
std::shared_ptr<QtBrowser> QtBrowser::create(WebEngine& engine, ClientHandler* client, QWidget* parent, bool popup,
                                             const BrowserSettings& settings) {
    std::shared_ptr<QtBrowser> browser(new QtBrowser(engine, client, popup));
    browser->build(parent, settings);
    return browser;
}

// The raw client pointer is paired with the client's lifetime token and is used only through
// client(), which tests the token. Without a client the token is empty, and every callback is
// skipped.
QtBrowser::QtBrowser(WebEngine& engine, ClientHandler* client, bool popup)
    : engine_(engine),
      client_(client),
      clientAlive_(client ? client->lifetime() : std::weak_ptr<bool>()),
      popup_(popup),
      identifier_(nextIdentifier++) {}

QtBrowser::~QtBrowser() = default;

// The order matters: the view comes first because it is the page's parent, the page is set before
// its child widgets are searched for, and the signals are connected before the widget is shown and
// before a caller can load anything.
void QtBrowser::build(QWidget* parent, const BrowserSettings& settings) {
    view_ = new View(parent, shared_from_this());
    page_ = new Page(engine_.profile(), view_, *this);
    QWebEngineSettings* pageSettings = page_->settings();
    pageSettings->setDefaultTextEncoding(QString::fromStdString(settings.defaultEncoding));
    pageSettings->setAttribute(QWebEngineSettings::PluginsEnabled, settings.pluginsEnabled);
    // The engine is kept from opening unknown schemes by itself; acceptNavigation() asks the
    // client and opens them through the desktop.
    pageSettings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    view_->setPage(page_);
    auto* filter = new InputFilter(*this, view_);
    view_->setFilter(filter);
    // ChildAdded reports only children added from now on, so those that setPage() or the view's
    // constructor has already made are given the filter by hand.
    view_->installEventFilter(filter);
    for (QWidget* child : view_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->installEventFilter(filter);
    engine_.add(page_, shared_from_this());
    connectPage();
    if (!parent) {
        // With no parent nothing else would delete the view, so closing the window does it, and
        // that starts the shutdown in viewGone(). A view with a parent is deleted by that parent.
        view_->setAttribute(Qt::WA_DeleteOnClose);
        view_->resize(800, 600);
    } else {
        // Inside a window the browser covers its client area from the start,
        // so that the first page lays out at the size it is shown at.
        view_->setGeometry(parent->rect());
    }
    view_->show();
}

// Every connection names the page as its context object, so Qt cuts it when the page is destroyed.
void QtBrowser::connectPage() {
    connectLoading();
    connectLifetime();
    connectCredentials();
    connectPermissions();
    connectPopups();
}

// Loading, address and title become the client's load callbacks.
void QtBrowser::connectLoading() {
    // The client sees a load as a bracket: OnLoadingStateChange(true) and OnLoadStart at the
    // beginning, then OnLoadEnd or OnLoadError followed by OnLoadingStateChange(false). Qt reports
    // loads for the page as a whole, so the main-frame argument is fixed to true.
    QObject::connect(page_, &QWebEnginePage::loadingChanged, page_, [this](const QWebEngineLoadingInfo& info) {
        ClientHandler* client = this->client();
        if (!client)
            return;
        // Both are read before the first callback, since a client may close the browser inside one
        // and the page's history would go with it.
        bool back = page_->history()->canGoBack();
        bool forward = page_->history()->canGoForward();
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            client->OnLoadingStateChange(*this, true, back, forward);
            // The client is looked up again because the callback just made may have destroyed it;
            // the saved pointer would then dangle.
            if (this->client())
                this->client()->OnLoadStart(*this, true);
            return;
        case QWebEngineLoadingInfo::LoadSucceededStatus: {
            // Loads without an HTTP status, such as a local file, are reported to the client as
            // 200.
            int status = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain ? info.errorCode() : 200;
            client->OnLoadEnd(*this, true, status);
            break;
        }
        case QWebEngineLoadingInfo::LoadFailedStatus:
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            // An HTTP error status is a page that loaded, as far as the client knows.
            if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
                client->OnLoadEnd(*this, true, info.errorCode());
            } else {
                // OnLoadError promises a negative code, but a stopped load can carry 0, so -3
                // takes its place.
                int code = info.errorCode() != 0 ? info.errorCode() : -3;
                client->OnLoadError(*this, true, code, info.errorString().toStdString(),
                                    info.url().toString().toStdString());
            }
            break;
        }
        if (this->client())
            this->client()->OnLoadingStateChange(*this, false, back, forward);
    });
    QObject::connect(page_, &QWebEnginePage::urlChanged, page_, [this](const QUrl& url) {
        if (ClientHandler* client = this->client())
            client->OnAddressChange(*this, true, url.toString().toStdString());
    });
    QObject::connect(page_, &QWebEnginePage::titleChanged, page_, [this](const QString& title) {
        if (ClientHandler* client = this->client())
            client->OnTitleChange(*this, title.toStdString());
    });
}

// A page that asks to close, and a renderer that ended.
void QtBrowser::connectLifetime() {
    // Reached both when a script closes its window and when the page agrees to the RequestClose
    // sent by CloseBrowser(false).
    QObject::connect(page_, &QWebEnginePage::windowCloseRequested, page_, [this] { closeRequested(); });
    QObject::connect(page_, &QWebEnginePage::renderProcessTerminated, page_,
                     [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                         ClientHandler* client = this->client();
                         // A renderer that ends normally is no event for the client; only kills,
                         // crashes and other abnormal ends are passed on.
                         if (!client || status == QWebEnginePage::NormalTerminationStatus)
                             return;
                         auto reason = status == QWebEnginePage::KilledTerminationStatus
                                           ? ClientHandler::TerminationStatus::WasKilled
                                       : status == QWebEnginePage::CrashedTerminationStatus
                                           ? ClientHandler::TerminationStatus::ProcessCrashed
                                           : ClientHandler::TerminationStatus::AbnormalTermination;
                         client->OnRenderProcessTerminated(*this, reason);
                     });
}

// Certificates and logins: the client decides, and no answer refuses.
void QtBrowser::connectCredentials() {
    QObject::connect(page_, &QWebEnginePage::certificateError, page_, [this](QWebEngineCertificateError error) {
        ClientHandler* client = this->client();
        // Deferring keeps the error open after this slot returns, so the client may answer later.
        // Without it Qt would reject the certificate on return.
        error.defer();
        // The flag is shared by all copies of the callback, so the first answer counts and later
        // ones do nothing. A client that calls it with true and then returns false has still
        // accepted, because the answer(false) below comes second.
        auto answered = std::make_shared<bool>(false);
        auto answer = [error, answered](bool allow) mutable {
            if (std::exchange(*answered, true))
                return;
            if (allow)
                error.acceptCertificate();
            else
                error.rejectCertificate();
        };
        if (!client || !client->OnCertificateError(*this, static_cast<int>(error.type()),
                                                   error.url().toString().toStdString(), answer))
            answer(false);
    });
    // Serves both server and proxy logins. The client gets the port of the URL or its default, so
    // https without a port gives 443 and other schemes 80; for a proxy it gets 0.
    auto authenticate = [this](bool isProxy, const QUrl& url, QAuthenticator* authenticator, const QString& host) {
        ClientHandler* client = this->client();
        bool answered = false;
        auto answer = [authenticator, &answered](const std::wstring& user, const std::wstring& password) {
            authenticator->setUser(QString::fromStdWString(user));
            authenticator->setPassword(QString::fromStdWString(password));
            answered = true;
        };
        // The prompt runs in place, so the answer is known on return.
        int port = isProxy ? 0 : url.port(url.scheme() == "https" ? 443 : 80);
        // Credentials count only when a client exists, returns true and has called the callback.
        // In every other case a null authenticator is stored, which tells Qt to cancel the login.
        if (!client || !client->GetAuthCredentials(*this, isProxy, host.toStdString(), port,
                                                   authenticator->realm().toStdString(), {}, answer) ||
            !answered)
            *authenticator = QAuthenticator();
    };
    QObject::connect(page_, &QWebEnginePage::authenticationRequired, page_,
                     [authenticate](const QUrl& url, QAuthenticator* authenticator) {
                         authenticate(false, url, authenticator, url.host());
                     });
    QObject::connect(page_, &QWebEnginePage::proxyAuthenticationRequired, page_,
                     [authenticate](const QUrl& url, QAuthenticator* authenticator, const QString& proxyHost) {
                         authenticate(true, url, authenticator, proxyHost);
                     });
}

// Location and storage requests: only what the client grants is granted.
void QtBrowser::connectPermissions() {
    QObject::connect(page_, &QWebEnginePage::featurePermissionRequested, page_,
                     [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                         // The answer may come after the page is closed; the QPointer is null by
                         // then and the answer is dropped.
                         QPointer<Page> page = page_;
                         auto answer = [page, origin, feature](bool allow) {
                             if (page)
                                 page->setFeaturePermission(origin, feature,
                                                            allow ? QWebEnginePage::PermissionGrantedByUser
                                                                  : QWebEnginePage::PermissionDeniedByUser);
                         };
                         ClientHandler* client = this->client();
                         // Features other than location, such as camera or notifications, are
                         // denied at once without asking the client.
                         if (feature != QWebEnginePage::Geolocation || !client ||
                             !client->OnRequestGeolocationPermission(*this, origin.toString().toStdString(), answer))
                             answer(false);
                     });
    QObject::connect(page_, &QWebEnginePage::quotaRequested, page_, [this](QWebEngineQuotaRequest request) {
        // The callback carries its own copy of the request, so it does not depend on this slot's
        // argument. It is mutable because accept() and reject() change that copy.
        auto answer = [request](bool allow) mutable {
            if (allow)
                request.accept();
            else
                request.reject();
        };
        ClientHandler* client = this->client();
        if (!client || !client->OnQuotaRequest(*this, request.origin().toString().toStdString(),
                                               request.requestedSize(), answer))
            answer(false);
    });
}

// A page's new window opens in a popup browser unless the client takes it.
void QtBrowser::connectPopups() {
    QObject::connect(page_, &QWebEnginePage::newWindowRequested, page_, [this](QWebEngineNewWindowRequest& request) {
        ClientHandler* client = this->client();
        // The target starts with this browser's client and no host. OnBeforePopup may replace
        // both, and those two are what create() receives below.
        ClientHandler::PopupTarget target{client, nullptr, request.requestedGeometry().width(),
                                          request.requestedGeometry().height()};
        // Returning without openIn() leaves the request unhandled; createWindow() then yields no
        // page either, so no window opens.
        if (!client || client->OnBeforePopup(*this, request.requestedUrl().toString().toStdString(), target))
            return;
        std::shared_ptr<QtBrowser> popup = create(engine_, target.client, target.parent, true, BrowserSettings());
        request.openIn(popup->page());
        QPointer<View> popupView = popup->view_;
        // OnAfterCreated is queued, so the client hears of the pop-up from the event loop, after
        // this slot has finished with the request. The view is the context, so the call is dropped
        // when the view goes first, and the weak pointer keeps a waiting call from holding the
        // browser alive.
        QMetaObject::invokeMethod(
            popupView,
            [popupView, weak = std::weak_ptr<QtBrowser>(popup)] {
                if (auto browser = weak.lock())
                    browser->announceCreated();
            },
            Qt::QueuedConnection);
    });
}

// Hands the client a shared pointer, so a client that stores it keeps the browser object, though
// not its view, alive.
void QtBrowser::announceCreated() {
    if (ClientHandler* client = this->client())
        client->OnAfterCreated(shared_from_this());
}

// The token is held only for the test, so the pointer is good for the current step on the UI
// thread. Ask again after any callback that could destroy the client.
ClientHandler* QtBrowser::client() const {
    return clientAlive_.lock() ? client_ : nullptr;
}

QWebEnginePage* QtBrowser::page() const {
    return page_;
}

void QtBrowser::LoadURL(const std::string& url) {
    if (page_)
        page_->load(QUrl(QString::fromStdString(url)));
}

std::string QtBrowser::GetURL() const {
    return page_ ? page_->url().toString().toStdString() : std::string();
}

void QtBrowser::ExecuteJavaScript(const std::string& code) {
    if (page_)
        page_->runJavaScript(QString::fromStdString(code));
}

// Runs in the application's own script world, which shares the document with the page but not its
// variables. The callback comes later and gets only strings: a script that yields 5 gives an empty
// string, as does one that fails. Without a page it is not called at all.
void QtBrowser::EvaluateJavaScript(const std::string& code, std::function<void(const std::string&)> callback) {
    if (!page_)
        return;
    page_->runJavaScript(QString::fromStdString(code), QWebEngineScript::ApplicationWorld,
                         [callback = std::move(callback)](const QVariant& result) {
                             callback(result.typeId() == QMetaType::QString ? result.toString().toStdString()
                                                                            : std::string());
                         });
}

void QtBrowser::StopLoad() {
    if (page_)
        page_->triggerAction(QWebEnginePage::Stop);
}

// Force skips the page's unload handlers but still asks the client's DoClose in closeRequested().
void QtBrowser::CloseBrowser(bool force) {
    if (!page_)
        return;
    if (force)
        closeRequested();
    else
        // The page's unload handlers run; windowCloseRequested follows when
        // they let the page go.
        page_->triggerAction(QWebEnginePage::RequestClose);
}

// A client that returns true from DoClose keeps the window open. Otherwise the top-level window is
// closed, which for an embedded view is the window hosting it. OnBeforeClose does not come from
// here but from viewGone(), once the view is destroyed.
void QtBrowser::closeRequested() {
    ClientHandler* client = this->client();
    if (client && client->DoClose(*this))
        return;
    // Tested after DoClose, in which the client may already have got rid of the view.
    if (view_)
        view_->window()->close();
}

void QtBrowser::SetFocus(bool focus) {
    if (!view_)
        return;
    if (focus)
        view_->setFocus();
    else
        view_->clearFocus();
}

QWidget* QtBrowser::GetWindowHandle() const {
    return view_;
}

// Delivered as a direct call, so the client has handled the message before this returns.
void QtBrowser::SendProcessMessage(const ProcessMessage& message) {
    if (ClientHandler* client = this->client())
        client->OnProcessMessageReceived(*this, message);
}

void QtBrowser::viewGone() {
    // Holds the browser through the removal and the client's callback, in which other references
    // to it may be dropped.
    std::shared_ptr<QtBrowser> self = shared_from_this();
    // The page leaves the engine before the client is told, so the engine no longer lists it while
    // the client cleans up.
    engine_.remove(page_);
    if (ClientHandler* client = this->client())
        client->OnBeforeClose(*this);
}

// A prompt whose message starts with the marker is a bridge call, and the text returned by the
// prompt is its reply; since a prompt blocks the script, the page gets the reply synchronously.
// True is returned for every marked message, refused ones included, so the user never sees a
// dialog for one. The reply is prepared as an empty object first, and each early return leaves it
// at that, meaning no value.
bool QtBrowser::answerPrompt(const QUrl& origin, const QString& message, QString* result) {
    const QString marker = QString::fromStdString(BridgeScript::marker());
    if (!message.startsWith(marker))
        return false;
    *result = QStringLiteral("{}");
    const std::string text = message.mid(marker.size()).toStdString();
    // Every page reports its focus; of a page outside the trusted origins
    // nothing else is read.
    if (std::optional<bool> editable = BridgeRequest::readFocusReport(text)) {
        // Ends in SendProcessMessage() on this same browser when the state has changed.
        engine_.app().OnFocusedNodeChanged(*this, *editable);
        return true;
    }
    const std::string caller = origin.toString().toStdString();
    // The origin is checked before the call is parsed, so the name and arguments from any other
    // page are never looked at.
    if (!BridgePolicy::isTrustedOrigin(caller, Settings::instance().getMainPageURL())) {
        logWarning("Bridge: ignored a request from " + caller);
        return true;
    }
    // The list of known function names is passed along, so the reader can check the call against
    // it; no result means the text is logged and dropped.
    std::optional<BridgeRequest> request = BridgeRequest::readCall(text, ClientApp::bridgeFunctions());
    if (!request) {
        logWarning("Bridge: ignored a malformed request from " + caller);
        return true;
    }
    if (!BridgePolicy::allowsCall(request->name(), request->arguments()))
        return true;
    BridgeValue retval;
    // A handler that is absent, declines or returns undefined leaves the empty object as the
    // reply.
    if (!engine_.app().Execute(request->name(), request->arguments(), retval) || retval.isUndefined())
        return true;
    Json::Value reply(Json::objectValue);
    // The value goes under "r", so a page can tell a returned value from none: true is sent as
    // {"r":true}.
    reply["r"] = retval.toJson();
    Json::StreamWriterBuilder writer;
    // An empty indentation makes the writer put the reply on one line without extra spaces.
    writer["indentation"] = "";
    *result = QString::fromStdString(Json::writeString(writer, reply));
    return true;
}

// Decides in three steps: the client may cancel any navigation, engine schemes then proceed, and
// all others are never loaded here but may be opened by the desktop. False tells the engine not to
// navigate.
bool QtBrowser::acceptNavigation(const QUrl& url, bool isMainFrame, bool isRedirect) {
    ClientHandler* client = this->client();
    std::string text = url.toString(QUrl::FullyEncoded).toStdString();
    if (client && client->OnBeforeBrowse(*this, text, isMainFrame, isRedirect))
        return false;
    if (isEngineScheme(url.scheme()))
        return true;
    // Starts false, so an external scheme is opened only when a client sets it: a "tel:" link
    // without a client does nothing.
    bool allow = false;
    if (client)
        client->OnProtocolExecution(*this, text, allow);
    if (allow)
        QDesktopServices::openUrl(url);
    return false;
}
