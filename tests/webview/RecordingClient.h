/*
 * Implements the client callbacks for tests by storing their arguments in public lists and giving
 * simple fixed answers. The inherited browser state is kept up along a browser's life: creation
 * adopts it, the close request marks the client as closing, and the final close lets go of the
 * client's own browser. Tests may also adopt browsers directly, without an engine. Two members,
 * the key filter and the switch for command navigations, let a test change the answers.
 */
#pragma once

#include "webview/ClientHandler.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// A client that records its callbacks. It takes browsers as the web-view
// dialogs do (the first is its own, later pop-ups join the pop-up list),
// cancels "movaro:" navigations and lets everything else take the engine's
// default.
class RecordingClient : public ClientHandler {
public:
    // The address is the one the browser reports when the load ends.
    struct LoadEnd {
        std::string url;
        int status;
    };
    // The address comes with the callback and not from the browser, which may still report another
    // page.
    struct LoadError {
        std::string url;
        int code;
    };

    // Ownership goes by what is held at the moment: with no browser held, even a pop-up becomes
    // the client's own. A further browser that is no pop-up is not kept. The lock is recursive, so
    // a thread already holding it can call this.
    void adopt(const std::shared_ptr<Browser>& created) {
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (!browser) {
            browser = created;
            browserId = created->GetIdentifier();
        } else if (created->IsPopup()) {
            popupBrowsers.push_back(created);
        }
    }
    // Refers to the live list and not to a copy, so browsers adopted later show up in it.
    const std::vector<std::shared_ptr<Browser>>& popups() const { return popupBrowsers; }
    bool editableFocus() const { return focusOnEditableField; }

    bool OnProcessMessageReceived(Browser&, const ProcessMessage& message) override {
        messages.push_back(message);
        // The message is recorded before this test, so unhandled ones can be inspected too. The
        // check for arguments must come before the first one is read below.
        if (message.name != "ClientRenderer.FocusedNodeChanged" || message.arguments.empty())
            return false;
        focusOnEditableField = message.arguments[0].getBoolValue();
        return true;
    }
    void OnBeforeContextMenu(Browser&, ContextMenuModel& model) override { model.Clear(); }
    bool OnConsoleMessage(Browser&, int, const std::string& message, const std::string&, int) override {
        console.push_back(message);
        return false;
    }
    // Saves into the documents folder without asking.
    void OnBeforeDownload(Browser&, const DownloadItem&, const std::string& suggestedName,
                          const BeforeDownloadCallback& callback) override {
        callback(GetDownloadPath(suggestedName), false);
    }
    void OnDownloadUpdated(Browser&, const DownloadItem& item) override { downloads.push_back(item); }
    bool OnDragEnter(Browser&, unsigned) override { return false; }
    bool OnRequestGeolocationPermission(Browser&, const std::string&, const AllowCallback&) override { return false; }
    bool OnPreKeyEvent(Browser&, const KeyEvent& event) override {
        keys.push_back(event.windowsKeyCode);
        // An empty std::function throws when called, so it is tested first; without a filter the
        // answer is false.
        return keyFilter && keyFilter(event);
    }
    bool OnBeforePopup(Browser&, const std::string& targetUrl, PopupTarget&) override {
        popupRequests.push_back(targetUrl);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: an address with the scheme further inside does not count.
        return targetUrl.rfind("movaro:", 0) == 0;
    }
    void OnAfterCreated(const std::shared_ptr<Browser>& created) override {
        adopt(created);
        // Counts creations reported through this callback, including browsers that adopt does not
        // keep; direct calls of adopt are not counted.
        ++created_;
    }
    bool DoClose(Browser& closing) override {
        // Closing a pop-up must not mark the whole client as closing, so it only adds to the
        // count.
        if (closing.GetIdentifier() == browserId)
            isClosing = true;
        ++doCloses;
        return false;
    }
    void OnBeforeClose(Browser& closing) override {
        // Guards the same members as adopt, since the browser may be reset here while another
        // thread looks at it.
        std::lock_guard<std::recursive_mutex> guard(lock);
        beforeCloses.push_back(closing.GetIdentifier());
        // Only the client's own browser is released; the number of a pop-up is recorded, but the
        // list of pop-ups is left as it is.
        if (browser && closing.GetIdentifier() == browserId)
            browser.reset();
    }
    void OnLoadingStateChange(Browser&, bool isLoading, bool, bool) override { loadingStates.push_back(isLoading); }
    void OnLoadEnd(Browser& loaded, bool, int status) override { loadEnds.push_back({loaded.GetURL(), status}); }
    void OnLoadError(Browser&, bool, int code, const std::string&, const std::string& url) override {
        loadErrors.push_back({url, code});
    }
    bool OnBeforeBrowse(Browser&, const std::string& url, bool, bool) override {
        navigations.push_back(url);
        // The address has been recorded by now, whether or not the navigation is cancelled.
        return url.rfind("movaro:", 0) == 0 && cancelCommands;
    }
    bool GetAuthCredentials(Browser&, bool, const std::string&, int, const std::string&, const std::string&,
                            const AuthCallback&) override {
        return false;
    }
    bool OnQuotaRequest(Browser&, const std::string&, int64_t, const AllowCallback&) override { return false; }
    void OnProtocolExecution(Browser&, const std::string& url, bool& allow) override {
        // Keeps the address for the test and refuses to have it opened outside the browser.
        protocols.push_back(url);
        allow = false;
    }
    bool OnCertificateError(Browser&, int, const std::string&, const AllowCallback&) override { return false; }
    void OnRenderProcessTerminated(Browser&, TerminationStatus) override {}
    void OnTitleChange(Browser&, const std::string& title) override { titles.push_back(title); }

    // Set to false to let command navigations go ahead like others; pop-up requests are not
    // affected by it.
    bool cancelCommands = true;
    // Its answer becomes the answer to the key event; the key code is recorded either way.
    std::function<bool(const KeyEvent&)> keyFilter;
    std::vector<int> keys;
    int created_ = 0;
    int doCloses = 0;
    std::vector<int> beforeCloses;
    std::vector<ProcessMessage> messages;
    std::vector<std::string> console;
    std::vector<std::string> popupRequests;
    std::vector<bool> loadingStates;
    std::vector<LoadEnd> loadEnds;
    std::vector<LoadError> loadErrors;
    std::vector<std::string> navigations;
    std::vector<std::string> protocols;
    std::vector<std::string> titles;
    std::vector<DownloadItem> downloads;
};
