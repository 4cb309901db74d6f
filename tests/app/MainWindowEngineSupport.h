#pragma once

#include "app/CEFWebViewDialog.h"
#include "tests/peers/FakeSyncService.h"
#include "tests/peers/HttpServerThread.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QtCore/QVariant>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class QWidget;

namespace mainwindowtest {

// The client web application's page: a stub of its client library that
// keeps every event the program hands it.
extern const char* const ClientPage;

// The client web application and the status server on one port of
// 127.0.0.1. The status answer can be held back to keep the loading page up,
// and can be a bare status code. "/bounce?to=<address>" redirects there.
class ClientWebApp {
public:
    ClientWebApp();
    ~ClientWebApp();
    std::string url(const std::string& path, const std::string& host = "127.0.0.1") const;
    void hold();
    void release();
    void setStatus(const std::string& body);
    // The status server answers with this code and no body while it is not 200.
    void setStatusCode(int code);
    int statusRequests();

private:
    httplib::Server server_;
    int port_ = -1;
    testpeers::HttpServerThread listening_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    std::string statusBody_ = R"({"supported":true})";
    int statusCode_ = 200;
    int statusRequests_ = 0;
};

// Once the next modal dialog shows: saves its screenshot (unless the name is
// empty), lets fill do its part, then clicks the button of that object name.
void answerNextModal(const char* button, const std::string& screenshot,
                     std::function<void(QWidget& dialog)> fill = {});

// The main window in a test, with the stand-in sync service: made once the
// engine runs, closed and deleted when the test ends.
class MainWindowTest : public testing::Test {
protected:
    // Makes the window and makes it the handler of the pages' bridge.
    void makeWindow();
    void TearDown() override;

    // Waits until the page shown is the URL and has loaded. The page is
    // asked only once the browser shows the URL, so that no question is lost
    // to a navigation.
    bool waitForPage(const std::string& url);
    QVariant inPage(const std::string& script);

    testpeers::FakeSyncService service_;
    std::unique_ptr<CEFWebViewDialog> window_;
};

}  // namespace mainwindowtest
