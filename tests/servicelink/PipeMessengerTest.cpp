/*
 * Runs a messenger on one end of a connected pair while the test reads, writes or closes the other
 * end. Incoming messages need Start, whereas Send works without it. Callbacks run on the
 * messenger's own threads, so the fixture collects their results under a lock or in atomics and
 * the tests wait for them. The cases cover message boundaries and write order, losses reported as
 * one error, and stopping while a thread is blocked or from inside a callback.
 */
#include "platform/PipeHandle.h"
#include "servicelink/PipeMessenger.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using MovaroWinToolkit::PipeMessenger;
using platform::PipeHandle;

namespace {

// The letters repeat every 26 bytes, so a lost, doubled or shifted piece of a long message shows
// up when the texts are compared.
std::string pattern(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('A' + i % 26);
    return text;
}

// Reads one whole message from the far end; false when the pipe ended.
bool readWhole(PipeHandle& pipe, std::string& message) {
    message.clear();
    std::vector<char> buffer(65536);
    for (;;) {
        std::size_t bytesRead = 0;
        PipeHandle::Result result = pipe.read(buffer.data(), buffer.size(), bytesRead);
        if (result == PipeHandle::Result::Failed || result == PipeHandle::Result::Cancelled)
            return false;
        // Both remaining results carry bytes. MoreData means the message goes on, so the loop
        // reads again, and only Complete ends it. A message longer than the 65536-byte buffer is
        // therefore put together from several reads.
        message.append(buffer.data(), bytesRead);
        if (result == PipeHandle::Result::Complete)
            return true;
    }
}

// A messenger on one end of a socket pair, the test holding the other end,
// and a record of every callback.
class PipeMessengerTest : public testing::Test {
protected:
    void SetUp() override {
        std::unique_ptr<PipeHandle> near;
        ASSERT_TRUE(PipeHandle::createPair(near, far_));
        messenger_ = std::make_unique<PipeMessenger>(std::move(near));
        // Callbacks are set before a test calls Start, so the reader cannot deliver a message
        // before there is someone to take it.
        messenger_->SetMessageCallback([this](PipeMessenger&, const std::string& message) {
            std::lock_guard<std::mutex> lock(lock_);
            messages_.push_back(message);
        });
        messenger_->SetWriteCallback([this](PipeMessenger&, bool success) {
            // Only successful writes are counted; a failed one leaves the number as it is.
            if (success)
                ++writes_;
        });
        messenger_->SetErrorCallback([this](PipeMessenger&) { ++errors_; });
    }

    std::vector<std::string> messages() {
        std::lock_guard<std::mutex> lock(lock_);
        return messages_;
    }

    std::unique_ptr<PipeHandle> far_;
    std::unique_ptr<PipeMessenger> messenger_;
    std::mutex lock_;
    std::vector<std::string> messages_;
    std::atomic<int> writes_{0};
    std::atomic<int> errors_{0};
};

TEST_F(PipeMessengerTest, DeliversEachMessageOnceAndWhole) {
    messenger_->Start();
    // The sizes run from one byte to a megabyte, so some messages fit into one read and others
    // need several, and the short one at the end must not be joined to the long one before it.
    const std::vector<std::string> sent = {pattern(4096), pattern(10000), pattern(1024 * 1024), "x"};
    for (const std::string& message : sent)
        ASSERT_EQ(PipeHandle::Result::Complete, far_->write(message));
    ASSERT_TRUE(testsupport::waitFor([&] { return messages().size() == sent.size(); }));
    EXPECT_EQ(sent, messages());
    EXPECT_EQ(0, errors_);
}

TEST_F(PipeMessengerTest, WritesQueuedMessagesInOrderAndReportsEachWrite) {
    std::vector<std::string> sent;
    // The lengths grow by 997 dots each, up to 48853 for the last of these, so the message borders
    // fall at uneven places.
    for (int i = 0; i < 50; ++i)
        sent.push_back("message " + std::to_string(i) + std::string(static_cast<std::size_t>(i) * 997, '.'));
    sent.push_back(pattern(1024 * 1024));
    for (const std::string& message : sent)
        messenger_->Send(message);

    std::vector<std::string> received;
    std::string message;
    // Reading also ends when the pipe fails, so a broken messenger leads to a failed comparison
    // and not to an endless loop.
    while (received.size() < sent.size() && readWhole(*far_, message))
        received.push_back(message);
    EXPECT_EQ(sent, received);
    // The peer can have a message in hand before the messenger reports the write, so the count may
    // lag behind the reading.
    EXPECT_TRUE(testsupport::waitFor([&] { return writes_ == static_cast<int>(sent.size()); }));
}

TEST_F(PipeMessengerTest, ZeroLengthMessageEndsTheReaderWithOneError) {
    messenger_->Start();
    ASSERT_EQ(PipeHandle::Result::Complete, far_->write(""));
    ASSERT_TRUE(testsupport::waitFor([&] { return errors_ == 1; }));
    EXPECT_TRUE(messages().empty());
    // Destroying the messenger waits for its threads, so a second error report would have been
    // counted by the next line.
    messenger_.reset();
    EXPECT_EQ(1, errors_);
}

TEST_F(PipeMessengerTest, PeerCloseIsReportedExactlyOnce) {
    messenger_->Start();
    messenger_->Send("before");
    far_->close();
    ASSERT_TRUE(testsupport::waitFor([&] { return errors_ == 1; }));
    // The writer meets the same loss as the reader. Neither this send nor the destructor may
    // report it again.
    messenger_->Send("after the loss");
    messenger_.reset();
    EXPECT_EQ(1, errors_);
}

TEST(PipeMessengerPeerTest, PeerLeavingMidMessageIsOneLossAndNoMessage) {
    std::unique_ptr<PipeHandle> near, far;
    ASSERT_TRUE(PipeHandle::createPair(near, far));
    // Far more than the socket holds: the write waits with part of it sent.
    std::thread writer([&] { far->write(pattern(16 * 1024 * 1024)); });
    char chunk[4096];
    std::size_t bytesRead = 0;
    // This read also proves that the write has begun, so the cancel below interrupts a message
    // that is already partly sent.
    ASSERT_EQ(PipeHandle::Result::MoreData, near->read(chunk, sizeof(chunk), bytesRead)) << "a message is under way";
    // The writer is blocked on a full socket, and joining it without the cancel would wait
    // forever.
    far->cancelWrite();
    writer.join();
    far->close();

    std::atomic<int> errors{0};
    std::atomic<int> messages{0};
    auto messenger = std::make_unique<PipeMessenger>(std::move(near));
    messenger->SetMessageCallback([&](PipeMessenger&, const std::string&) { ++messages; });
    messenger->SetErrorCallback([&](PipeMessenger&) { ++errors; });
    messenger->Start();
    ASSERT_TRUE(testsupport::waitFor([&] { return errors == 1; }));
    messenger.reset();
    EXPECT_EQ(1, errors);
    EXPECT_EQ(0, messages);
}

TEST_F(PipeMessengerTest, StopReportsNothingAndDropsLaterSends) {
    messenger_->Start();
    messenger_->Send("first");
    std::string message;
    ASSERT_TRUE(readWhole(*far_, message));
    messenger_->Stop();
    // A second Stop must do no harm, and the Start further down must not bring a stopped messenger
    // back to life.
    messenger_->Stop();
    messenger_->Send("dropped");
    messenger_->Start();
    EXPECT_FALSE(readWhole(*far_, message)) << "the stopped messenger closed its end without sending more";
    EXPECT_EQ(0, errors_);
}

TEST_F(PipeMessengerTest, StopWakesAWriterThePeerDoesNotRead) {
    // Nobody reads the far end, so the writer gets stuck partway through this message. Stop has to
    // wake it and give up both messages without reporting an error.
    messenger_->Send(pattern(16 * 1024 * 1024));
    messenger_->Send("queued behind it");
    messenger_->Stop();
    EXPECT_EQ(0, errors_);
}

TEST_F(PipeMessengerTest, WaitsUntilQueuedMessagesAreWrittenAtMostItsTimeOut) {
    EXPECT_TRUE(messenger_->WaitUntilWritten(std::chrono::milliseconds(0))) << "nothing was sent";
    // Far more than the socket holds: the writer waits for the peer.
    messenger_->Send(pattern(16 * 1024 * 1024));
    messenger_->Send("the last line");
    // The large message cannot finish without a reader, so the wait gives up after its 20 ms and
    // returns false.
    EXPECT_FALSE(messenger_->WaitUntilWritten(std::chrono::milliseconds(20)));

    std::vector<std::string> received;
    // The peer reads on its own thread because the test thread is about to block in the wait.
    // received has no lock, so it is looked at only after the join.
    std::thread peer([&] {
        std::string message;
        while (received.size() < 2 && readWhole(*far_, message))
            received.push_back(message);
    });
    // The minute is only an upper limit; the call returns as soon as both messages are written.
    EXPECT_TRUE(messenger_->WaitUntilWritten(std::chrono::seconds(60)));
    peer.join();
    ASSERT_EQ(2u, received.size());
    EXPECT_EQ("the last line", received.back());
}

struct StopFromCallbackCase {
    const char* name;
    bool fromErrorCallback;
};

class PipeMessengerStopFromCallbackTest : public PipeMessengerTest,
                                          public testing::WithParamInterface<StopFromCallbackCase> {};

// The reader thread stops its own messenger; the stop must not wait for
// that thread, and the destructor must still wait for it.
TEST_P(PipeMessengerStopFromCallbackTest, ReturnsWithoutWaitingForItsOwnThread) {
    std::atomic<bool> stopped{false};
    auto stop = [&](PipeMessenger& messenger) {
        messenger.Stop();
        stopped = true;
    };
    // This replaces the callback from the set-up, and does so before Start, so the reader thread
    // only ever sees the stopping one.
    if (GetParam().fromErrorCallback)
        messenger_->SetErrorCallback([&](PipeMessenger& messenger) { stop(messenger); });
    else
        messenger_->SetMessageCallback([&](PipeMessenger& messenger, const std::string&) { stop(messenger); });
    messenger_->Send("keeps a writer thread busy");
    messenger_->Start();
    if (GetParam().fromErrorCallback)
        far_->close();
    else
        ASSERT_EQ(PipeHandle::Result::Complete, far_->write("stop now"));
    // stopped is set after Stop has returned on the reader thread, so a Stop that waited for its
    // own thread would show up here as a time-out.
    ASSERT_TRUE(testsupport::waitFor([&] { return stopped.load(); }));
    // The callbacks refer to locals of this test, so the messenger is destroyed here, while those
    // still exist.
    messenger_.reset();
}

INSTANTIATE_TEST_SUITE_P(Callbacks, PipeMessengerStopFromCallbackTest,
                         testing::Values(StopFromCallbackCase{"ErrorCallback", true},
                                         StopFromCallbackCase{"MessageCallback", false}),
                         [](const testing::TestParamInfo<StopFromCallbackCase>& info) { return info.param.name; });

}  // namespace
