#pragma once

#include "webview/BridgeValue.h"
#include "webview/ClientRenderDelegate.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Browser;
class BrowserCommandLine;
class V8Handler;
class WebEngine;

// The application's side of the browser engine: registers the custom
// schemes, starts and stops the engine, and is the page bridge: every page
// gets the object window.external with the functions of bridgeFunctions(),
// whose calls go to the one V8 handler set here (the main web-view window),
// and answer undefined while none is set.
//
// Engine start, in the program's order: OnRegisterCustomSchemes() before the
// QApplication is made, initializeCef() once it exists; OnContextInitialized
// follows from the event loop. Everything runs on the UI thread.
class ClientApp {
public:
    ClientApp();
    ClientApp(const ClientApp&) = delete;
    ClientApp& operator=(const ClientApp&) = delete;
    virtual ~ClientApp();

    // "movaro" (no flags: the in-page commands) and "asset" (CORS-enabled,
    // past content security policies: the built-in pages). Before the
    // QApplication exists.
    static void OnRegisterCustomSchemes();

    // The switches of the engine; nothing here, the application adds its own.
    virtual void OnBeforeCommandLineProcessing(BrowserCommandLine& commandLine);
    // The engine is ready for browsers.
    virtual void OnContextInitialized();

    // Starts the engine: the switches of OnBeforeCommandLineProcessing (after
    // any the environment already holds), no sandbox when running as root,
    // remote debugging on 127.0.0.1 when "ChromiumDebuggerPort" > 0, and a
    // cache in Settings::getCEFCachePath that is first deleted, so that every
    // start begins empty. False when the engine cannot start.
    bool initializeCef();
    // Stops the engine; every browser must be gone.
    void shutdownCef();

    // The handler of window.external calls; null clears it. A handler must
    // not call this from inside Execute.
    void setV8Handler(V8Handler* handler);
    // Forwards a bridge call to the handler; false (undefined) without one.
    bool Execute(const std::string& name, const BridgeValueList& arguments, BridgeValue& retval);

    // From the pages' script: the focused element changed.
    void OnFocusedNodeChanged(Browser& browser, bool editable);

    // Deletes a folder tree without asking; nothing when it does not exist.
    static void deleteFolder(const std::wstring& path);

    // The 23 functions of window.external, in creation order.
    static const std::vector<std::string>& bridgeFunctions();

private:
    // Recursive: a handler that runs a modal loop may meet another page's
    // call on the same thread.
    std::recursive_mutex lock_;
    V8Handler* v8Handler_ = nullptr;
    ClientRenderDelegate renderDelegate_;
    std::unique_ptr<WebEngine> engine_;
};
