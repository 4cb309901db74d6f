#pragma once

#include "webview/Browser.h"
#include "webview/WebEngine.h"

#include <memory>
#include <string>

#include <QtCore/QPointer>

class ClientHandler;
class QWebEnginePage;
class QWebEngineView;

// A browser on Qt WebEngine: a view with its page, whose signals and
// overrides become the client's callbacks, and which answers the page
// bridge's calls. The view belongs to its parent widget (or, without one, to
// its own window, which deletes it when closed); the browser object lives
// while its view does and as long as someone holds it after.
class QtBrowser : public Browser, public std::enable_shared_from_this<QtBrowser> {
public:
    static std::shared_ptr<QtBrowser> create(WebEngine& engine, ClientHandler* client, QWidget* parent, bool popup,
                                             const BrowserSettings& settings);
    ~QtBrowser() override;

    int GetIdentifier() const override { return identifier_; }
    bool IsPopup() const override { return popup_; }
    void LoadURL(const std::string& url) override;
    std::string GetURL() const override;
    void ExecuteJavaScript(const std::string& code) override;
    void EvaluateJavaScript(const std::string& code, std::function<void(const std::string&)> callback) override;
    void StopLoad() override;
    void CloseBrowser(bool force) override;
    void SetFocus(bool focus) override;
    QWidget* GetWindowHandle() const override;
    void SendProcessMessage(const ProcessMessage& message) override;

    // For the engine and for tests of pages.
    QWebEnginePage* page() const;
    // The client while it lives, else null.
    ClientHandler* client() const;
    // Tells the client that the browser exists (from the event loop).
    void announceCreated();

private:
    class Page;
    class View;
    class InputFilter;

    QtBrowser(WebEngine& engine, ClientHandler* client, bool popup);
    void build(QWidget* parent, const BrowserSettings& settings);
    void connectPage();
    void connectLoading();
    void connectLifetime();
    void connectCredentials();
    void connectPermissions();
    void connectPopups();
    bool answerPrompt(const QUrl& origin, const QString& message, QString* result);
    bool acceptNavigation(const QUrl& url, bool isMainFrame, bool isRedirect);
    void closeRequested();
    void viewGone();

    WebEngine& engine_;
    ClientHandler* client_;
    std::weak_ptr<bool> clientAlive_;
    bool popup_;
    int identifier_;
    QPointer<View> view_;
    QPointer<Page> page_;
};
