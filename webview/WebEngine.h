#pragma once

#include <map>
#include <memory>
#include <string>

class Browser;
class ClientApp;
class ClientHandler;
class QtBrowser;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineUrlSchemeHandler;
class QWidget;
class SchemeHandlerAdapter;
class SchemeHandlerFactory;

// The browser engine of the process while it runs (Qt WebEngine): its
// profile with the cache, the bridge script every page runs, the handlers of
// the custom schemes and the making of browsers. Made by
// ClientApp::initializeCef and gone with ClientApp::shutdownCef, after the
// last browser. UI thread only.
// How a new browser's pages are set up.
struct BrowserSettings {
    std::string defaultEncoding = "UTF-8";
    bool pluginsEnabled = true;
};

class WebEngine {
public:

    // An empty cache path keeps everything in memory.
    WebEngine(ClientApp& app, const std::string& cachePath);
    WebEngine(const WebEngine&) = delete;
    WebEngine& operator=(const WebEngine&) = delete;
    ~WebEngine();

    // The running engine, or null.
    static WebEngine* current();

    // Makes a browser for the client, as a child of the parent widget or, with
    // no parent, in a window of its own; it starts loading the URL unless it
    // is empty. The client's OnAfterCreated follows from the event loop.
    // Null without a running engine.
    static std::shared_ptr<Browser> CreateBrowser(ClientHandler* client, QWidget* parent, const std::string& url,
                                                  const BrowserSettings& settings = BrowserSettings());
    // Serves the scheme's requests with the factory from now on, replacing
    // an earlier one; the domain is not used.
    static bool RegisterSchemeHandlerFactory(const std::string& schemeName, const std::string& domainName,
                                             std::shared_ptr<SchemeHandlerFactory> factory);

    ClientApp& app() { return app_; }
    QWebEngineProfile* profile() { return profile_.get(); }

    // The browser that shows a page, for the engine's own callbacks.
    std::shared_ptr<QtBrowser> browserOf(QWebEnginePage* page) const;
    void add(QWebEnginePage* page, const std::shared_ptr<QtBrowser>& browser);
    void remove(QWebEnginePage* page);

private:
    ClientApp& app_;
    std::unique_ptr<QWebEngineProfile> profile_;
    std::map<std::string, std::unique_ptr<SchemeHandlerAdapter>> schemeHandlers_;
    std::unique_ptr<QWebEngineUrlSchemeHandler> commandSchemeSink_;
    std::map<QWebEnginePage*, std::weak_ptr<QtBrowser>> browsers_;
};
