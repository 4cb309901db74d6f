/*
 * Builds tray menus from hand-made State values and checks their texts, enabled flags, order and
 * default item. TrayMenuModel::build gets the state and the command of the default item and
 * returns plain rows, so no tray, window or service takes part. The tests look rows up by command
 * through rowOf, except the last one, which also compares the order of the whole list.
 */
#include "app/TrayMenuModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Dongle = ServiceStatusListener::Dongle;
// The same numbers serve as the kind of a dongle and, in syncState, as the kind of sync that is
// under way.
constexpr int32_t Wireless = 1;
constexpr int32_t Cable = 3;

struct Row {
    std::string text;
    bool enabled;
};

// The menu by command; a missing item reads as text "-".
Row rowOf(const std::vector<TrayMenuModel::Item>& items, unsigned command) {
    // The first match wins, which matters only for command 0, as that one occurs more than once in
    // a menu.
    for (const TrayMenuModel::Item& item : items) {
        if (item.command == command)
            return {item.text, item.enabled};
    }
    // A missing item also reads as disabled, so a check for "not enabled" passes for it; the text
    // "-" is what tells the two apart.
    return {"-", false};
}

TEST(TrayMenuModelTest, StatusLinesAndStatesFollowTheService) {
    struct Case {
        const char* name;
        TrayMenuModel::State state;
        const char* statusLine;
        const char* cableLine;
        const char* syncText;
        bool syncEnabled;
    };
    auto connected = [](bool hasDongles, bool syncing, int kind, std::vector<Dongle> dongles) {
        TrayMenuModel::State state;
        state.connected = true;
        state.hasDongles = hasDongles;
        state.syncing = syncing;
        state.syncState = kind;
        state.dongles = std::move(dongles);
        return state;
    };
    TrayMenuModel::State running;
    running.serviceRunning = true;
    // The dongle list decides the first two lines. One Wireless and two Cable entries give
    // "Wireless Sync Dongle Connected" and "2 Tamros Connected"; a single Cable entry drops the
    // number, and none drops the item. In the "cable sync" row hasDongles is true, but without a
    // Wireless entry the status line still says that none was found. Sync Now stays enabled during
    // a sync and is disabled without a connection or dongles.
    const Case cases[] = {
        {"one dongle, two devices", connected(true, false, 0, {{Wireless}, {Cable}, {Cable}}),
         "Wireless Sync Dongle Connected", "2 Tamros Connected", "Sync Now", true},
        {"cable sync", connected(true, true, Cable, {{Cable}}), "Couldn't Find Wireless Sync Dongle",
         "Tamro Connected", "Syncing Tamro...", true},
        {"nearby sync", connected(true, true, Wireless, {{Wireless}, {Wireless}}), "Wireless Sync Dongle Connected",
         "-", "Syncing Nearby Devices", true},
        {"no dongles", connected(false, false, 0, {}), "Couldn't Find Wireless Sync Dongle", "-", "&Sync Now",
         false},
        {"service stopped", TrayMenuModel::State(), "Service Stopped", "-", "&Sync Now", false},
        {"service starting", running, "Updating USB Dongle Status...", "-", "&Sync Now", false},
    };
    for (const Case& item : cases) {
        std::vector<TrayMenuModel::Item> items = TrayMenuModel::build(item.state, TrayMenuModel::OpenMainMenu);
        Row status = rowOf(items, TrayMenuModel::DongleStatus);
        EXPECT_EQ(item.statusLine, status.text) << item.name;
        // Status and cable rows only inform, so they are disabled in every state.
        EXPECT_FALSE(status.enabled) << item.name;
        Row cable = rowOf(items, TrayMenuModel::UsbCableStatus);
        EXPECT_EQ(item.cableLine, cable.text) << item.name;
        EXPECT_FALSE(cable.enabled) << item.name;
        Row sync = rowOf(items, TrayMenuModel::SyncNow);
        EXPECT_EQ(item.syncText, sync.text) << item.name;
        EXPECT_EQ(item.syncEnabled, sync.enabled) << item.name;
    }
}

TEST(TrayMenuModelTest, ActionsAreGrayedWhileTheUpgradePagesShow) {
    TrayMenuModel::State state;
    state.connected = true;
    state.hasDongles = true;
    // With a connection and a wireless dongle Sync Now would be enabled, so in the second round
    // only menuActionsEnabled can be what grays it.
    state.dongles = {{Wireless}};
    for (bool enabled : {true, false}) {
        state.menuActionsEnabled = enabled;
        std::vector<TrayMenuModel::Item> items = TrayMenuModel::build(state, TrayMenuModel::OpenMainMenu);
        EXPECT_EQ(enabled, rowOf(items, TrayMenuModel::SyncNow).enabled);
        EXPECT_EQ(enabled, rowOf(items, TrayMenuModel::OpenMainMenu).enabled);
        EXPECT_EQ(enabled, rowOf(items, TrayMenuModel::ManageMusic).enabled);
        EXPECT_TRUE(rowOf(items, TrayMenuModel::Options).enabled);
        EXPECT_TRUE(rowOf(items, TrayMenuModel::Dashboard).enabled);
        EXPECT_TRUE(rowOf(items, TrayMenuModel::OnlineHelp).enabled);
    }
}

TEST(TrayMenuModelTest, TheMenuKeepsItsOrderAndMarksTheDefaultItem) {
    std::vector<TrayMenuModel::Item> items = TrayMenuModel::build(TrayMenuModel::State(), TrayMenuModel::OpenMainMenu);
    std::vector<unsigned> commands;
    for (const TrayMenuModel::Item& item : items) {
        commands.push_back(item.command);
        // The default mark has to sit on the command passed to build and on no other row.
        EXPECT_EQ(item.command == TrayMenuModel::OpenMainMenu, item.isDefault) << item.command;
    }
    // Written as numbers, so a changed command value fails here as well as a changed order. There
    // is no cable row, because the default state lists no dongles.
    EXPECT_EQ((std::vector<unsigned>{32784, 0, 32790, 0, 32806, 32779, 32791, 32792, 32819}), commands);
    EXPECT_EQ("Open Main Menu...", rowOf(items, TrayMenuModel::OpenMainMenu).text);
    EXPECT_EQ("Manage My &Music", rowOf(items, TrayMenuModel::ManageMusic).text);
}

}  // namespace
