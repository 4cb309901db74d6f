#pragma once

#include "webview/BridgeValue.h"
#include "webview/ClientApp.h"
#include "webview/V8Handler.h"

#include <QtCore/QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Browser;
class QWebEnginePage;

namespace enginetest {

// The process's application with the engine started as the program starts
// it (schemes before the application object, the web-view switches, the
// "asset" pages served from the resources); stopped when the tests end.
ClientApp& engineApp();
// Whether this process has started it already.
bool engineStarted();

// Runs the event loop until the condition holds or the time-out passes.
bool processUntil(const std::function<bool()>& condition,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30));

// The value of a script in the page's main frame.
QVariant evaluate(QWebEnginePage* page, const std::string& script);
QWebEnginePage* pageOf(Browser& browser);

// Saves what the browser shows as <name>.png in the folder "screenshots"
// beside the test program; returns the file's path.
std::string saveScreenshot(Browser& browser, const std::string& name);

// Answers a few bridge functions the way the web-view windows do, with
// their argument checks, and records every call it sees.
class BridgeHandler : public V8Handler {
public:
    struct Call {
        std::string name;
        BridgeValueList arguments;
    };
    bool Execute(const std::string& name, const BridgeValueList& arguments, BridgeValue& retval) override;
    std::vector<Call> calls;
    std::vector<std::string> logged;
};

}  // namespace enginetest
