#include "app/TrayMenuModel.h"

#include "uikit/UIStrings.h"

#include <boost/format.hpp>

namespace {

// Kinds of link of the service's dongle entries.
constexpr int32_t WirelessDongle = 1;
constexpr int32_t UsbCable = 3;

}  // namespace

std::string TrayMenuModel::resourceText(unsigned command) {
    return UIStrings::load(command);
}

std::vector<TrayMenuModel::Item> TrayMenuModel::build(const State& state, unsigned defaultItem) {
    std::string statusLine;
    std::string syncText = resourceText(SyncNow);
    int devices = 0;
    if (state.connected) {
        if (state.hasDongles) {
            if (state.syncing)
                syncText = UIStrings::load(state.syncState == UsbCable ? 119 : 127);
            else
                syncText = UIStrings::load(104);
            bool wireless = false;
            for (const ServiceStatusListener::Dongle& dongle : state.dongles) {
                if (dongle.kind == UsbCable)
                    ++devices;
                else if (dongle.kind == WirelessDongle && !wireless)
                    wireless = true;
            }
            statusLine = UIStrings::load(wireless ? 126 : 114);
        } else {
            statusLine = UIStrings::load(114);
        }
    } else {
        statusLine = UIStrings::load(state.serviceRunning ? 116 : 115);
    }

    std::vector<Item> items;
    items.push_back({DongleStatus, statusLine, false, false});
    if (devices == 1)
        items.push_back({UsbCableStatus, UIStrings::load(109), false, false});
    else if (devices > 1)
        items.push_back({UsbCableStatus, (boost::format(UIStrings::load(118)) % devices).str(), false, false});
    items.push_back({0, std::string(), true, false});
    items.push_back({SyncNow, syncText, state.connected && state.hasDongles && state.menuActionsEnabled, false});
    items.push_back({0, std::string(), true, false});
    items.push_back({OpenMainMenu, resourceText(OpenMainMenu), state.menuActionsEnabled, false});
    items.push_back({Options, resourceText(Options), true, false});
    items.push_back({Dashboard, resourceText(Dashboard), true, false});
    items.push_back({OnlineHelp, resourceText(OnlineHelp), true, false});
    items.push_back({ManageMusic, resourceText(ManageMusic), state.menuActionsEnabled, false});
    for (Item& item : items)
        item.isDefault = item.command != 0 && item.command == defaultItem;
    return items;
}
