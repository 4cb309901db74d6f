/*
 * Starts and stops the web engine and passes bridge calls from pages to the handler currently
 * attached. The order matters: OnRegisterCustomSchemes runs before the application object exists,
 * initializeCef after it. The latter prepares environment variables and the cache folder first,
 * because the engine picks them up when it starts. The handler pointer is shared under one lock by
 * setV8Handler and Execute.
 */
#include "webview/ClientApp.h"

#include "platform/Environment.h"
#include "settings/Settings.h"
#include "toolkit/LogRoute.h"
#include "toolkit/TextConversion.h"
#include "webview/BrowserCommandLine.h"
#include "webview/V8Handler.h"
#include "webview/WebEngine.h"

#include <QtCore/QCoreApplication>
#include <QtWebEngineCore/QWebEngineUrlScheme>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <unistd.h>

ClientApp::ClientApp() = default;

// The engine holds a reference to this object, so it is taken down here, while the other members
// still exist.
ClientApp::~ClientApp() {
    shutdownCef();
}

// Qt takes custom schemes only before the engine is initialized, and each scheme must be fully
// configured before registerScheme, which fixes its settings.
void ClientApp::OnRegisterCustomSchemes() {
    QWebEngineUrlScheme movaro("movaro");
    movaro.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    movaro.setFlags({});
    QWebEngineUrlScheme::registerScheme(movaro);

    QWebEngineUrlScheme asset("asset");
    asset.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Local like file:, so that the local main page, a file beside the
    // program, loads its styles, scripts and pictures from the resources,
    // and so that remote pages, which reach no files, reach no built-in page
    // either.
    asset.setFlags(QWebEngineUrlScheme::CorsEnabled | QWebEngineUrlScheme::ContentSecurityPolicyIgnored |
                   QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(asset);

    // The engine shares its GL contexts with the widgets; Qt asks for this
    // before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void ClientApp::OnBeforeCommandLineProcessing(BrowserCommandLine&) {}

void ClientApp::OnContextInitialized() {}

bool ClientApp::initializeCef() {
    // A repeated call changes nothing and still reports success.
    if (engine_)
        return true;
    if (!QCoreApplication::instance())
        return false;

    BrowserCommandLine commandLine;
    // The hook runs before the flags are built, so that an override's changes get into them.
    OnBeforeCommandLineProcessing(commandLine);
    std::string flags = commandLine.toFlags();
    // The variable is overwritten below, so flags already in it are put in front: "--a" there and
    // "--b" here give "--a --b".
    if (const std::string present = platform::environmentVariable("QTWEBENGINE_CHROMIUM_FLAGS"); !present.empty())
        flags = present + " " + flags;
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);

    // The engine's sandbox cannot run for root.
    if (::geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);

    uint32_t port = Settings::DefaultChromiumDebuggerPort;
    Settings::instance().readRegistryDWORD(Settings::ChromiumDebuggerPortValue, port);
    // 0 turns debugging off, as does 70000, which is above the port range, and 0xFFFFFFFF, which
    // reads as -1. The other branch clears the variable, so a value inherited from the environment
    // does not open the port.
    if (static_cast<int32_t>(port) > 0 && port <= 65535) {
        // The debugger controls every page, the bridge included: it listens
        // on the loopback address only, and says so in the log.
        std::string address = "127.0.0.1:" + std::to_string(port);
        ::setenv("QTWEBENGINE_REMOTE_DEBUGGING", address.c_str(), 1);
        logWarningFormat("%s: remote debugging of the web views is open on %s", "ClientApp::initializeCef",
                         address.c_str());
    } else {
        ::unsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    }

    // The folder is emptied before the engine is built on the same path; afterwards the engine
    // would be using the files being deleted.
    std::wstring cachePath = Settings::instance().getCEFCachePath();
    if (!cachePath.empty())
        deleteFolder(cachePath);

    engine_ = std::make_unique<WebEngine>(*this, MovaroWinToolkit::Utf16ToUtf8(cachePath));
    // Queued, so the hook runs from the event loop after this method has returned. If shutdownCef
    // came in between, the engine is gone and the hook is skipped.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this] {
            if (engine_)
                OnContextInitialized();
        },
        Qt::QueuedConnection);
    return true;
}

void ClientApp::shutdownCef() {
    engine_.reset();
}

// The handler is not owned; null detaches it. As Execute keeps the lock for the whole call, a
// change from another thread waits until a running call is done.
void ClientApp::setV8Handler(V8Handler* handler) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    v8Handler_ = handler;
}

// The lock is recursive because a handler may come back into this object on the same thread. False
// means that no handler is attached or that the handler returned false.
bool ClientApp::Execute(const std::string& name, const BridgeValueList& arguments, BridgeValue& retval) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!v8Handler_)
        return false;
    return v8Handler_->Execute(name, arguments, retval);
}

void ClientApp::OnFocusedNodeChanged(Browser& browser, bool editable) {
    renderDelegate_.OnFocusedNodeChanged(browser, editable);
}

// Deletes the whole tree. The error_code overload reports failures without throwing, so a file
// that cannot be removed does not stop the start.
void ClientApp::deleteFolder(const std::wstring& path) {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(MovaroWinToolkit::Utf16ToUtf8(path)), ignored);
}

// Built on the first call and kept until the program ends, so the reference stays valid. Execute
// does not consult this list; it hands on whatever name it gets.
const std::vector<std::string>& ClientApp::bridgeFunctions() {
    static const std::vector<std::string> names = {
        "InvokeNativeMethod",     "LoadURL",
        "Log",                    "SetClientWindowSize",
        "SetPopupClientWindowSize", "StorePersistent",
        "GetPersistent",          "DeletePersistent",
        "PreventClose",           "AllowClose",
        "DisableSleep",           "GetCapsLockState",
        "DecodeAuthentication",   "GetConfigFileOption",
        "GetClientAppVersion",    "allowActiveClientBgSync",
        "preventActiveClientBgSync", "GetBLEStatus",
        "GetMovaroForWin10AppStatus", "UpdateTrackerInfo",
        "UpdateOAuthTokens",      "hasDeviceWithMusicSupport",
        "FinishMusicSetup",
    };
    return names;
}
