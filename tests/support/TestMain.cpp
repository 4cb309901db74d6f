#include "tests/support/TestWatchdog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Gives every test a fresh MOVARO_ROOT (and points HOME and the XDG folders
// into it), so that no test sees another's files or the real home.
class FreshRootListener : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override {
        std::string pattern = (std::filesystem::temp_directory_path() / "movaro-test-XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        if (!made)
            std::abort();
        root_ = made;
        ::setenv("MOVARO_ROOT", root_.c_str(), 1);
        ::setenv("HOME", (root_ + "/Home").c_str(), 1);
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"})
            ::unsetenv(name);
    }

    void OnTestEnd(const testing::TestInfo& info) override {
        // A failed test keeps its folder for a look, unless asked otherwise.
        if (info.result()->Passed() || std::getenv("MOVARO_TEST_CLEAN_ALWAYS")) {
            std::error_code ignored;
            std::filesystem::remove_all(root_, ignored);
        }
        ::unsetenv("MOVARO_ROOT");
    }

private:
    std::string root_;
};

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleMock(&argc, argv);
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    listeners.Append(new FreshRootListener);
    listeners.Append(new testsupport::TestWatchdog(testsupport::TestWatchdog::boundFromEnvironment()));
    return RUN_ALL_TESTS();
}
