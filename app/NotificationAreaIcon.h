#pragma once

#include <functional>
#include <string>

class QIcon;
class QMenu;

// The desktop's notification area as the tray sees it: one icon that can be
// added, modified and deleted, each answering whether the desktop took it,
// the icon's menu, and the mouse events on the icon.
class NotificationAreaIcon {
public:
    // The mouse messages the tray acts on.
    static constexpr unsigned LeftButtonUp = 0x0202;
    static constexpr unsigned LeftButtonDoubleClick = 0x0203;
    static constexpr unsigned RightButtonUp = 0x0205;

    virtual ~NotificationAreaIcon() = default;

    // Whether the desktop shows notification icons at the moment.
    virtual bool isAvailable() const = 0;
    virtual bool add(const QIcon& icon, const std::string& tooltip) = 0;
    virtual bool modify(const QIcon& icon, const std::string& tooltip) = 0;
    virtual bool remove() = 0;
    // The menu the desktop shows for the icon; the tray owns it.
    virtual void setMenu(QMenu* menu) = 0;

    // Called on the UI thread with a mouse message.
    std::function<void(unsigned mouseMessage)> onMouse;
};
