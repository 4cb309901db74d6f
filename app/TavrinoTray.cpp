/*
 * Drives the tray icon from the service's status channel and turns menu picks into callbacks.
 * Status and pipe-loss messages reach onWindowMessage, which refreshes the icon and the remembered
 * dongle list, while the reconnect timer repeats the icon update and opens a new channel when none
 * is connected. Menu rows are computed from the channel's state when asked for, and a picked row
 * travels as a posted CommandMessage to onCommand. The icons must be loaded and the window created
 * before the timer and channel start, as start() does.
 */
#include "app/TavrinoTray.h"

#include "app/NotificationAreaIcon.h"
#include "app/TrayIcons.h"
#include "messages/ClientMessage.pb.h"
#include "platform/ui/MessageWindow.h"
#include "servicelink/ServiceStatusListener.h"
#include "settings/Settings.h"
#include "toolkit/LogRoute.h"
#include "toolkit/ServiceControl.h"
#include "uikit/UIStrings.h"

#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QMenu>

TavrinoTray::TavrinoTray(std::unique_ptr<NotificationAreaIcon> icon) : CSystemTray(std::move(icon)) {}

// Emptying the callbacks first makes the null checks at their call sites skip them, so nothing
// handled during teardown calls back into the application.
TavrinoTray::~TavrinoTray() {
    onOptions = nullptr;
    onOpenMainMenu = nullptr;
    onSyncNow = nullptr;
    onLeftClick = nullptr;
    onProxyAuthorizationRequest = nullptr;
    onCheckForUpdates = nullptr;
    onManageMusic = nullptr;
    onIconShownChanged = nullptr;
    lastDongles_.clear();
    // The channel posts to the tray window: it ends before the window does.
    statusListener_.reset();
}

void TavrinoTray::start() {
    defaultIcon_ = TrayIcons::icon(TrayIcons::Default);
    idleIcon_ = TrayIcons::icon(TrayIcons::Idle);
    syncingIcon_ = TrayIcons::icon(TrayIcons::Syncing);
    // A desktop without a tray at this moment (a log-on start before the
    // panel, a virtual display) may get one later: the tray keeps its
    // channel and timer, and the icon comes when the tray appears.
    create(std::string(), QIcon(), IconId);
    setMenuDefaultItem(TrayMenuModel::OpenMainMenu);
    setTooltipText(UIStrings::load(105));
    // No channel exists yet, so this replaces the empty icon given to create() with the default
    // one.
    updateIcon();
    window()->setTimer(ReconnectTimer, ReconnectIntervalMs);
    createStatusListener();
}

// The returned shared pointer keeps the listener alive for the caller even if statusListener_ is
// replaced meanwhile.
std::shared_ptr<ServiceStatusListener> TavrinoTray::connectedStatusListener() const {
    if (statusListener_ && statusListener_->isConnected())
        return statusListener_;
    return nullptr;
}

// Does nothing while connected, so the timer can call it on every tick. A listener whose pipe was
// lost is replaced here, and a failed open leaves the pointer null until the next tick tries
// again.
void TavrinoTray::createStatusListener() {
    if (statusListener_ && statusListener_->isConnected())
        return;
    statusListener_ = std::make_shared<ServiceStatusListener>(StatusMessage, PipeLostMessage, window());
    if (!statusListener_->openPipe(Settings::instance().getPipeName())) {
        statusListener_.reset();
        return;
    }
    // The first message on a new pipe registers this client as a status listener.
    TavrinoMessages::ClientMessage message;
    message.set_type(TavrinoMessages::StatusListener);
    statusListener_->sendMessage(message);
}

void TavrinoTray::updateIcon() {
    std::shared_ptr<ServiceStatusListener> listener = connectedStatusListener();
    if (listener && listener->hasDongles())
        setIcon(listener->isSyncing() ? syncingIcon_ : idleIcon_);
    else
        setIcon(defaultIcon_);
}

void TavrinoTray::handleServiceStatusMessage() {
    static const char* const tag = "TavrinoTray::handleServiceStatusMessage";
    // A posted message can arrive after the listener was dropped.
    if (!statusListener_)
        return;
    bool proxyRequested = statusListener_->takeProxyAuthorizationRequest();
    std::vector<ServiceStatusListener::Dongle> dongles = statusListener_->getDongles();
    // Only the counts are compared: going from 1 dongle to 2 logs a connection, but swapping one
    // for another between two messages logs nothing.
    if (dongles.size() > lastDongles_.size())
        logInfoFormat("%s: Dongle has been connected.", tag);
    else if (dongles.size() < lastDongles_.size())
        logInfoFormat("%s: Dongle has been disconnected.", tag);
    lastDongles_ = dongles;
    updateIcon();
    // Handled last, so the icon and dongle list are already current when the application's
    // callback runs.
    if (proxyRequested) {
        logInfoFormat("%s: Received proxy authorization request from service.", tag);
        if (onProxyAuthorizationRequest)
            onProxyAuthorizationRequest();
    }
}

void TavrinoTray::handlePipeDisconnected() {
    logInfoFormat("%s: Connection to service has been lost.", "TavrinoTray::handlePipeDisconnected");
    updateIcon();
    // With the list empty, dongles reported after a reconnect are logged as connected again; the
    // loss itself logs no dongle line.
    lastDongles_.clear();
}

bool TavrinoTray::onWindowMessage(unsigned code, uintptr_t, intptr_t) {
    if (code == StatusMessage) {
        handleServiceStatusMessage();
        return true;
    }
    if (code == PipeLostMessage) {
        handlePipeDisconnected();
        return true;
    }
    return false;
}

void TavrinoTray::onTimer(uintptr_t timerId) {
    if (timerId != ReconnectTimer)
        return;
    watchTaskbar();
    // Runs before the reconnect attempt, so a channel opened on this tick shows in the icon with
    // its first status message or on the next tick.
    updateIcon();
    createStatusListener();
}

void TavrinoTray::onShownChanged() {
    if (onIconShownChanged)
        onIconShownChanged();
}

void TavrinoTray::onTrayNotification(unsigned id, unsigned mouseMessage) {
    if (mouseMessage == NotificationAreaIcon::LeftButtonUp && onLeftClick)
        onLeftClick();
    CSystemTray::onTrayNotification(id, mouseMessage);
}

// With a channel, the rows come from the listener. Without one, the service itself is queried, so
// the menu can tell a stopped service from a running one that is not connected; a failed query
// counts as not running.
std::vector<TrayMenuModel::Item> TavrinoTray::menuItems() const {
    TrayMenuModel::State state;
    std::shared_ptr<ServiceStatusListener> listener = connectedStatusListener();
    state.connected = listener != nullptr;
    if (listener) {
        state.hasDongles = listener->hasDongles();
        state.syncing = listener->isSyncing();
        state.syncState = listener->getSyncState();
        state.dongles = listener->getDongles();
    } else {
        platform::ServiceStatus status;
        state.serviceRunning = MovaroWinToolkit::ServiceControl::QuerySyncServiceStatus(status) &&
                               status.currentState == platform::ServiceRunning;
    }
    state.menuActionsEnabled = menuActionsEnabled;
    return TrayMenuModel::build(state, defaultMenuItem());
}

void TavrinoTray::customizeMenu(QMenu& menu) {
    for (const TrayMenuModel::Item& item : menuItems()) {
        // Command 0 marks a separator row.
        if (item.command == 0) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(QString::fromStdString(item.text));
        action->setEnabled(item.enabled);
        if (item.isDefault)
            menu.setDefaultAction(action);
        // Copied by value because the item is gone by the time the action fires. Posting lets the
        // command run from the message loop rather than inside the menu's signal.
        const unsigned command = item.command;
        QObject::connect(action, &QAction::triggered, [this, command] {
            window()->postMessage(CommandMessage, command, 0);
        });
    }
}

void TavrinoTray::onCommand(unsigned command) {
    switch (command) {
    case TrayMenuModel::SyncNow:
        // Checked again here because menuActionsEnabled may have been cleared after the command
        // was posted.
        if (onSyncNow && menuActionsEnabled)
            onSyncNow();
        break;
    case TrayMenuModel::OpenMainMenu:
        if (onOpenMainMenu && menuActionsEnabled)
            onOpenMainMenu();
        break;
    case TrayMenuModel::Options:
        if (onOptions)
            onOptions();
        break;
    case TrayMenuModel::ManageMusic:
        if (onManageMusic)
            onManageMusic();
        break;
    case TrayMenuModel::Dashboard:
        openAddress(DashboardAddress);
        break;
    case TrayMenuModel::OnlineHelp:
        openAddress(UIStrings::load(131));
        break;
    case TrayMenuModel::CheckForUpdates:
        if (onCheckForUpdates)
            onCheckForUpdates();
        break;
    default:
        break;
    }
}

void TavrinoTray::openAddress(const std::string& address) {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
}
