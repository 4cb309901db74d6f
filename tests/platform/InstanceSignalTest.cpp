#include "platform/InstanceSignal.h"
#include "platform/PipeHandle.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

namespace {

constexpr const char* kName = "WM_OPEN_MOVARO_TAVRINO";

TEST(InstanceSignalTest, EachNoticeArrivesOnceAndStrayBytesAreIgnored) {
    EXPECT_FALSE(platform::InstanceSignal::send(kName, 1, 0)) << "nobody listens yet";

    std::mutex lock;
    std::vector<std::pair<uintptr_t, intptr_t>> received;
    {
        platform::InstanceSignal signal(kName, [&](uintptr_t wParam, intptr_t lParam) {
            std::lock_guard<std::mutex> guard(lock);
            received.emplace_back(wParam, lParam);
        });
        ASSERT_TRUE(signal.isListening());

        // A connection that sends something else, or nothing, is dropped.
        int error = 0;
        std::unique_ptr<platform::PipeHandle> stray = platform::PipeHandle::connect(kName, error);
        ASSERT_TRUE(stray);
        stray->write("not a notice");
        stray.reset();

        EXPECT_TRUE(platform::InstanceSignal::send(kName, 3, -7));
        EXPECT_TRUE(platform::InstanceSignal::send(kName, 2, 0));
        EXPECT_TRUE(testsupport::waitFor([&] {
            std::lock_guard<std::mutex> guard(lock);
            return received.size() == 2;
        }));
        // A second listener of the same name is refused while the first lives.
        platform::InstanceSignal second(kName, nullptr);
        EXPECT_FALSE(second.isListening());

        // A peer that connects and stays silent does not keep the listener
        // from stopping.
        std::unique_ptr<platform::PipeHandle> silent = platform::PipeHandle::connect(kName, error);
        ASSERT_TRUE(silent);
    }
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ((std::vector<std::pair<uintptr_t, intptr_t>>{{3, -7}, {2, 0}}), received);
    EXPECT_FALSE(platform::InstanceSignal::send(kName, 1, 0)) << "the listener is gone";
}

}  // namespace
