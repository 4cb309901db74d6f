#pragma once

#include "webview/Browser.h"
#include "webview/ProcessMessage.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The client of one browser window: the engine calls it back for everything
// that happens in its browser and in the pop-ups opened from it. The
// web-view dialogs derive from it and implement the callbacks left pure; the
// others do nothing unless a dialog overrides them. File choosers, find and
// the page's own alert, confirm and prompt dialogs stay with the engine.
//
// Called on the UI thread; CloseAllBrowsers may be called from any thread.
class ClientHandler {
public:
    // What a key event looks like before the page sees it (Windows key codes).
    struct KeyEvent {
        enum class Type { RawKeyDown, KeyUp, Char };
        Type type = Type::RawKeyDown;
        int windowsKeyCode = 0;
        bool control = false;
        bool alt = false;
        bool shift = false;
    };
    // Bits of the operations a drag allows.
    static constexpr unsigned DragOperationCopy = 1;
    static constexpr unsigned DragOperationLink = 2;
    static constexpr unsigned DragOperationMove = 16;

    struct DownloadItem {
        std::string url;
        std::string suggestedFileName;
        std::string fullPath;
        bool isComplete = false;
        bool isCanceled = false;
    };
    // Continues a download to the path, with or without a save dialog; a
    // download nobody continues is cancelled.
    using BeforeDownloadCallback = std::function<void(const std::string& path, bool showDialog)>;
    // Answers an authentication request; one nobody answers is cancelled.
    using AuthCallback = std::function<void(const std::wstring& user, const std::wstring& password)>;
    // Grants or refuses a request (location, storage quota, certificate).
    using AllowCallback = std::function<void(bool allow)>;

    // The items of the page's context menu; a menu left empty is not shown.
    class ContextMenuModel {
    public:
        virtual ~ContextMenuModel() = default;
        virtual int GetCount() const = 0;
        virtual void Clear() = 0;
    };

    // Where a pop-up that goes ahead is shown: in a new window of its own with
    // this client, unless the client names another client and a host widget.
    // The size the page asked for comes with it (0 when it named none).
    struct PopupTarget {
        ClientHandler* client = nullptr;
        QWidget* parent = nullptr;
        int requestedWidth = 0;
        int requestedHeight = 0;
    };

    enum class TerminationStatus { AbnormalTermination, WasKilled, ProcessCrashed };

    ClientHandler();
    ClientHandler(const ClientHandler&) = delete;
    ClientHandler& operator=(const ClientHandler&) = delete;
    virtual ~ClientHandler();

    // The main browser; empty until the first browser is created.
    std::shared_ptr<Browser> GetBrowser();
    // Asks every pop-up browser, then the main browser, to close. From a
    // thread other than the UI thread the work moves to the UI thread and
    // this returns at once.
    void CloseAllBrowsers(bool force);
    // The name of a download whose own name names no file ("", "." or "..").
    static constexpr const char* DefaultDownloadName = "download";
    // The user's documents folder (made when missing), "/" and the base name
    // of the file; empty when the folder cannot be had.
    std::string GetDownloadPath(const std::string& fileName);
    // Expires when this handler goes: the engine calls a client only while
    // it lives, so a window that derives from it and deletes its browsers'
    // widgets after this part is gone hears nothing more.
    std::weak_ptr<bool> lifetime() const { return alive_; }

    // Display: the window shows neither address nor title.
    virtual void OnAddressChange(Browser& browser, bool isMainFrame, const std::string& url);
    virtual void OnTitleChange(Browser& browser, const std::string& title);

    // Load: by default nothing.
    virtual void OnLoadStart(Browser& browser, bool isMainFrame);
    virtual void OnLoadEnd(Browser& browser, bool isMainFrame, int httpStatusCode);

    // What the dialogs answer.
    virtual bool OnProcessMessageReceived(Browser& browser, const ProcessMessage& message) = 0;
    virtual void OnBeforeContextMenu(Browser& browser, ContextMenuModel& model) = 0;
    virtual bool OnConsoleMessage(Browser& browser, int level, const std::string& message, const std::string& source,
                                  int line) = 0;
    virtual void OnBeforeDownload(Browser& browser, const DownloadItem& item, const std::string& suggestedName,
                                  const BeforeDownloadCallback& callback) = 0;
    virtual void OnDownloadUpdated(Browser& browser, const DownloadItem& item) = 0;
    // True cancels the drag.
    virtual bool OnDragEnter(Browser& browser, unsigned allowedOperations) = 0;
    // True when the callback answers, now or later.
    virtual bool OnRequestGeolocationPermission(Browser& browser, const std::string& origin,
                                                const AllowCallback& callback) = 0;
    // True keeps the key from the page.
    virtual bool OnPreKeyEvent(Browser& browser, const KeyEvent& event) = 0;
    // True cancels the pop-up.
    virtual bool OnBeforePopup(Browser& browser, const std::string& targetUrl, PopupTarget& target) = 0;
    virtual void OnAfterCreated(const std::shared_ptr<Browser>& browser) = 0;
    // False lets the window that hosts the browser close.
    virtual bool DoClose(Browser& browser) = 0;
    virtual void OnBeforeClose(Browser& browser) = 0;
    virtual void OnLoadingStateChange(Browser& browser, bool isLoading, bool canGoBack, bool canGoForward) = 0;
    // errorCode: the network error, a negative number.
    virtual void OnLoadError(Browser& browser, bool isMainFrame, int errorCode, const std::string& errorText,
                             const std::string& failedUrl) = 0;
    // True cancels the navigation.
    virtual bool OnBeforeBrowse(Browser& browser, const std::string& url, bool isMainFrame, bool isRedirect) = 0;
    // True when the callback answers.
    virtual bool GetAuthCredentials(Browser& browser, bool isProxy, const std::string& host, int port,
                                    const std::string& realm, const std::string& scheme,
                                    const AuthCallback& callback) = 0;
    // True when the callback answers.
    virtual bool OnQuotaRequest(Browser& browser, const std::string& origin, int64_t newSize,
                                const AllowCallback& callback) = 0;
    virtual void OnProtocolExecution(Browser& browser, const std::string& url, bool& allowOsExecution) = 0;
    // True when the callback answers.
    virtual bool OnCertificateError(Browser& browser, int errorCode, const std::string& url,
                                    const AllowCallback& callback) = 0;
    virtual void OnRenderProcessTerminated(Browser& browser, TerminationStatus status) = 0;

protected:
    std::shared_ptr<Browser> browser;
    std::vector<std::shared_ptr<Browser>> popupBrowsers;
    int browserId = 0;
    bool isClosing = false;
    bool focusOnEditableField = false;
    // Guards the state above.
    std::recursive_mutex lock;

private:
    // Lets a close moved to the UI thread find out that the handler went.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
