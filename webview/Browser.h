#pragma once

#include <functional>
#include <string>

class QWidget;
struct ProcessMessage;

// One web view: a page in a window of its own or inside a host window. The
// program reaches its browsers only through this interface; the engine
// behind it calls the browser's ClientHandler for everything that happens.
// Used on the UI thread.
class Browser {
public:
    virtual ~Browser() = default;

    // Unique in the process, counted from 1.
    virtual int GetIdentifier() const = 0;
    // A browser that a page opened as a new window.
    virtual bool IsPopup() const = 0;

    // Loads the URL in the main frame.
    virtual void LoadURL(const std::string& url) = 0;
    // The main frame's current URL.
    virtual std::string GetURL() const = 0;
    // Runs the script in the main frame; its result is not kept.
    virtual void ExecuteJavaScript(const std::string& code) = 0;
    // Runs the script in the main frame, out of the page's reach (its own
    // script world), and hands its result as text to the callback on the UI
    // thread; a result that is not a string arrives empty.
    virtual void EvaluateJavaScript(const std::string& code, std::function<void(const std::string&)> callback) = 0;
    virtual void StopLoad() = 0;

    // Asks the browser to close: without force the page's unload handlers
    // run first and may keep it open. The client's DoClose decides what then
    // happens to the window; OnBeforeClose comes when the view is gone.
    virtual void CloseBrowser(bool force) = 0;
    virtual void SetFocus(bool focus) = 0;

    // The widget that shows the page; null once it is gone.
    virtual QWidget* GetWindowHandle() const = 0;

    // Hands a message to the browser's client as if its page had sent it.
    virtual void SendProcessMessage(const ProcessMessage& message) = 0;
};
