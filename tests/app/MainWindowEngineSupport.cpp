/*
 * Plays the client web application and its status server for the main window tests, and drives the
 * window and its dialogs. The server answers on its own threads while the tests change its state,
 * so the status fields are guarded by one mutex and a condition variable holds answers back. The
 * window is made on request, registered as the handler of the page bridge, and detached from it
 * before it is deleted.
 */
#include "tests/app/MainWindowEngineSupport.h"

#include "tests/support/DialogTestSupport.h"
#include "tests/support/EngineTestSupport.h"
#include "webview/Browser.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

#include <chrono>

namespace mainwindowtest {

// isInitialized is true from the start, so nothing has to wait for the library. The arrays keep
// calls in order, and tests read them back through inPage.
const char* const ClientPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>Client</title>
<script>
window.events = [];
window.musicStatus = [];
var DaemonAPI = { instance: { isInitialized: function () { return true; },
  communicator: { onDaemonEvent: function (text) { window.events.push(text); },
                  onMusicStatusChanged: function (status) { window.musicStatus.push(status); } } },
  getInstance: function () { return DaemonAPI.instance; } };
function setOptionsLinkVisible(visible) { window.optionsLink = visible; }
function setAppVersionString(text) { document.getElementById("version").textContent = text; }
</script>
<style>body { font-family: sans-serif; margin: 40px; } h1 { color: #00828c; }</style></head>
<body><h1>Client web application</h1><p>A stand-in page of the tests.</p><p id="version"></p></body></html>)";

ClientWebApp::ClientWebApp() {
    server_.Get("/client/app", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(ClientPage, "text/html");
    });
    // Another site's hop: a redirect to the address in "to".
    server_.Get("/bounce", [](const httplib::Request& request, httplib::Response& response) {
        // The parameter arrives decoded: "to=movaro%3Apreferences" redirects to
        // "movaro:preferences".
        response.set_redirect(request.get_param_value("to"));
    });
    server_.Get("/status", [this](const httplib::Request&, httplib::Response& response) {
        std::unique_lock<std::mutex> guard(mutex_);
        // Counted before the wait, so a request still held back is already included.
        ++statusRequests_;
        // Waiting gives up the mutex, which lets release and the setters run. Code and body are
        // read afterwards, so a change made during the hold shows in this answer. After 30 seconds
        // it answers even if still held.
        released_.wait_for(guard, std::chrono::seconds(30), [this] { return !held_; });
        if (statusCode_ != 200)
            response.status = statusCode_;
        else
            response.set_content(statusBody_, "application/json");
    });
    // Each answer closes its connection: one the engine kept open would hold
    // the server's stop for cpp-httplib's five seconds of keep-alive.
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    EXPECT_GT(port_, 0);
    EXPECT_TRUE(listening_.start(server_));
}

ClientWebApp::~ClientWebApp() {
    // A handler still held back would otherwise delay the stop for up to 30 seconds.
    release();
    listening_.stop();
}

std::string ClientWebApp::url(const std::string& path, const std::string& host) const {
    return "http://" + host + ":" + std::to_string(port_) + path;
}

void ClientWebApp::hold() {
    std::lock_guard<std::mutex> guard(mutex_);
    held_ = true;
}

void ClientWebApp::release() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        held_ = false;
    }
    released_.notify_all();
}

void ClientWebApp::setStatus(const std::string& body) {
    std::lock_guard<std::mutex> guard(mutex_);
    statusBody_ = body;
}

void ClientWebApp::setStatusCode(int code) {
    std::lock_guard<std::mutex> guard(mutex_);
    statusCode_ = code;
}

int ClientWebApp::statusRequests() {
    std::lock_guard<std::mutex> guard(mutex_);
    return statusRequests_;
}

// Returns at once, so call it before the step that opens the dialog; the timer then fires inside
// the dialog's own event loop. The button pointer is kept, not its text, so it must stay valid
// until the click, as a literal does.
void answerNextModal(const char* button, const std::string& screenshot, std::function<void(QWidget& dialog)> fill) {
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, poll, [poll, button, screenshot, fill] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        // Stopped first, because fill or the screenshot may process events and would let the timer
        // enter here again. Deletion is deferred since this code runs within the timer's own
        // signal.
        poll->stop();
        poll->deleteLater();
        if (fill)
            fill(*modal);
        if (!screenshot.empty())
            dialogtest::saveScreenshot(*modal, screenshot);
        QTest::mouseClick(modal->findChild<QPushButton*>(button), Qt::LeftButton);
    });
    poll->start(20);
}

void MainWindowTest::makeWindow() {
    window_ = std::make_unique<CEFWebViewDialog>();
    enginetest::engineApp().setV8Handler(window_.get());
}

void MainWindowTest::TearDown() {
    // googletest calls TearDown even when SetUp failed before the window was made.
    if (!window_)
        return;
    // The engine must let go of the window before reset deletes it.
    enginetest::engineApp().setV8Handler(nullptr);
    if (window_->isVisible()) {
        window_->close();
        enginetest::processUntil([&] { return !window_->isVisible(); });
    }
    window_.reset();
    QCoreApplication::processEvents();
}

bool MainWindowTest::waitForPage(const std::string& url) {
    const QUrl expected(QString::fromStdString(url));
    // The checks run left to right, so the page gets no script until the browser reports the
    // address. location.href is compared as text, so the expected URL must be spelled as the
    // browser writes it, such as "%20" for a space.
    return enginetest::processUntil([&] {
        std::shared_ptr<Browser> browser = window_->GetBrowser();
        return browser && QUrl(QString::fromStdString(browser->GetURL())) == expected &&
               enginetest::evaluate(enginetest::pageOf(*browser), "location.href").toString().toStdString() == url &&
               enginetest::evaluate(enginetest::pageOf(*browser), "document.readyState").toString() == "complete";
    });
}

QVariant MainWindowTest::inPage(const std::string& script) {
    // Needs a window that already has a browser, so wait for a page first.
    return enginetest::evaluate(enginetest::pageOf(*window_->GetBrowser()), script);
}

}  // namespace mainwindowtest
