#pragma once

#include "platform/WindowMessage.h"

#include <cstdint>
#include <functional>
#include <memory>

class QObject;

namespace platform {
namespace ui {

// The Qt side of a window that takes posted messages and runs window timers.
// Messages and timer ticks are delivered on the thread of the owner object,
// through its event loop, for as long as the owner lives; a message posted
// after the owner is gone is dropped and the post fails as a post to a
// destroyed window does (lastError() InvalidHandle). Messages still queued
// when the owner goes are dropped with it.
//
// postMessage may be called from any thread while this object lives; timers
// are set and killed on the owner's thread.
class MessageWindow : public Window {
public:
    using MessageHandler = std::function<void(unsigned code, uintptr_t wParam, intptr_t lParam)>;
    using TimerHandler = std::function<void(uintptr_t timerId)>;

    MessageWindow(QObject* owner, MessageHandler onMessage, TimerHandler onTimer = {});
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;
    ~MessageWindow() override;

    bool postMessage(unsigned code, uintptr_t wParam, intptr_t lParam) override;

    // Starts the timer, or restarts it with the new interval when the id is
    // running already; the handler gets the id at every tick until killed.
    bool setTimer(uintptr_t timerId, unsigned intervalMs);
    // False when no such timer runs.
    bool killTimer(uintptr_t timerId);

    // False once the owner is gone.
    bool isWindow() const;

    // Sends the message to every window whose owner is this object: each
    // handler runs before this returns, on the calling thread, which must be
    // the owner's (a message sent rather than posted).
    static void sendMessageToWindowsOf(QObject* owner, unsigned code, uintptr_t wParam, intptr_t lParam);

private:
    class Receiver;
    struct Link;
    std::shared_ptr<Link> link_;
};

}  // namespace ui
}  // namespace platform
