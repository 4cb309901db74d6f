#pragma once

#include "app/NotificationAreaIcon.h"

#include <memory>

class QSystemTrayIcon;

// The notification icon of the desktop's tray through Qt (a status notifier
// item or an XEmbed tray icon). Where the desktop has no tray, adding fails.
class QtNotificationAreaIcon : public NotificationAreaIcon {
public:
    QtNotificationAreaIcon();
    ~QtNotificationAreaIcon() override;

    bool isAvailable() const override;
    bool add(const QIcon& icon, const std::string& tooltip) override;
    bool modify(const QIcon& icon, const std::string& tooltip) override;
    bool remove() override;
    void setMenu(QMenu* menu) override;

private:
    std::unique_ptr<QSystemTrayIcon> icon_;
};
