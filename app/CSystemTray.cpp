/*
 * Keeps one notification-area icon in step with a desktop tray that can come and go. create must
 * run first: it builds the tray window and the menu and sets enabled_, without which adding,
 * changing and removing do nothing. Mouse messages and commands end in virtual hooks, most of them
 * empty here, for a derived class to fill. Each change of hidden_ or taskbarAvailable_ is followed
 * by reportShown, which turns the two into one notice that the icon came or went.
 */
#include "app/CSystemTray.h"

#include "app/NotificationAreaIcon.h"
#include "platform/ui/MessageWindow.h"

#include <QtCore/QObject>
#include <QtWidgets/QMenu>

CSystemTray::CSystemTray(std::unique_ptr<NotificationAreaIcon> icon) : notificationIcon_(std::move(icon)) {}

// A derived part is already destroyed here, so a change reported by removeIcon reaches only the
// empty onShownChanged of this class. The menu is taken from the icon before it is deleted, so the
// icon is not left with a dangling pointer.
CSystemTray::~CSystemTray() {
    removeIcon();
    window_.reset();
    if (notificationIcon_)
        notificationIcon_->setMenu(nullptr);
    menu_.reset();
    windowObject_.reset();
}

bool CSystemTray::create(const std::string& tooltip, const QIcon& icon, unsigned id) {
    // Every desktop the program runs on knows notification icons; whether
    // one shows them now is the add's answer.
    enabled_ = true;
    windowObject_ = std::make_unique<QObject>();
    window_ = std::make_unique<platform::ui::MessageWindow>(
        windowObject_.get(),
        [this](unsigned code, uintptr_t wParam, intptr_t lParam) {
            if (code == CommandMessage)
                onCommand(static_cast<unsigned>(wParam));
            else
                onWindowMessage(code, wParam, lParam);
        },
        [this](uintptr_t timerId) { onTimer(timerId); });
    menu_ = std::make_unique<QMenu>();
    QObject::connect(menu_.get(), &QMenu::aboutToShow, [this] { prepareMenu(); });
    notificationIcon_->setMenu(menu_.get());
    notificationIcon_->onMouse = [this](unsigned mouseMessage) { onMouse(mouseMessage); };

    id_ = id;
    icon_ = icon;
    tooltip_ = tooltip.substr(0, MaxTooltipLength);
    taskbarAvailable_ = notificationIcon_->isAvailable();
    bool added = notificationIcon_->add(icon_, tooltip_);
    // A failed add sets all three; showPending_ is what later tells this icon from one hidden on
    // purpose.
    removed_ = hidden_ = showPending_ = !added;
    reportShown();
    return added;
}

bool CSystemTray::addIcon() {
    if (!removed_)
        removeIcon();
    if (enabled_) {
        if (!notificationIcon_->add(icon_, tooltip_)) {
            // hidden_ has not changed since removeIcon reported, so there is nothing new to tell.
            showPending_ = true;
            return false;
        }
        // The desktop took the icon: its tray is there, whether or not the
        // last look at it found one.
        hidden_ = removed_ = false;
        taskbarAvailable_ = true;
    }
    reportShown();
    return !removed_;
}

bool CSystemTray::removeIcon() {
    // Cleared even when no icon is there: a deliberate removal also cancels the retry of a failed
    // add.
    showPending_ = false;
    if (!enabled_ || removed_)
        return true;
    if (notificationIcon_->remove())
        hidden_ = removed_ = true;
    reportShown();
    return removed_;
}

bool CSystemTray::setIcon(const QIcon& icon) {
    if (!enabled_)
        return false;
    icon_ = icon;
    // The new picture is only stored; the next add shows it.
    if (hidden_)
        return true;
    return notificationIcon_->modify(icon_, tooltip_);
}

void CSystemTray::setTooltipText(const std::string& text) {
    if (!enabled_)
        return;
    tooltip_ = text.substr(0, MaxTooltipLength);
    if (!hidden_)
        notificationIcon_->modify(icon_, tooltip_);
}

void CSystemTray::onTaskbarCreated() {
    if (!enabled_ || (hidden_ && !showPending_))
        return;
    bool added = notificationIcon_->add(icon_, tooltip_);
    if (added) {
        hidden_ = removed_ = false;
        taskbarAvailable_ = true;
    }
    showPending_ = !added;
    reportShown();
}

void CSystemTray::watchTaskbar() {
    bool available = notificationIcon_->isAvailable();
    if (available && !taskbarAvailable_)
        onTaskbarCreated();
    // Stored after the comparison, which needs the previous look. A tray that vanishes makes
    // isShown false but leaves hidden_ alone, so the icon returns with the next tray.
    taskbarAvailable_ = available;
    reportShown();
}

void CSystemTray::reportShown() {
    if (isShown() == reportedShown_)
        return;
    // Noted before the hook runs, so a hook that leads back here does not report the same change
    // twice.
    reportedShown_ = isShown();
    onShownChanged();
}

void CSystemTray::prepareMenu() {
    if (!menu_)
        return;
    menu_->clear();
    customizeMenu(*menu_);
}

void CSystemTray::onMouse(unsigned mouseMessage) {
    onTrayNotification(id_, mouseMessage);
}

// The double click is posted, not run at once: it comes back through the tray window as a
// CommandMessage and reaches onCommand with the default item.
void CSystemTray::onTrayNotification(unsigned id, unsigned mouseMessage) {
    if (id != id_)
        return;
    // The desktop opens the menu itself on a right click, after aboutToShow
    // has filled it.
    if (mouseMessage == NotificationAreaIcon::LeftButtonDoubleClick && window_)
        window_->postMessage(CommandMessage, defaultMenuItem_, 0);
}

void CSystemTray::customizeMenu(QMenu&) {}

void CSystemTray::onCommand(unsigned) {}

bool CSystemTray::onWindowMessage(unsigned, uintptr_t, intptr_t) {
    return false;
}

void CSystemTray::onTimer(uintptr_t) {}

void CSystemTray::onShownChanged() {}
