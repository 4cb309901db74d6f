/*
 * Runs the music window: a header, a storage bar, a status line and two list views, one for the
 * playlists and one for a single playlist's tracks. The reconciler reaches it through post,
 * handOver, reportLoads and markLoaded, and onMessage turns the posted codes into updates of
 * labels, bar and panels. While a sync runs, a timer refreshes the same parts and starts loads.
 * The views are switched by showPlaylistsView and showTracksView, which end by bringing the header
 * and the layout in line. Error strip, overlay and notification panel follow the reconciler's
 * current error, panelWanted_ and whether the application is active.
 */
#include "music/ui/window/MVMusicWindowController.h"

#include "music/context/MVAllPlaylistsInfo.h"
#include "music/context/MVPlaylistsSyncManager.h"
#include "music/context/texts/MVMusicStrings.h"
#include "music/context/texts/MVUIColors.h"
#include "music/context/texts/MVWindowText.h"
#include "music/context/window/MVStorageSegments.h"
#include "music/context/window/MVSyncStatusText.h"
#include "music/library/MVInternalPlaylistsManager.h"
#include "music/library/MVLocalPlaylistsManager.h"
#include "music/library/MVUniversalPlaylist.h"
#include "music/ui/base/MVMusicScreenContext.h"
#include "music/ui/base/MVShownPlaylistItem.h"
#include "music/ui/base/MVShownPlaylists.h"
#include "music/ui/kit/MVTextFlags.h"
#include "music/ui/kit/MVViewUtils.h"
#include "music/ui/settings/MVMusicPopoverSettings.h"
#include "music/ui/settings/MVMusicSettingsController.h"
#include "music/ui/tracks/MVMusicTracksController.h"
#include "music/ui/tracks/MVTracksRules.h"
#include "music/ui/window/MVLayeredViewEffect.h"
#include "music/ui/window/MVMusicWindowLayout.h"
#include "platform/ui/ScreenMetrics.h"
#include "toolkit/LogRoute.h"
#include "uikit/DialogUnits.h"
#include "uikit/MVFontHelper.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

namespace {

// Numbers under which MVMusicStrings holds the texts, so they have to stay in step with its table.
enum StringId : unsigned {
    MusicTitle = 166,
    PlaylistDetailsTitle = 167,
    StorageFull = 168,
    TransferInterrupted = 169,
    CouldNotSync = 170,
    DeleteQuestion = 256,
    DeleteCaption = 257,
};

// Private messages of the window beside the reconciler's ones (WM_APP+n): the
// tracks view takes its playlist from a new view, and the load events go
// out, on the UI thread.
constexpr unsigned TracksItemMessage = 0x8000 + 113;
constexpr unsigned ReportLoadsMessage = 0x8000 + 114;

// The overlay and the notification panel: ARGB 0x7F2D2E32, the views half
// transparent.
constexpr uint32_t DimColor = 0x7F2D2E32;
// About 0.502, applied to the whole view after it has been painted.
constexpr double DimOpacity = 128.0 / 255.0;

QString text(unsigned id) {
    return QString::fromStdString(MVMusicStrings::loadString(id));
}

// Keeps the low 32 bits of the address, enough to tell widgets apart in the log. On a 64-bit
// system it cannot be turned back into a pointer.
unsigned handle(const QWidget* widget) {
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(widget));
}

// The overlays are child views blended over the window's other children as
// half-transparent windows would be: a window's opacity needs a compositing
// manager, without which the X server draws the window solid.
void makeHalfTransparent(QWidget& view) {
    // The widget takes ownership of its effect. The view starts hidden and is shown when an error
    // or a notification calls for it.
    view.setGraphicsEffect(new MVLayeredViewEffect(DimOpacity, &view));
    view.hide();
}

}  // namespace

// Builds the child views and wires their clicks first, then starts the reconciler and shows the
// playlists, so that what the reconciler reports finds the controls set up.
MVMusicWindowController::MVMusicWindowController(std::unique_ptr<MVMusicWindowManagers> managers,
                                                 MVMusicScreenContext* screens, QWidget* parent)
    : MVViewControllerWithNavigation(parent),
      managers_(std::move(managers)),
      screens_(screens),
      gradient_(MVUIColors::argbFromHex("#033346"), MVUIColors::argbFromHex("#011822"), MVGradientView::TopToBottom,
                this),
      backButton_(QString(), this),
      title_(this, MVTextFlags::StaticCenter | MVTextFlags::StaticNoPrefix),
      settingsButton_(this),
      deleteButton_(this),
      storageBar_(screens->clock(), this),
      statusLabel_(this, MVTextFlags::StaticNoPrefix),
      errorPanel_(screens->clock(), this),
      overlay_(this),
      notificationPanel_(this),
      messages_(
          this, [this](unsigned code, uintptr_t wParam, intptr_t) { onMessage(code, wParam); },
          [this](uintptr_t timerId) {
              // syncTimer_ is 0 while no timer runs, so a tick still under way after the timer was
              // killed is dropped.
              if (timerId == syncTimer_ && syncTimer_ != 0)
                  onSyncTimer();
          }),
      reconciler_(managers_->createReconciler(*this)) {
    // What asks the desktop or the user goes through these four callables instead of straight to
    // Qt, so that each can be replaced by another. These are the usual ones.
    foregroundWindow = [] { return QApplication::activeWindow(); };
    showPopover = [](MVMusicPopoverSettings& menu, QWidget* owner, const QPoint& point) {
        return menu.show(owner, point);
    };
    runModal = [](QDialog& dialog) { return dialog.exec(); };
    confirmDelete = [this](const QString& question, const QString& caption) {
        QMessageBox box(QMessageBox::Question, caption, question, QMessageBox::Yes | QMessageBox::No, this);
        // No is the default, so a hasty Enter deletes nothing.
        box.setDefaultButton(QMessageBox::No);
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        return box.exec() == QMessageBox::Yes;
    };
    if (screens_) {
        playlistsView_ = std::make_unique<MVPlaylistsViewController>(screens_->clock(), managers_->playlistsManagers(),
                                                                     managers_->artworksProvider(),
                                                                     screens_->musicSettings(), analytics_);
        playlistsView_->delegate = this;
        tracksView_ =
            std::make_unique<MVMusicTracksController>(screens_->clock(), managers_->tracksManagers(), analytics_);
    }

    // The size is set before the error strip and the gradient below, which take theirs from
    // width() and height().
    resize(DialogUnits(font()).size(435, 276));
    const uint32_t night = MVUIColors::colorRefFromHex("#033346");
    const uint32_t white = MVUIColors::colorRefFromHex("#FFFFFF");
    setBackgroundColor(night);
    const double s = platform::ui::getScreenScale();
    MVFontHelper& fonts = MVFontHelper::instance();

    settingsButton_.backgroundColor = night;
    settingsButton_.loadImages("SettingsButton.png", "SettingsButton.png", "SettingsButton.png", "SettingsButton.png");
    deleteButton_.backgroundColor = night;
    deleteButton_.loadImages("Bin.png", "Bin.png", "Bin.png", "Bin.png");
    deleteButton_.hide();

    title_.setFont(fonts.font(1, false, 36 * s));
    title_.textColor = white;
    title_.backgroundColor = night;
    statusLabel_.setFont(fonts.font(1, false, 13 * s));
    statusLabel_.textColor = MVUIColors::colorRefFromHex("#A3A6B2");
    statusLabel_.backgroundColor = MVUIColors::colorRefFromHex("#011822");

    backButton_.setText("Back");
    backButton_.setImage("ArrowBack.bmp");
    backButton_.setFont(fonts.font(1, false, 17 * s));
    backButton_.setColors(night, white);

    errorPanel_.setGeometry(0, 0, width(), MVMusicWindowLayout::errorPanelHeight(height()));
    overlay_.color = DimColor;
    makeHalfTransparent(overlay_);
    notificationPanel_.color = DimColor;
    notificationPanel_.delegate = this;
    makeHalfTransparent(notificationPanel_);
    // The gradient covers the top 26 percent, 130 of 500 pixels, and is lowered so that the
    // header's controls stay above it.
    gradient_.setGeometry(0, 0, width(), static_cast<int>(0.26 * height()));
    gradient_.lower();
    gradient_.show();

    QObject::connect(&backButton_, &QPushButton::clicked, this, [this] { backClicked(); });
    QObject::connect(&settingsButton_, &QAbstractButton::clicked, this, [this] { settingsClicked(); });
    QObject::connect(&deleteButton_, &QAbstractButton::clicked, this, [this] { deleteClicked(); });

    reconciler_->start();
    // A sync already running when the window opens gets its timer here, as SyncStartedMessage
    // gives one to a later sync. Both places test syncTimer_ first, so there is one timer at a
    // time, and the id is kept only if setTimer succeeded.
    const std::shared_ptr<MVPlaylistsSyncManager> sync = reconciler_->syncManager();
    if (sync && sync->isSyncing()) {
        if (!syncTimer_ && messages_.setTimer(SyncTimerId, SyncTimerIntervalMs))
            syncTimer_ = SyncTimerId;
    }
    hideErrorPanel();
    // The reconciler may hold an error from its start, so the strip is brought up from its state
    // and does not wait for a message.
    showError(reconciler_->currentError());
    showPlaylistsView();
}

MVMusicWindowController::~MVMusicWindowController() {
    // Waits for the managers' calls under way, so that none reaches the
    // child views from here on.
    reconciler_->stop();
    if (syncTimer_)
        messages_.killTimer(syncTimer_);
    syncTimer_ = 0;
    // Both views hold this window as their delegate. Clearing it keeps them from calling into a
    // window that is being torn down.
    notificationPanel_.delegate = nullptr;
    if (playlistsView_)
        playlistsView_->delegate = nullptr;
}

bool MVMusicWindowController::post(unsigned code, uintptr_t wParam, intptr_t lParam) {
    return messages_.postMessage(code, wParam, lParam);
}

// The playlists view takes the new info directly, while the tracks view is left to onMessage. The
// info is set before the post, because the handler looks the playlist up in it.
void MVMusicWindowController::handOver(const std::shared_ptr<const MVAllPlaylistsInfo>& info) {
    if (playlistsView_)
        playlistsView_->setInfo(managers_->shownPlaylists(info));
    post(TracksItemMessage);
}

void MVMusicWindowController::reportLoads(const std::shared_ptr<const MVAllPlaylistsInfo>&) {
    post(ReportLoadsMessage);
}

// Only the call that turns the flag from false to true posts, so repeated loads do not queue the
// same change again.
void MVMusicWindowController::markLoaded() {
    if (playlistsView_ && !playlistsView_->loadedFlag.exchange(true))
        playlistsView_->post(MVPlaylistsViewController::LoadChanged);
}

// Carries out what was posted to the window. The meaning of wParam depends on the code: an error
// code for ShowErrorMessage, active or not for ApplicationActivatedMessage.
void MVMusicWindowController::onMessage(unsigned code, uintptr_t wParam) {
    switch (code) {
    case MVMusicWindowReconciler::StatusTextMessage:
        updateStatusText();
        break;
    case MVMusicWindowReconciler::StorageSegmentsMessage:
        rebuildStorageSegments();
        break;
    case MVMusicWindowReconciler::ShowErrorMessage:
        showError(static_cast<MVMusicErrorCode>(wParam));
        break;
    case MVMusicWindowReconciler::NotificationMessage:
        showNotificationPanel();
        break;
    case MVMusicWindowReconciler::SyncStartedMessage:
        // A new sync makes the notice about the last one out of date, so the panel goes before the
        // timer starts.
        hideNotificationPanel();
        if (!syncTimer_ && messages_.setTimer(SyncTimerId, SyncTimerIntervalMs))
            syncTimer_ = SyncTimerId;
        break;
    case MVMusicWindowReconciler::SyncFinishedMessage:
        if (syncTimer_)
            messages_.killTimer(syncTimer_);
        syncTimer_ = 0;
        break;
    case MVMusicWindowReconciler::DroppedConnectionMessage:
        analytics_.trackDroppedConnection(userId());
        break;
    case ApplicationActivatedMessage:
        OnActivateApp(wParam != 0);
        break;
    case CloseMessage:
        reconciler_->stop();
        break;
    case TracksItemMessage:
        // The item on show belongs to the older info. Its playlist's identity finds the matching
        // item in the new one, and an item without a playlist clears the view. With no item set,
        // as after going back to the playlists, there is nothing to do.
        if (tracksView_ && tracksView_->playlistItem() && playlistsView_ && playlistsView_->info()) {
            const std::shared_ptr<MVUniversalPlaylist> shown = tracksView_->playlistItem()->playlist();
            tracksView_->setPlaylistItem(
                shown ? playlistsView_->info()->itemForIdentity(shown->identity()) : nullptr);
        }
        break;
    case ReportLoadsMessage:
        if (playlistsView_ && playlistsView_->info())
            analytics_.trackPlaylistLoads(*playlistsView_->info(), userId());
        // Errors are reported for the playlist whose tracks are on show, and only while that view
        // is up.
        if (isTracksViewShown() && tracksView_->playlistItem())
            analytics_.trackErrors(tracksView_->playlistItem()->playlist(), userId());
        break;
    default:
        break;
    }
}

// One tick of a running sync. The timer ends itself once the sync manager is gone or no longer
// syncing, so it stops even without a SyncFinishedMessage.
void MVMusicWindowController::onSyncTimer() {
    const std::shared_ptr<MVPlaylistsSyncManager> sync = reconciler_->syncManager();
    if (!sync || !sync->isSyncing()) {
        messages_.killTimer(syncTimer_);
        syncTimer_ = 0;
        return;
    }
    rebuildStorageSegments();
    updateStatusText();
    // A load that takes longer than one interval is left to finish, so ticks do not pile up loads.
    if (!reconciler_->isLoading())
        reconciler_->load();
}

std::string MVMusicWindowController::userId() {
    return screens_ ? screens_->userId() : std::string();
}

// The window counts as in front when the active window is itself, its parent or the top-level
// window it sits in. Without an active window the answer is no.
bool MVMusicWindowController::isForeground() {
    QWidget* foreground = foregroundWindow ? foregroundWindow() : nullptr;
    return foreground && (foreground == this || foreground == parentWidget() || foreground == window());
}

// Uses isHidden and not isVisible, so the answer holds even before the top-level window is on
// screen. The parent is tested too, because showPlaylistsView detaches the tracks view when it
// leaves.
bool MVMusicWindowController::isTracksViewShown() const {
    return tracksView_ && !tracksView_->isHidden() && tracksView_->parentWidget() != nullptr;
}

// Places everything from one computed layout. The labels are measured first, since their text
// sizes go into it; a changed title therefore needs another pass.
void MVMusicWindowController::relayout() {
    MVMusicWindowLayout::Input input;
    input.width = width();
    input.height = height();
    input.scale = platform::ui::getScreenScale();
    input.title = MVViewUtils::fitToText(&title_).size();
    input.status = MVViewUtils::fitToText(&statusLabel_).size();
    input.back = backButton_.sizeHint();
    input.errorPanelVisible = !errorPanel_.isHidden();
    const MVMusicWindowLayout layout = MVMusicWindowLayout::compute(input);
    title_.setGeometry(layout.title);
    backButton_.setGeometry(layout.back);
    settingsButton_.setGeometry(layout.headerButton);
    // Settings and delete share one place in the header. updateHeader shows at most one of them.
    deleteButton_.setGeometry(layout.headerButton);
    storageBar_.setGeometry(layout.storageBar);
    statusLabel_.setGeometry(layout.status);
    gradient_.setGeometry(layout.gradient);
    errorPanel_.setGeometry(layout.errorPanel);
    placeListViews(layout.lists);
    notificationPanel_.setGeometry(layout.notification);
    overlay_.setGeometry(layout.overlay);
}

void MVMusicWindowController::placeListViews(const QRect& lists) {
    if (playlistsView_)
        playlistsView_->setGeometry(lists);
    if (tracksView_)
        tracksView_->setGeometry(lists);
}

// Fills in just the window's size, because the notification rectangle is the one part of the
// layout used here.
void MVMusicWindowController::placeNotificationPanel() {
    MVMusicWindowLayout::Input input;
    input.width = width();
    input.height = height();
    notificationPanel_.setGeometry(MVMusicWindowLayout::compute(input).notification);
}

// The overlay takes the geometry of the playlists view, so that view has to be in place before
// this is called.
void MVMusicWindowController::relayoutOverlays() {
    if (playlistsView_)
        playlistsView_->table().placeHint();
    placeNotificationPanel();
    if (playlistsView_)
        overlay_.setGeometry(playlistsView_->geometry());
}

void MVMusicWindowController::resizeEvent(QResizeEvent* event) {
    MVViewControllerWithNavigation::resizeEvent(event);
    relayout();
}

// Focus given to the window is passed on to the list in view. That is why other methods can call
// setFocus on the window without asking which list is shown.
void MVMusicWindowController::focusInEvent(QFocusEvent* event) {
    MVViewControllerWithNavigation::focusInEvent(event);
    focusListView();
}

void MVMusicWindowController::focusListView() {
    if (isTracksViewShown())
        tracksView_->setFocus();
    else if (playlistsView_)
        playlistsView_->setFocus();
}

// Reads which view is up, so it has to run after the views were switched. It ends in relayout
// because the two titles differ in width.
void MVMusicWindowController::updateHeader() {
    if (isTracksViewShown()) {
        title_.setText(text(PlaylistDetailsTitle));
        settingsButton_.hide();
        // Without an item the button stays hidden. With one, the playlist must be both editable
        // and not yet anywhere but on the computer.
        bool deletable = false;
        // The user's own playlist, while it is only on the computer.
        if (const std::shared_ptr<MVShownPlaylistItem> item = tracksView_->playlistItem())
            deletable = MVTracksRules::isEditable(item->playlist()) && MVTracksRules::isOnlyOnComputer(item->syncStatus());
        deleteButton_.setVisible(deletable);
    } else {
        title_.setText(text(MusicTitle));
        settingsButton_.show();
        deleteButton_.hide();
    }
    MVViewUtils::fitToText(&title_);
    title_.update();
    relayout();
}

// Puts the playlists in front and detaches the tracks view. Calling it again while they are shown
// is harmless to the parent and the hint, as both are changed only when they differ.
void MVMusicWindowController::showPlaylistsView() {
    if (!playlistsView_)
        return;
    if (playlistsView_->parentWidget() != this) {
        playlistsView_->setParent(this);
        // A new child lies on top: the overlays stay over the lists.
        playlistsView_->stackUnder(&overlay_);
    }
    if (!playlistsView_->hintFlag.exchange(true))
        playlistsView_->post(MVPlaylistsViewController::HintChanged);
    // The playlists take the focus before the tracks view is hidden, since Qt moves the focus
    // elsewhere when the widget holding it disappears.
    playlistsView_->show();
    playlistsView_->setFocus();
    if (isTracksViewShown()) {
        tracksView_->hide();
        tracksView_->setParent(nullptr);
    }
    // With the item dropped, a TracksItemMessage still in the queue finds nothing to update.
    if (tracksView_)
        tracksView_->setPlaylistItem(nullptr);
    updateHeader();
}

// Shows one playlist's tracks in place of the list. A null item, as from a lookup that found
// nothing, leaves the present view as it is.
void MVMusicWindowController::showTracksView(const std::shared_ptr<MVShownPlaylistItem>& item) {
    if (!item || !tracksView_)
        return;
    tracksView_->setPlaylistItem(item);
    if (tracksView_->parentWidget() != this) {
        tracksView_->setParent(this);
        tracksView_->stackUnder(&overlay_);
    }
    // The geometry is copied from the playlists view, which already leaves room for the error
    // strip if that is showing.
    if (playlistsView_)
        tracksView_->setGeometry(playlistsView_->geometry());
    tracksView_->show();
    tracksView_->setFocus();
    if (playlistsView_) {
        if (playlistsView_->hintFlag.exchange(false))
            playlistsView_->post(MVPlaylistsViewController::HintChanged);
        playlistsView_->hide();
    }
    updateHeader();
    // While the reconciler is refreshing or loading, the errors are not sent from here; the
    // ReportLoadsMessage branch does it for the tracks view on show.
    if (!reconciler_->isRefreshing() && !reconciler_->isLoading())
        analytics_.trackErrors(item->playlist(), userId());
}

// The identity is looked up in the info the view shows now, so a selection made in an older list
// either finds its present item or does nothing.
void MVMusicWindowController::playlistSelected(MVPlaylistsViewController* view, const std::string& identity) {
    if (view != playlistsView_.get() || !reconciler_->info())
        return;
    const std::shared_ptr<MVShownPlaylists> shown = playlistsView_->info();
    if (shown)
        showTracksView(shown->itemForIdentity(identity));
}

// Brings strip and overlay in line with an error code. It can be called again with the same code,
// as happens after the settings dialog and on activation.
void MVMusicWindowController::showError(MVMusicErrorCode code) {
    if (code == MVMusicErrorNone) {
        overlay_.hide();
        hideErrorPanel();
        return;
    }
    // An error outranks the notice of a finished transfer. This also clears panelWanted_, so the
    // notice does not come back on the next activation.
    hideNotificationPanel();
    const std::string device = reconciler_->deviceName();
    switch (code) {
    case MVMusicErrorStorageFull:
        // With the storage full the list stays usable, so the overlay goes and only the strip is
        // shown.
        overlay_.hide();
        errorPanel_.setMessage(text(StorageFull));
        errorPanel_.hideActivity();
        break;
    case MVMusicErrorWatchDisconnected:
    case MVMusicErrorTransferInterrupted:
        errorPanel_.setMessage(QString::fromStdString(MVWindowText::format(
            MVMusicStrings::loadString(code == MVMusicErrorTransferInterrupted ? TransferInterrupted : CouldNotSync),
            device)));
        // While the watch is looked for the list waits under the overlay.
        // Once the retries gave up nothing looks for it: the strip still
        // says it is away, and the list stays at hand for a refresh, whose
        // attempt starts the looking again.
        if (reconciler_->autoConnection().isStarted()) {
            // The overlay is raised only while the window is in front. In the background it stays
            // away until OnActivateApp calls showError again.
            if (isForeground()) {
                overlay_.raise();
                overlay_.show();
            }
            errorPanel_.showActivity();
        } else {
            overlay_.hide();
            errorPanel_.showHelpOnly();
        }
        break;
    default:
        break;
    }
    showErrorPanel();
}

// A strip already up is just repainted. Showing it for the first time also moves the lists and the
// overlay, whose places come from a layout computed with the strip counted in.
void MVMusicWindowController::showErrorPanel() {
    if (!errorPanel_.isHidden()) {
        errorPanel_.update();
        return;
    }
    MVMusicWindowLayout::Input input;
    input.width = width();
    input.height = height();
    input.errorPanelVisible = true;
    const MVMusicWindowLayout layout = MVMusicWindowLayout::compute(input);
    errorPanel_.setGeometry(layout.errorPanel);
    errorPanel_.show();
    errorPanel_.raise();
    placeListViews(layout.lists);
    overlay_.setGeometry(layout.overlay);
}

void MVMusicWindowController::hideErrorPanel() {
    // The overlay goes even when the strip is already hidden, so this comes before the early
    // return.
    overlay_.hide();
    if (errorPanel_.isHidden())
        return;
    errorPanel_.hide();
    MVMusicWindowLayout::Input input;
    input.width = width();
    input.height = height();
    // errorPanelVisible is left at its default here, so the lists get the space they have without
    // the strip.
    placeListViews(MVMusicWindowLayout::compute(input).lists);
    focusListView();
}

void MVMusicWindowController::showNotificationPanel() {
    // Set before the foreground test, so that a sync finishing in the background leaves a note for
    // OnActivateApp to show the panel later.
    panelWanted_ = true;
    QWidget* foreground = foregroundWindow ? foregroundWindow() : nullptr;
    logInfoFormat("[MVMusicWindowController] showNotificationPanel: foreground window (0x%X)", handle(foreground));
    if (!isForeground()) {
        logWarningFormat("[MVMusicWindowController] showNotificationPanel: foreground window is not equal to "
                         "this(0x%X) or parent(0x%X)",
                         handle(this), handle(parentWidget()));
        return;
    }
    placeNotificationPanel();
    notificationPanel_.show();
    notificationPanel_.raise();
    setFocus();
    const std::shared_ptr<MVPlaylistsSyncManager> sync = reconciler_->syncManager();
    // Without a sync manager the duration is sent as 0.
    analytics_.trackTransferComplete(sync ? sync->lastSyncDuration() : 0, userId());
}

// Unlike the hiding in OnActivateApp, this drops panelWanted_ as well, so the panel stays away
// until the next notification.
void MVMusicWindowController::hideNotificationPanel() {
    logInfo("[MVMusicWindowController] hideNotificationPanel");
    notificationPanel_.hide();
    panelWanted_ = false;
    setFocus();
}

// A click closes the notification panel. The overlay over the lists is not closed this way; it
// follows the error state.
void MVMusicWindowController::overlayClicked(MVOverlayView* overlay) {
    if (overlay == &notificationPanel_)
        hideNotificationPanel();
}

void MVMusicWindowController::OnActivateApp(bool active) {
    logInfoFormat("[MVMusicWindowController] OnActivateApp (%d)", active ? 1 : 0);
    if (active) {
        // The panel comes up first and showError follows, so a current error takes the panel down
        // again.
        if (panelWanted_) {
            placeNotificationPanel();
            notificationPanel_.show();
            notificationPanel_.raise();
        }
        showError(reconciler_->currentError());
        setFocus();
    } else {
        // Both are hidden but panelWanted_ is kept, which lets the panel return with the
        // application.
        notificationPanel_.hide();
        overlay_.hide();
    }
}

void MVMusicWindowController::rebuildStorageSegments() {
    MVStorageSegments::Result result =
        MVStorageSegments::build(MVStorageSegments::inputs(reconciler_->info(), reconciler_->selection()));
    // Only the segments are moved out of the result; the capacity read after it is untouched.
    storageBar_.setSegments(std::move(result.segments));
    storageBar_.setTotal(result.capacity);
    storageBar_.update();
}

void MVMusicWindowController::updateStatusText() {
    statusLabel_.setText(QString::fromStdString(MVSyncStatusText::text(reconciler_->statusInputs())));
    MVViewUtils::fitToText(&statusLabel_);
    statusLabel_.update();
}

// Back has two steps: from the tracks it returns to the playlists, and from the playlists it
// leaves the window.
void MVMusicWindowController::backClicked() {
    setFocus();
    if (isTracksViewShown()) {
        showPlaylistsView();
        return;
    }
    // The stop is posted and not called in the click handler. The destructor stops the reconciler
    // too, so leaving does not depend on this message arriving.
    post(CloseMessage);
    navigateBack();
}

void MVMusicWindowController::settingsClicked() {
    // bottomRight is the last pixel inside: for a button of 24 x 24 it is (23, 23), and the added
    // point makes it the outer corner (24, 24).
    const QPoint corner = settingsButton_.mapToGlobal(settingsButton_.rect().bottomRight() + QPoint(1, 1));
    std::unique_ptr<MVMusicPopoverSettings> menu = MVMusicPopoverSettings::create(screens_);
    const int chosen = showPopover(*menu, this, corner);
    if (chosen == MVMusicPopoverSettings::AdvancedSettings) {
        // The overlay makes way for the dialog. showError afterwards rebuilds it from the error of
        // that moment, which may have changed while the dialog was open.
        overlay_.hide();
        if (screens_) {
            MVMusicSettingsController dialog(screens_, this);
            runModal(dialog);
        }
        showError(reconciler_->currentError());
        if (playlistsView_)
            playlistsView_->setFocus();
    } else if (chosen == MVMusicPopoverSettings::LogOut) {
        if (screens_)
            screens_->logout(true);
    } else if (playlistsView_) {
        playlistsView_->setFocus();
    }
}

// Works on the playlist whose tracks are on show and needs a Yes first; any other answer leaves
// the tracks view as it is.
void MVMusicWindowController::deleteClicked() {
    if (!isTracksViewShown() || !tracksView_->playlistItem())
        return;
    if (!confirmDelete(text(DeleteQuestion), text(DeleteCaption)))
        return;
    const std::shared_ptr<MVUniversalPlaylist> playlist = tracksView_->playlistItem()->playlist();
    const std::shared_ptr<MVInternalPlaylistsManager> internal =
        screens_ ? screens_->localPlaylistsManager().internalPlaylistsManager() : nullptr;
    if (playlist && internal)
        internal->deletePlaylist(playlist->identity());
    // Leaves the tracks view, whose playlist item is dropped on the way, so the window does not go
    // on showing a deleted playlist.
    showPlaylistsView();
}
