/*
 * Gives requestAfterUpgradeCheck a stored check time and a request, with a fixed current time, and
 * checks both the request that comes back and the time left in Settings.
 */
#include "app/TavrinoClientApp.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

namespace {

// The store-app check is due every 30 days when the main window is made.
TEST(UpgradeCheckTest, TheRequestTurnsIntoTheUpgradePagesEveryThirtyDays) {
    constexpr int64_t now = 1800000000;
    constexpr int64_t period = TavrinoClientApp::UpgradeCheckPeriod;
    struct Case {
        int64_t stored;
        int request;
        int expected;
        int64_t storedAfter;
    };
    // The limit is strict: a check exactly one period old is not due, and one unit more is. A due
    // check moves the stored time to now. A stored time in the future is not due either.
    // ProxyAuthorization passes unchanged and leaves the 0 in place, so the check stays due for
    // the next request.
    const Case cases[] = {
        {0, TavrinoClientApp::Main, TavrinoClientApp::StoreAppUpgrade, now},
        {0, TavrinoClientApp::Music, TavrinoClientApp::StoreAppUpgrade, now},
        {0, TavrinoClientApp::ProxyAuthorization, TavrinoClientApp::ProxyAuthorization, 0},
        {now - period, TavrinoClientApp::Main, TavrinoClientApp::Main, now - period},
        {now - period - 1, TavrinoClientApp::Main, TavrinoClientApp::StoreAppUpgrade, now},
        {now + 1000, TavrinoClientApp::Main, TavrinoClientApp::Main, now + 1000},
    };
    Settings& settings = Settings::instance();
    for (const Case& item : cases) {
        settings.setUpgradeLastCheckTime(item.stored);
        EXPECT_EQ(item.expected, TavrinoClientApp::requestAfterUpgradeCheck(item.request, now)) << item.stored;
        EXPECT_EQ(item.storedAfter, settings.getUpgradeLastCheckTime()) << item.stored;
    }
}

}  // namespace
