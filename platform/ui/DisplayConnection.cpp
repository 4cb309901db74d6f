#include "platform/ui/DisplayConnection.h"

#include "platform/Environment.h"
#include "platform/UnplannedExit.h"

#include <QtCore/QMessageLogContext>
#include <QtCore/QString>

#include <X11/Xlib.h>

#include <atomic>

namespace platform {
namespace ui {

namespace {

// The connection held while Qt connects, and the message handler its catch
// replaced.
std::atomic<const DisplayConnection*> holding{nullptr};
std::atomic<QtMessageHandler> replaced{nullptr};

}  // namespace

struct DisplayConnectionCatch {
    static void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        const DisplayConnection* connection = holding.load();
        if (type == QtFatalMsg && connection)
            connection->endIfGone();
        replaced.load()(type, context, message);
    }
};

void DisplayConnection::Closer::operator()(_XDisplay* display) const {
    XCloseDisplay(display);
}

DisplayConnection::DisplayConnection(Refusal refusal, std::chrono::milliseconds patience)
    : refusal_(std::move(refusal)), patience_(patience) {
    const std::string platform = environmentVariable("QT_QPA_PLATFORM");
    if (!platform.empty() && platform.compare(0, 3, "xcb") != 0) {
        reachable_ = true;
        return;
    }
    name_ = environmentVariable("DISPLAY");
    // Without a platform named, Qt tries Wayland where its socket is given.
    if (platform.empty() && name_.empty() && !environmentVariable("WAYLAND_DISPLAY").empty()) {
        reachable_ = true;
        return;
    }
    display_.reset(XOpenDisplay(name_.empty() ? nullptr : name_.c_str()));
    reachable_ = display_ != nullptr;
    if (!reachable_)
        return;
    holding = this;
    replaced = qInstallMessageHandler(&DisplayConnectionCatch::onMessage);
}

DisplayConnection::~DisplayConnection() {
    close();
}

void DisplayConnection::close() {
    if (!display_)
        return;
    qInstallMessageHandler(replaced.load());
    holding = nullptr;
    display_.reset();
}

void DisplayConnection::endIfGone() const {
    // The held connection keeps a server that is still there from resetting
    // while this one comes and goes.
    if (Display* again = XOpenDisplay(name_.empty() ? nullptr : name_.c_str())) {
        XCloseDisplay(again);
        return;
    }
    UnplannedExit::endProcess({1,
                               [this] {
                                   if (refusal_)
                                       refusal_(name_);
                               }},
                              patience_);
}

}  // namespace ui
}  // namespace platform
