#include "platform/ui/MessageWindow.h"

#include "platform/ErrorText.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimerEvent>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#if defined(MOVARO_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>
#endif

namespace platform {
namespace ui {

namespace {

QEvent::Type messageEventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

class MessageEvent : public QEvent {
public:
    MessageEvent(unsigned code, uintptr_t wParam, intptr_t lParam)
        : QEvent(messageEventType()), code(code), wParam(wParam), lParam(lParam) {}
    unsigned code;
    uintptr_t wParam;
    intptr_t lParam;
};

// Qt's posted-event queue hands an event to the receiver's thread under locks
// ThreadSanitizer cannot see (Qt is not built with it), so what the posting
// thread wrote into the event would read as raced: the hand-off is told to it.
void handOver([[maybe_unused]] QEvent* event) {
#if defined(MOVARO_THREAD_SANITIZER)
    __tsan_release(event);
#endif
}

void takeOver([[maybe_unused]] QEvent* event) {
#if defined(MOVARO_THREAD_SANITIZER)
    __tsan_acquire(event);
#endif
}

}  // namespace

// What the posting threads and the receiver share: the receiver while it
// lives, cleared under the lock when it goes.
struct MessageWindow::Link {
    std::mutex lock;
    Receiver* receiver = nullptr;
};

// Lives on the owner's thread as the owner's child, so that it goes with it.
class MessageWindow::Receiver : public QObject {
public:
    Receiver(QObject* owner, std::shared_ptr<Link> link, MessageHandler onMessage, TimerHandler onTimer)
        : QObject(owner), link_(std::move(link)), onMessage_(std::move(onMessage)), onTimer_(std::move(onTimer)) {}

    ~Receiver() override {
        std::lock_guard<std::mutex> lock(link_->lock);
        if (link_->receiver == this)
            link_->receiver = nullptr;
    }

    bool setTimer(uintptr_t timerId, unsigned intervalMs) {
        killTimer(timerId);
        // As with window timers, no interval is shorter than 10 ms.
        constexpr unsigned MinimumInterval = 10;
        int qtId = startTimer(static_cast<int>(std::clamp(intervalMs, MinimumInterval, 0x7FFFFFFFu)));
        if (qtId == 0)
            return false;
        timers_[timerId] = qtId;
        return true;
    }

    bool killTimer(uintptr_t timerId) {
        auto found = timers_.find(timerId);
        if (found == timers_.end())
            return false;
        QObject::killTimer(found->second);
        timers_.erase(found);
        return true;
    }

protected:
    bool event(QEvent* event) override {
        takeOver(event);
        if (event->type() != messageEventType())
            return QObject::event(event);
        auto* message = static_cast<MessageEvent*>(event);
        if (onMessage_ && isLinked())
            onMessage_(message->code, message->wParam, message->lParam);
        return true;
    }

    void timerEvent(QTimerEvent* event) override {
        if (!isLinked())
            return;
        for (const auto& [timerId, qtId] : timers_) {
            if (qtId == event->timerId()) {
                // The handler may kill or reset this very timer.
                uintptr_t id = timerId;
                if (onTimer_)
                    onTimer_(id);
                return;
            }
        }
    }

private:
    // A window destroyed from another thread leaves its receiver to be
    // deleted later; what reaches it meanwhile is dropped.
    bool isLinked() const {
        std::lock_guard<std::mutex> lock(link_->lock);
        return link_->receiver == this;
    }

    std::shared_ptr<Link> link_;
    MessageHandler onMessage_;
    TimerHandler onTimer_;
    std::map<uintptr_t, int> timers_;
};

MessageWindow::MessageWindow(QObject* owner, MessageHandler onMessage, TimerHandler onTimer)
    : link_(std::make_shared<Link>()) {
    auto* receiver = new Receiver(owner, link_, std::move(onMessage), std::move(onTimer));
    std::lock_guard<std::mutex> lock(link_->lock);
    link_->receiver = receiver;
}

MessageWindow::~MessageWindow() {
    Receiver* receiver = nullptr;
    {
        std::lock_guard<std::mutex> lock(link_->lock);
        std::swap(receiver, link_->receiver);
    }
    if (!receiver)
        return;
    if (receiver->thread() == QThread::currentThread())
        delete receiver;
    else
        receiver->deleteLater();
}

bool MessageWindow::postMessage(unsigned code, uintptr_t wParam, intptr_t lParam) {
    std::lock_guard<std::mutex> lock(link_->lock);
    if (!link_->receiver) {
        platform::setLastError(WinError::InvalidHandle);
        return false;
    }
    // Under the lock, so that the receiver cannot go in between.
    auto* message = new MessageEvent(code, wParam, lParam);
    handOver(message);
    QCoreApplication::postEvent(link_->receiver, message);
    return true;
}

bool MessageWindow::setTimer(uintptr_t timerId, unsigned intervalMs) {
    std::lock_guard<std::mutex> lock(link_->lock);
    return link_->receiver && link_->receiver->setTimer(timerId, intervalMs);
}

bool MessageWindow::killTimer(uintptr_t timerId) {
    std::lock_guard<std::mutex> lock(link_->lock);
    return link_->receiver && link_->receiver->killTimer(timerId);
}

bool MessageWindow::isWindow() const {
    std::lock_guard<std::mutex> lock(link_->lock);
    return link_->receiver != nullptr;
}

void MessageWindow::sendMessageToWindowsOf(QObject* owner, unsigned code, uintptr_t wParam, intptr_t lParam) {
    if (!owner)
        return;
    // A handler may end windows of the same owner: each is asked for while it lives.
    std::vector<QPointer<QObject>> children;
    for (QObject* child : owner->children())
        children.emplace_back(child);
    for (const QPointer<QObject>& child : children) {
        if (auto* receiver = dynamic_cast<Receiver*>(child.data())) {
            MessageEvent message(code, wParam, lParam);
            QCoreApplication::sendEvent(receiver, &message);
        }
    }
}

}  // namespace ui
}  // namespace platform
