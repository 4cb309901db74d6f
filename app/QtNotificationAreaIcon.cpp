/*
 * Maps the tray's icon interface onto a QSystemTrayIcon. Calls from the tray go straight to the Qt
 * object, and Qt's activation reasons come back through onMouse as the mouse message numbers the
 * tray expects.
 */
#include "app/QtNotificationAreaIcon.h"

#include "platform/ErrorText.h"

#include <QtWidgets/QSystemTrayIcon>

QtNotificationAreaIcon::QtNotificationAreaIcon() : icon_(std::make_unique<QSystemTrayIcon>()) {
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
        // Calling an empty std::function would throw, so clicks before a handler is set are
        // dropped.
        if (!onMouse)
            return;
        switch (reason) {
        case QSystemTrayIcon::Trigger:
            onMouse(LeftButtonUp);
            break;
        case QSystemTrayIcon::DoubleClick:
            onMouse(LeftButtonDoubleClick);
            break;
        case QSystemTrayIcon::Context:
            onMouse(RightButtonUp);
            break;
        // Other reasons, such as a middle click, have no message here and are ignored.
        default:
            break;
        }
    });
}

QtNotificationAreaIcon::~QtNotificationAreaIcon() = default;

bool QtNotificationAreaIcon::isAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool QtNotificationAreaIcon::add(const QIcon& icon, const std::string& tooltip) {
    // The caller's line names the last error: without a tray nothing else
    // would set one, and it would read as a success.
    if (!isAvailable()) {
        platform::setLastError(platform::WinError::NoNotificationArea);
        return false;
    }
    icon_->setIcon(icon);
    icon_->setToolTip(QString::fromStdString(tooltip));
    icon_->show();
    return icon_->isVisible();
}

bool QtNotificationAreaIcon::modify(const QIcon& icon, const std::string& tooltip) {
    icon_->setIcon(icon);
    icon_->setToolTip(QString::fromStdString(tooltip));
    // Qt's setters report no failure, so there is none to pass on; they also do not show a hidden
    // icon.
    return true;
}

bool QtNotificationAreaIcon::remove() {
    // Hiding keeps the Qt object with its menu and signal connection, so a later add can show it
    // again.
    icon_->hide();
    return true;
}

void QtNotificationAreaIcon::setMenu(QMenu* menu) {
    // Qt does not take ownership of the menu.
    icon_->setContextMenu(menu);
}
