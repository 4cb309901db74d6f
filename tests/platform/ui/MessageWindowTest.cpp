/*
 * Tests a window that has no display and only carries numbered messages and timer ticks to
 * callbacks. Posted messages may come from other threads and wait until the owner's thread runs
 * its event loop, while sent ones arrive before the call returns. The fixture's callbacks append
 * to received_ and ticks_, and the tests run the loop and then look at these lists. The window
 * works only as long as its owner object lives.
 */
#include "platform/ErrorText.h"
#include "platform/ui/MessageWindow.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QObject>
#include <QtCore/QThread>

#include <algorithm>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

using platform::ui::MessageWindow;

namespace {

using testsupport::ensureApplication;
using testsupport::processEventsUntil;

// One delivered message together with the thread its callback ran on.
struct Received {
    unsigned code;
    uintptr_t wParam;
    intptr_t lParam;
    QThread* thread;
};

class MessageWindowTest : public testing::Test {
protected:
    void SetUp() override {
        // The application must exist before events can be processed. The owner is made on the
        // test's own thread, so that is where deliveries are expected.
        ensureApplication();
        owner_ = std::make_unique<QObject>();
        window_ = std::make_unique<MessageWindow>(
            owner_.get(),
            [this](unsigned code, uintptr_t wParam, intptr_t lParam) {
                received_.push_back({code, wParam, lParam, QThread::currentThread()});
            },
            [this](uintptr_t id) { ticks_.push_back(id); });
    }

    std::unique_ptr<QObject> owner_;
    std::unique_ptr<MessageWindow> window_;
    std::vector<Received> received_;
    std::vector<uintptr_t> ticks_;
};

TEST_F(MessageWindowTest, MessagesFromWorkerThreadsArriveInOrderOnTheOwnersThread) {
    std::thread first([&] {
        for (unsigned i = 0; i < 50; ++i)
            ASSERT_TRUE(window_->postMessage(0x8000 + 1, i, -static_cast<intptr_t>(i)));
    });
    std::thread second([&] {
        for (unsigned i = 0; i < 50; ++i)
            ASSERT_TRUE(window_->postMessage(0x8000 + 2, i, 0));
    });
    first.join();
    second.join();
    // Both workers have been joined, so all 100 messages are already posted; only the loop on this
    // thread is still to run.
    EXPECT_TRUE(received_.empty()) << "nothing is delivered before the owner's thread runs its loop";

    ASSERT_TRUE(processEventsUntil([&] { return received_.size() == 100; }));
    uintptr_t nextOfFirst = 0;
    uintptr_t nextOfSecond = 0;
    for (const Received& message : received_) {
        EXPECT_EQ(message.thread, owner_->thread());
        // Order is kept only within one sender, and the two streams may interleave freely, so each
        // code has its own counter. The fourth message of the first thread must carry wParam 3 and
        // lParam -3.
        uintptr_t& next = message.code == 0x8001 ? nextOfFirst : nextOfSecond;
        EXPECT_EQ(message.wParam, next++);
        if (message.code == 0x8001) {
            EXPECT_EQ(message.lParam, -static_cast<intptr_t>(message.wParam));
        }
    }
}

TEST_F(MessageWindowTest, AMessageToADestroyedWindowIsDroppedAndTheQueuedOnesGoWithIt) {
    ASSERT_TRUE(window_->postMessage(0x8005, 0, 0));
    // The MessageWindow object itself outlives its owner here, so its methods can still be called
    // and must report failure.
    owner_.reset();

    EXPECT_FALSE(window_->isWindow());
    // The error is cleared first so that InvalidHandle can only come from the calls that follow.
    platform::setLastError(0);
    EXPECT_FALSE(window_->postMessage(0x8006, 0, 0));
    EXPECT_EQ(platform::lastError(), platform::WinError::InvalidHandle);
    EXPECT_FALSE(window_->setTimer(1, 10));

    QCoreApplication::processEvents();
    EXPECT_TRUE(received_.empty());
}

TEST_F(MessageWindowTest, DestroyingTheWindowFirstDropsWhatItQueued) {
    ASSERT_TRUE(window_->postMessage(0x8005, 0, 0));
    window_.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(received_.empty());
}

TEST_F(MessageWindowTest, TimersTickWithTheirIdUntilKilled) {
    ASSERT_TRUE(window_->setTimer(7, 5));
    ASSERT_TRUE(window_->setTimer(9, 5));
    ASSERT_TRUE(processEventsUntil([&] {
        // Two ticks for each id show that timers repeat and do not fire just once.
        return std::count(ticks_.begin(), ticks_.end(), 7) >= 2 && std::count(ticks_.begin(), ticks_.end(), 9) >= 2;
    }));

    EXPECT_TRUE(window_->killTimer(7));
    EXPECT_FALSE(window_->killTimer(7)) << "a timer is killed once";
    EXPECT_FALSE(window_->killTimer(42));
    ticks_.clear();
    // Three more ticks of timer 9 give timer 7, set to the same interval, time to show itself if
    // it were still running.
    ASSERT_TRUE(processEventsUntil([&] { return std::count(ticks_.begin(), ticks_.end(), 9) >= 3; }));
    EXPECT_EQ(std::count(ticks_.begin(), ticks_.end(), 7), 0);
}

TEST_F(MessageWindowTest, SettingARunningTimerAgainKeepsOneTimerForTheId) {
    ASSERT_TRUE(window_->setTimer(3, 5));
    ASSERT_TRUE(window_->setTimer(3, 5));
    EXPECT_TRUE(window_->killTimer(3));
    // Had the second setTimer added another timer under the id, this call would find it and return
    // true.
    EXPECT_FALSE(window_->killTimer(3));
    ticks_.clear();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(ticks_.empty());
}

TEST_F(MessageWindowTest, ASentMessageReachesEveryWindowOfTheOwnerAtOnceAndNoOtherWindow) {
    std::vector<unsigned> second;
    MessageWindow secondOfOwner(owner_.get(), [&](unsigned code, uintptr_t, intptr_t) { second.push_back(code); });
    std::vector<unsigned> deeper;
    // A child of the owner is an owner in its own right: its windows must not hear what is sent to
    // the parent's. As a local it is destroyed before owner_, which would otherwise delete it as
    // its child.
    QObject child(owner_.get());
    MessageWindow ofChild(&child, [&](unsigned code, uintptr_t, intptr_t) { deeper.push_back(code); });
    // A window that has gone hears nothing, though its owner lives.
    auto gone = std::make_unique<MessageWindow>(owner_.get(), [&](unsigned code, uintptr_t, intptr_t) {
        deeper.push_back(code);
    });
    gone.reset();

    MessageWindow::sendMessageToWindowsOf(owner_.get(), 0x806D, 1, 7);
    // No event loop has run since the send, so the message can only have come by a direct call.
    ASSERT_EQ(received_.size(), 1u) << "delivered before the call returns";
    EXPECT_EQ(std::make_tuple(received_[0].code, received_[0].wParam, received_[0].lParam),
              std::make_tuple(0x806Du, uintptr_t{1}, intptr_t{7}));
    EXPECT_EQ(second, std::vector<unsigned>{0x806D});
    EXPECT_TRUE(deeper.empty());
    // A null owner is accepted, and the call simply returns.
    MessageWindow::sendMessageToWindowsOf(nullptr, 0x806D, 0, 0);
}

}  // namespace
