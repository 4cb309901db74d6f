/*
 * Sets up the one profile that the browsers share and connects it to the client's callbacks. The
 * constructor installs the bridge script, the scheme handlers and the download handling before it
 * publishes the engine in runningEngine, through which the static functions reach it. Browsers are
 * found by page in a map of weak pointers, which lets a download reach its client without keeping
 * the browser alive. The destructor takes the handlers out of the profile before the profile goes.
 */
#include "webview/WebEngine.h"

#include "webview/BridgeScript.h"
#include "webview/ClientHandler.h"
#include "webview/QtBrowser.h"
#include "webview/ResourceHandler.h"
#include "webview/SchemeHandlerAdapter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtWebEngineCore/QWebEngineDownloadRequest>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineScript>
#include <QtWebEngineCore/QWebEngineScriptCollection>
#include <QtWebEngineCore/QWebEngineUrlRequestJob>
#include <QtWidgets/QFileDialog>

namespace {

WebEngine* runningEngine = nullptr;

// The in-page commands are the client's to act on; a "movaro:" navigation
// that gets past it goes nowhere.
class CommandSchemeSink : public QWebEngineUrlSchemeHandler {
public:
    void requestStarted(QWebEngineUrlRequestJob* job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};

// Takes a snapshot of the request's state. A download that is running or interrupted has both
// flags false. The directory "/tmp" and the name "a.pdf" give the full path "/tmp/a.pdf".
ClientHandler::DownloadItem itemOf(const QWebEngineDownloadRequest& request) {
    ClientHandler::DownloadItem item;
    item.url = request.url().toString().toStdString();
    item.suggestedFileName = request.suggestedFileName().toStdString();
    item.fullPath = (request.downloadDirectory() + "/" + request.downloadFileName()).toStdString();
    item.isComplete = request.state() == QWebEngineDownloadRequest::DownloadCompleted;
    item.isCanceled = request.state() == QWebEngineDownloadRequest::DownloadCancelled;
    return item;
}

}  // namespace

WebEngine::WebEngine(ClientApp& app, const std::string& cachePath) : app_(app) {
    if (cachePath.empty()) {
        // A profile made without a name is off the record, so it writes no cache or cookies to
        // disk; the named one below does.
        profile_ = std::make_unique<QWebEngineProfile>();
    } else {
        profile_ = std::make_unique<QWebEngineProfile>(QStringLiteral("MovaroLumbra"));
        profile_->setCachePath(QString::fromStdString(cachePath) + "/Cache");
        profile_->setPersistentStoragePath(QString::fromStdString(cachePath));
    }

    QWebEngineScript bridge;
    bridge.setName(QStringLiteral("movaro-bridge"));
    bridge.setSourceCode(QString::fromStdString(BridgeScript::source()));
    // The script has to run before the page's own scripts, which may call the bridge at once, and
    // in the main world, since objects made in an isolated world are invisible to the page.
    bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bridge.setWorldId(QWebEngineScript::MainWorld);
    bridge.setRunsOnSubFrames(true);
    profile_->scripts()->insert(bridge);

    commandSchemeSink_ = std::make_unique<CommandSchemeSink>();
    // The profile does not take ownership of a scheme handler, so the member keeps the sink alive
    // for as long as it is installed.
    profile_->installUrlSchemeHandler("movaro", commandSchemeSink_.get());

    // The profile is both sender and context, so the connection ends with it and the captured this
    // is not used after the destructor.
    QObject::connect(profile_.get(), &QWebEngineProfile::downloadRequested, profile_.get(),
                     [this](QWebEngineDownloadRequest* request) {
                         std::shared_ptr<QtBrowser> browser = browserOf(request->page());
                         ClientHandler* client = browser ? browser->client() : nullptr;
                         // Without a client nobody can choose a target, so the download is
                         // cancelled.
                         if (!client) {
                             request->cancel();
                             return;
                         }
                         bool continued = false;
                         // Holds references to locals of this slot, so the client must call it
                         // before OnBeforeDownload returns. A download not continued by then is
                         // cancelled below.
                         auto proceed = [&](const std::string& path, bool showDialog) {
                             QString target = QString::fromStdString(path);
                             if (showDialog)
                                 target = QFileDialog::getSaveFileName(browser->GetWindowHandle(), QString(), target);
                             // Empty when the user dismissed the dialog, or when the client gave
                             // no path and asked for no dialog. Both leave continued false.
                             if (target.isEmpty())
                                 return;
                             // The path "/home/a/report.pdf" is split into the directory "/home/a"
                             // and the name "report.pdf". Both must be set before accept, after
                             // which Qt no longer changes them.
                             QFileInfo file(target);
                             request->setDownloadDirectory(file.absolutePath());
                             request->setDownloadFileName(file.fileName());
                             continued = true;
                         };
                         client->OnBeforeDownload(*browser, itemOf(*request),
                                                  request->suggestedFileName().toStdString(), proceed);
                         if (!continued) {
                             request->cancel();
                             return;
                         }
                         // A download can outlast its browser. The weak pointer avoids prolonging
                         // the browser's life, and the client is looked up anew at each change
                         // because it may have gone meanwhile.
                         std::weak_ptr<QtBrowser> weak = browser;
                         QObject::connect(request, &QWebEngineDownloadRequest::stateChanged, request, [request, weak] {
                             auto owner = weak.lock();
                             if (ClientHandler* current = owner ? owner->client() : nullptr)
                                 current->OnDownloadUpdated(*owner, itemOf(*request));
                         });
                         // Accepted only after the connection is made, so the client also hears of
                         // the change to the running state.
                         request->accept();
                     });
    runningEngine = this;
}

WebEngine::~WebEngine() {
    // Clears the pointer only if it is still this engine's, so a later engine stays current.
    if (runningEngine == this)
        runningEngine = nullptr;
    // The handlers are declared after profile_ and would be destroyed before it. Taking them out
    // and resetting the profile here ends their use while they still exist.
    for (auto& [scheme, handler] : schemeHandlers_)
        profile_->removeUrlSchemeHandler(handler.get());
    profile_->removeUrlSchemeHandler(commandSchemeSink_.get());
    profile_.reset();
}

WebEngine* WebEngine::current() {
    return runningEngine;
}

std::shared_ptr<Browser> WebEngine::CreateBrowser(ClientHandler* client, QWidget* parent, const std::string& url,
                                                  const BrowserSettings& settings) {
    WebEngine* engine = current();
    if (!engine)
        return nullptr;
    std::shared_ptr<QtBrowser> browser = QtBrowser::create(*engine, client, parent, false, settings);
    if (!url.empty())
        browser->LoadURL(url);
    // The announcement is queued so that the caller has the returned pointer before OnAfterCreated
    // comes. If the browser is gone by then, nothing is announced.
    std::weak_ptr<QtBrowser> weak = browser;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak] {
            if (auto created = weak.lock())
                created->announceCreated();
        },
        Qt::QueuedConnection);
    return browser;
}

bool WebEngine::RegisterSchemeHandlerFactory(const std::string& schemeName, const std::string&,
                                             std::shared_ptr<SchemeHandlerFactory> factory) {
    WebEngine* engine = current();
    // The "movaro" scheme already belongs to the command sink and cannot be taken over.
    if (!engine || schemeName == "movaro")
        return false;
    auto found = engine->schemeHandlers_.find(schemeName);
    // Swapping the factory keeps the installed adapter. Replies already under way go on with the
    // handlers they own; the next request uses the new factory.
    if (found != engine->schemeHandlers_.end()) {
        found->second->setFactory(std::move(factory));
        return true;
    }
    auto adapter = std::make_unique<SchemeHandlerAdapter>(schemeName, std::move(factory));
    // The profile keeps this raw pointer. Moving the unique_ptr into the map does not change the
    // adapter's address.
    engine->profile_->installUrlSchemeHandler(QByteArray::fromStdString(schemeName), adapter.get());
    engine->schemeHandlers_.emplace(schemeName, std::move(adapter));
    return true;
}

// Null both for a page that was not added and for one whose browser has already gone.
std::shared_ptr<QtBrowser> WebEngine::browserOf(QWebEnginePage* page) const {
    auto found = browsers_.find(page);
    return found == browsers_.end() ? nullptr : found->second.lock();
}

void WebEngine::add(QWebEnginePage* page, const std::shared_ptr<QtBrowser>& browser) {
    browsers_[page] = browser;
}

void WebEngine::remove(QWebEnginePage* page) {
    browsers_.erase(page);
}
