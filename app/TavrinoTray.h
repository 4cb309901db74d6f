#pragma once

#include "app/CSystemTray.h"
#include "app/TrayMenuModel.h"

#include <functional>
#include <memory>
#include <vector>

class ServiceStatusListener;

// The client's tray icon and menu: the picture tells whether the sync
// service knows a dongle or a cable-attached device and whether a sync runs;
// the menu carries the service's status lines and the client's commands. It
// keeps its own status channel to the service and reconnects it every second
// while it is down. UI thread only.
class TavrinoTray : public CSystemTray {
public:
    static constexpr unsigned IconId = 129;
    static constexpr unsigned StatusMessage = 0x800C;
    static constexpr unsigned PipeLostMessage = 0x800D;
    static constexpr uintptr_t ReconnectTimer = 0;
    static constexpr unsigned ReconnectIntervalMs = 1000;
    static constexpr const char* DashboardAddress = "https://www.movaro.com/login";

    explicit TavrinoTray(std::unique_ptr<NotificationAreaIcon> icon);
    ~TavrinoTray() override;

    // Icons, the notification icon, the tooltip, the timer and the channel.
    void start();
    // The status channel while it is connected, else null.
    std::shared_ptr<ServiceStatusListener> connectedStatusListener() const;
    // The menu's rows as they would show now.
    std::vector<TrayMenuModel::Item> menuItems() const;

    // Bound by the application.
    std::function<void()> onOptions;
    std::function<void()> onOpenMainMenu;
    std::function<void()> onSyncNow;
    std::function<void()> onLeftClick;
    std::function<void()> onProxyAuthorizationRequest;
    std::function<void()> onCheckForUpdates;
    std::function<void()> onManageMusic;
    // The icon came on screen or left it.
    std::function<void()> onIconShownChanged;

    // Cleared while the main window shows the store-app upgrade pages.
    bool menuActionsEnabled = true;

    void onCommand(unsigned command) override;

protected:
    void onTrayNotification(unsigned id, unsigned mouseMessage) override;
    void customizeMenu(QMenu& menu) override;
    bool onWindowMessage(unsigned code, uintptr_t wParam, intptr_t lParam) override;
    void onTimer(uintptr_t timerId) override;
    void onShownChanged() override;

private:
    void createStatusListener();
    void updateIcon();
    void handleServiceStatusMessage();
    void handlePipeDisconnected();
    static void openAddress(const std::string& address);

    QIcon idleIcon_;
    QIcon defaultIcon_;
    QIcon syncingIcon_;
    std::shared_ptr<ServiceStatusListener> statusListener_;
    std::vector<ServiceStatusListener::Dongle> lastDongles_;
};
