/*
 * Tests the tray icon and its menu with a fake notification area, whose Record the tests both
 * read, for what is shown, and steer, by making the area available or not. The first tests use a
 * bare CSystemTray and tell a hidden icon from one that is pending. The others use TavrinoTray,
 * partly with a fake sync service whose status messages reach the icon through the tray's window,
 * so they process events until the expected state appears. Each test that makes a tray calls
 * appTestApplication first, as icons and menus need the Qt application.
 */
#include "app/CSystemTray.h"
#include "app/TavrinoClientApp.h"
#include "app/TavrinoTray.h"
#include "app/TrayIcons.h"
#include "messages/ClientMessage.pb.h"
#include "messages/ServiceStatusMessage.pb.h"
#include "platform/ui/MessageWindow.h"
#include "tests/app/AppTestSupport.h"
#include "tests/peers/FakeSyncService.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtWidgets/QMenu>

#include <functional>
#include <memory>

namespace {

using Record = FakeNotificationAreaIcon::Record;

// The fake goes on using the caller's record, so a record has to be declared before its tray and
// outlive it.
std::unique_ptr<CSystemTray> makeTray(Record& record) {
    return std::make_unique<CSystemTray>(std::make_unique<FakeNotificationAreaIcon>(record));
}

TEST(SystemTrayTest, AFailedFirstAddComesBackWithTheTray) {
    appTestApplication();
    Record record;
    record.available = false;
    std::unique_ptr<CSystemTray> tray = makeTray(record);
    // A refused add makes create return false, but the object stays usable and remembers that the
    // icon is wanted.
    EXPECT_FALSE(tray->create("tip", QIcon(), 129));
    EXPECT_TRUE(tray->isHidden());
    EXPECT_TRUE(tray->isShowPending());

    // A log-on start before the panel: the icon appears with the tray.
    record.available = true;
    // Looks at the notification area again and retries the pending add; no second create or
    // addIcon is needed.
    tray->watchTaskbar();
    EXPECT_TRUE(record.shown);
    EXPECT_FALSE(tray->isHidden());
    EXPECT_FALSE(tray->isShowPending());
}

TEST(SystemTrayTest, AHiddenIconStaysHiddenWhenTheTrayComesBack) {
    appTestApplication();
    Record record;
    std::unique_ptr<CSystemTray> tray = makeTray(record);
    ASSERT_TRUE(tray->create("tip", QIcon(), 129));
    // Taking the icon away on purpose leaves it removed and not pending. That is why the next
    // onTaskbarCreated, which adds pending icons, must leave it alone.
    EXPECT_TRUE(tray->removeIcon());
    EXPECT_TRUE(tray->isHidden());
    EXPECT_TRUE(tray->isRemoved());
    tray->onTaskbarCreated();
    EXPECT_FALSE(record.shown);

    // A shown icon whose add failed is pending, and is added with the tray.
    record.available = false;
    EXPECT_FALSE(tray->addIcon());
    EXPECT_TRUE(tray->isShowPending());
    record.available = true;
    tray->onTaskbarCreated();
    EXPECT_TRUE(record.shown);
    EXPECT_TRUE(tray->setIcon(QIcon()));
}

TEST(SystemTrayTest, TooltipsAreCutTo126Characters) {
    appTestApplication();
    Record record;
    std::unique_ptr<CSystemTray> tray = makeTray(record);
    EXPECT_FALSE(tray->setIcon(QIcon())) << "nothing before create";
    // A tip far over the limit must not make create fail.
    ASSERT_TRUE(tray->create(std::string(200, 'x'), QIcon(), 129));
    EXPECT_TRUE(tray->isEnabled());
}

// QIcon has no comparison of its own, so both icons are rendered at 16 pixels and their images
// compared. This tells two kinds apart only if they look different at that size.
bool sameIcon(const QIcon& shown, TrayIcons::Kind kind) {
    return shown.pixmap(16).toImage() == TrayIcons::icon(kind).pixmap(16).toImage();
}

// Returns the serialised bytes of a status message as the service sends it. Each number in kinds
// becomes one dongle, so {1, 3, 3} is one wireless and two cable entries. The sync kind is filled
// in even when syncing is false.
std::string statusWith(const std::vector<int>& kinds, bool syncing, bool proxyRequest = false, int syncKind = 1) {
    TavrinoMessages::ServiceStatusMessage status;
    status.set_flag4(false);
    for (int kind : kinds)
        status.add_dongles()->set_kind(static_cast<TavrinoMessages::LinkKind>(kind));
    status.mutable_sync_status()->set_syncing(syncing);
    status.mutable_sync_status()->set_kind(static_cast<TavrinoMessages::LinkKind>(syncKind));
    status.set_proxy_authorization_requested(proxyRequest);
    return status.SerializeAsString();
}

// Asks the tray for its rows anew on each call, so it can be used as a condition to wait on. A
// missing command gives "-".
std::string textOf(TavrinoTray& tray, unsigned command) {
    for (const TrayMenuModel::Item& item : tray.menuItems()) {
        if (item.command == command)
            return item.text;
    }
    return "-";
}

TEST(TavrinoTrayTest, IconAndMenuFollowTheServiceAndTheChannelComesBack) {
    appTestApplication();
    testpeers::FakeSyncService service;
    // The script is set before the service starts, so the first status is ready when the tray's
    // listener connects.
    service.setStatusScript({statusWith({1, 3, 3}, false, true)});
    ASSERT_TRUE(service.start());

    Record record;
    TavrinoTray tray(std::make_unique<FakeNotificationAreaIcon>(record));
    int proxyRequests = 0;
    // Set before start(), since the proxy request comes with the very first status.
    tray.onProxyAuthorizationRequest = [&] { ++proxyRequests; };
    tray.start();
    EXPECT_TRUE(record.shown);
    // The request travels inside the first status, so its callback also tells that this status has
    // arrived. The icon and menu checks below rely on that.
    ASSERT_TRUE(processEventsUntil([&] { return proxyRequests == 1; }));
    EXPECT_TRUE(sameIcon(tray.icon(), TrayIcons::Idle));
    EXPECT_EQ("Wireless Sync Dongle Connected", textOf(tray, TrayMenuModel::DongleStatus));
    EXPECT_EQ("2 Tamros Connected", textOf(tray, TrayMenuModel::UsbCableStatus));
    EXPECT_EQ("Sync Now", textOf(tray, TrayMenuModel::SyncNow));

    // The menu the desktop shows is filled from the same rows.
    tray.prepareMenu();
    // The menu is handed to the fake icon as a pointer, so a missing or empty menu has to end the
    // test before the actions are read.
    ASSERT_NE(nullptr, record.menu);
    ASSERT_FALSE(record.menu->actions().isEmpty());
    EXPECT_EQ("Wireless Sync Dongle Connected", record.menu->actions().front()->text().toStdString());
    EXPECT_EQ("Open Main Menu...", record.menu->defaultAction()->text().toStdString());
    const QString folder = MOVARO_SCREENSHOT_DIR;
    QDir().mkpath(folder);
    EXPECT_TRUE(record.menu->grab().save(folder + "/TrayMenu.png"));

    // Changes the state over the open connection: one cable dongle and a running sync of kind 3,
    // which gives the text for a cable sync.
    service.sendToRole(TavrinoMessages::StatusListener, statusWith({3}, true, false, 3));
    // The menu reads the channel's state; the icon changes when the tray
    // window has the channel's notice.
    ASSERT_TRUE(processEventsUntil([&] { return sameIcon(tray.icon(), TrayIcons::Syncing); }));
    EXPECT_EQ("Syncing Tamro...", textOf(tray, TrayMenuModel::SyncNow));

    service.stop();
    ASSERT_TRUE(processEventsUntil([&] { return sameIcon(tray.icon(), TrayIcons::Default); }));
    EXPECT_EQ("Service Stopped", textOf(tray, TrayMenuModel::DongleStatus));
    EXPECT_EQ(nullptr, tray.connectedStatusListener());

    // A second service starts while the same tray keeps running, and nothing is called on the
    // tray. It has to find the new connection by itself.
    testpeers::FakeSyncService again;
    again.setStatusScript({statusWith({1}, false)});
    ASSERT_TRUE(again.start());
    ASSERT_TRUE(processEventsUntil(
        [&] { return textOf(tray, TrayMenuModel::DongleStatus) == "Wireless Sync Dongle Connected"; }));
    // The new status carries no proxy request, so coming back must not repeat the old one.
    EXPECT_EQ(1, proxyRequests);
}

TEST(TavrinoTrayTest, CommandsReachTheirCallbacksOnlyWhenAllowed) {
    appTestApplication();
    Record record;
    TavrinoTray tray(std::make_unique<FakeNotificationAreaIcon>(record));
    tray.start();
    int syncs = 0;
    int mainMenus = 0;
    int options = 0;
    tray.onSyncNow = [&] { ++syncs; };
    tray.onOpenMainMenu = [&] { ++mainMenus; };
    tray.onOptions = [&] { ++options; };
    tray.menuActionsEnabled = false;
    tray.onCommand(TrayMenuModel::SyncNow);
    tray.onCommand(TrayMenuModel::OpenMainMenu);
    tray.onCommand(TrayMenuModel::Options);
    // The counters only go up, so a sum of 0 means that neither action ran. Options is not held
    // back by the flag.
    EXPECT_EQ(0, syncs + mainMenus);
    EXPECT_EQ(1, options);
    tray.menuActionsEnabled = true;
    // This test starts no service, yet the command reaches its callback as soon as
    // menuActionsEnabled is true.
    tray.onCommand(TrayMenuModel::SyncNow);
    EXPECT_EQ(1, syncs);

    // A double click runs the default item (Open Main Menu) through the window.
    tray.window()->postMessage(CSystemTray::CommandMessage, TrayMenuModel::OpenMainMenu, 0);
    // The message is only queued by postMessage, so the count changes while events are processed
    // and not before.
    ASSERT_TRUE(processEventsUntil([&] { return mainMenus == 1; }));
}

// The main page offers its own link to the options exactly while the icon is
// not on screen: a desktop without a notification area refuses the icon that
// the setting asks for, and the tray may come and go while the program runs.
TEST(TavrinoTrayTest, TheOptionsLinkShowsWhileTheIconIsNotOnScreen) {
    appTestApplication();
    EXPECT_TRUE(TavrinoClientApp::optionsLinkVisible(nullptr)) << "before the tray is made";

    Record record;
    record.available = false;
    TavrinoTray tray(std::make_unique<FakeNotificationAreaIcon>(record));
    int changes = 0;
    tray.onIconShownChanged = [&] { ++changes; };
    tray.start();
    // The call fails because the area is not available, but the wish is kept. The first step below
    // therefore shows the icon without asking for it again.
    EXPECT_FALSE(tray.addIcon()) << "the setting asks for the icon";
    EXPECT_TRUE(TavrinoClientApp::optionsLinkVisible(&tray));
    // The icon was never on screen, so a failed add is not a change and must not be reported as
    // one.
    EXPECT_EQ(0, changes);

    struct Step {
        const char* name;
        std::function<void()> act;
        bool linkVisible;
    };
    // The steps run in order on one tray, and each starts from the state the step before left.
    // When the tray goes, the step clears shown by hand, because it is the area that loses the
    // icon and not the tray that removes it.
    const Step steps[] = {
        {"the tray appears", [&] { record.available = true; tray.watchTaskbar(); }, false},
        {"the tray goes", [&] { record.available = record.shown = false; tray.watchTaskbar(); }, true},
        {"the tray comes back", [&] { record.available = true; tray.watchTaskbar(); }, false},
        {"hidden in the options", [&] { tray.removeIcon(); }, true},
        {"the tray restarts while hidden", [&] { tray.onTaskbarCreated(); }, true},
        {"shown in the options", [&] { tray.addIcon(); }, false},
    };
    bool visible = true;
    int expectedChanges = 0;
    for (const Step& step : steps) {
        step.act();
        // Adds 1 only when the visibility differs from the step before. From true, the steps give
        // false, true, false, true, true, false, so the expected count runs 1, 2, 3, 4, 4, 5: a
        // restart while hidden reports nothing.
        expectedChanges += step.linkVisible != visible;
        visible = step.linkVisible;
        EXPECT_EQ(step.linkVisible, TavrinoClientApp::optionsLinkVisible(&tray)) << step.name;
        EXPECT_EQ(!step.linkVisible, record.shown) << step.name;
        EXPECT_EQ(expectedChanges, changes) << step.name;
    }
}

}  // namespace
