#pragma once

#include "servicelink/ServiceStatusListener.h"

#include <string>
#include <vector>

// The tray's context menu (menu 129) as it shows for a given state of the
// service link: a pure function, so that every row of the status table can
// be checked without a desktop.
class TrayMenuModel {
public:
    enum Command : unsigned {
        DongleStatus = 32784,
        UsbCableStatus = 32817,
        SyncNow = 32790,
        OpenMainMenu = 32806,
        Options = 32779,
        Dashboard = 32791,
        OnlineHelp = 32792,
        ManageMusic = 32819,
        CheckForUpdates = 32815,
    };

    struct Item {
        unsigned command = 0;  // 0: a separator
        std::string text;
        bool enabled = true;
        bool isDefault = false;
    };

    // What the menu is computed from.
    struct State {
        // The status channel exists and is connected.
        bool connected = false;
        bool hasDongles = false;
        bool syncing = false;
        int syncState = 0;
        std::vector<ServiceStatusListener::Dongle> dongles;
        // Asked only when the channel is down.
        bool serviceRunning = false;
        bool menuActionsEnabled = true;
    };

    // The items in menu order, texts from the string table of the calling
    // thread's UI language; an item the state deletes is missing.
    static std::vector<Item> build(const State& state, unsigned defaultItem);
    // The menu resource's own text of a command.
    static std::string resourceText(unsigned command);
};
