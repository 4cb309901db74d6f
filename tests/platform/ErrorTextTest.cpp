/*
 * Checks the error codes that stand in for Windows' own: the last error kept per thread, the
 * mapping from errno, the texts and the range of internet errors. An errno without a code of its
 * own travels as its value with ApplicationBit set, and the text lookup turns it back.
 */
#include "platform/ErrorText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace WinError = platform::WinError;

TEST(ErrorTextTest, LastErrorBelongsToTheThread) {
    platform::setLastError(WinError::ServiceAlreadyRunning);
    // Starts at 1 so that Success can only come from the new thread's own reading.
    uint32_t seenElsewhere = 1;
    std::thread([&seenElsewhere] {
        seenElsewhere = platform::lastError();
        platform::setLastError(WinError::InternetTimeout);
    }).join();
    EXPECT_EQ(seenElsewhere, WinError::Success);
    // The other thread's InternetTimeout has not replaced this thread's value.
    EXPECT_EQ(platform::lastError(), WinError::ServiceAlreadyRunning);
}

TEST(ErrorTextTest, ErrnoValuesMapToWindowsCodes) {
    struct Case {
        int errnoValue;
        uint32_t code;
    };
    // EACCES and EPERM share one code, so the mapping cannot be reversed exactly; EHOSTUNREACH
    // shows the ApplicationBit fallback.
    const Case cases[] = {
        {0, WinError::Success},
        {ENOENT, WinError::FileNotFound},
        {EACCES, WinError::AccessDenied},
        {EPERM, WinError::AccessDenied},
        {EEXIST, WinError::AlreadyExists},
        {EPIPE, WinError::BrokenPipe},
        {ECANCELED, WinError::OperationAborted},
        {EHOSTUNREACH, WinError::ApplicationBit | EHOSTUNREACH},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::errorFromErrno(c.errnoValue), c.code) << c.errnoValue;

    platform::setLastErrorFromErrno(ENOENT);
    EXPECT_EQ(platform::lastError(), WinError::FileNotFound);
}

TEST(ErrorTextTest, TextsOfTheLoggedCodes) {
    // Codes with an errno counterpart read as strerror does.
    EXPECT_EQ(platform::errorText(WinError::FileNotFound), std::strerror(ENOENT));
    EXPECT_EQ(platform::errorText(WinError::ApplicationBit | EHOSTUNREACH), std::strerror(EHOSTUNREACH));
    EXPECT_EQ(platform::errorText(WinError::InternetTimeout), "The operation timed out.");

    for (uint32_t code : {WinError::FileExists, WinError::AlreadyExists, WinError::MoreData, WinError::IoIncomplete,
                          WinError::IoPending, WinError::ServiceAlreadyRunning, WinError::InternetIncorrectUserName,
                          WinError::InternetIncorrectPassword, WinError::InternetLoginFailure,
                          WinError::HttpHeaderNotFound, WinError::InternetDecodingFailed}) {
        // The wording is left open here: a text must only exist and stay on one line.
        const std::string text = platform::errorText(code);
        EXPECT_FALSE(text.empty()) << code;
        EXPECT_EQ(text.find('\n'), std::string::npos) << code;
    }
    EXPECT_EQ(platform::errorText(424242), "");
    // The bit alone carries errno 0, which gives no text instead of strerror's words for 0.
    EXPECT_EQ(platform::errorText(WinError::ApplicationBit), "");
}

TEST(ErrorTextTest, InternetRangeIsInclusive) {
    // Each bound is tried with its outer neighbour: 12000 and 12175 belong, 11999 and 12176 do
    // not.
    EXPECT_FALSE(platform::isInternetError(11999));
    EXPECT_TRUE(platform::isInternetError(12000));
    EXPECT_TRUE(platform::isInternetError(12175));
    EXPECT_FALSE(platform::isInternetError(12176));
}
