#pragma once

#include <QtGui/QIcon>

#include <cstdint>
#include <memory>
#include <string>

class NotificationAreaIcon;
class QMenu;
class QObject;

namespace platform {
namespace ui {
class MessageWindow;
}
}  // namespace platform

// The mechanics of one icon in the desktop's notification area: adding,
// modifying and removing it, its menu, its mouse messages and commands, and
// adding it again when the desktop's tray (re)appears. It owns the tray
// window, an invisible object that takes posted messages and timers on the
// UI thread. UI thread only.
class CSystemTray {
public:
    static constexpr unsigned CommandMessage = 0x0111;
    static constexpr std::size_t MaxTooltipLength = 126;

    explicit CSystemTray(std::unique_ptr<NotificationAreaIcon> icon);
    virtual ~CSystemTray();
    CSystemTray(const CSystemTray&) = delete;
    CSystemTray& operator=(const CSystemTray&) = delete;

    // Makes the tray window and adds the icon; removed, hidden and
    // showPending become the opposite of the result.
    bool create(const std::string& tooltip, const QIcon& icon, unsigned id);
    bool addIcon();
    bool removeIcon();
    bool setIcon(const QIcon& icon);
    void setTooltipText(const std::string& text);
    void setMenuDefaultItem(unsigned command) { defaultMenuItem_ = command; }

    // The desktop's tray was (re)created: the icon comes back unless it was
    // hidden on purpose, and also when its last add failed.
    void onTaskbarCreated();
    // Notices a tray that has appeared since the last call.
    void watchTaskbar();

    bool isEnabled() const { return enabled_; }
    bool isHidden() const { return hidden_; }
    bool isRemoved() const { return removed_; }
    bool isShowPending() const { return showPending_; }
    // Whether the icon is on screen: added, and the desktop's tray has not
    // gone since.
    bool isShown() const { return !hidden_ && taskbarAvailable_; }
    unsigned defaultMenuItem() const { return defaultMenuItem_; }
    const QIcon& icon() const { return icon_; }

    // The tray window: where the tray's posted messages and commands arrive.
    platform::ui::MessageWindow* window() { return window_.get(); }
    // Fills the menu as it would show now (as before it opens).
    void prepareMenu();
    QMenu* menu() { return menu_.get(); }

protected:
    virtual void onTrayNotification(unsigned id, unsigned mouseMessage);
    // Fills the emptied menu before it shows.
    virtual void customizeMenu(QMenu& menu);
    virtual void onCommand(unsigned command);
    // Messages of the tray window other than commands; true when handled.
    virtual bool onWindowMessage(unsigned code, uintptr_t wParam, intptr_t lParam);
    virtual void onTimer(uintptr_t timerId);
    // The icon came on screen or left it (isShown changed).
    virtual void onShownChanged();

private:
    void onMouse(unsigned mouseMessage);
    // Calls onShownChanged when isShown differs from what it last told.
    void reportShown();

    std::unique_ptr<NotificationAreaIcon> notificationIcon_;
    std::unique_ptr<QObject> windowObject_;
    std::unique_ptr<platform::ui::MessageWindow> window_;
    std::unique_ptr<QMenu> menu_;
    QIcon icon_;
    std::string tooltip_;
    unsigned id_ = 0;
    bool enabled_ = false;
    bool hidden_ = true;
    bool removed_ = true;
    bool showPending_ = false;
    bool taskbarAvailable_ = false;
    bool reportedShown_ = false;
    unsigned defaultMenuItem_ = 0;
};
