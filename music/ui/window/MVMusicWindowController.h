#pragma once

#include "music/ui/base/MVMusicTextButton.h"
#include "music/ui/base/MVPlaylistAnalytics.h"
#include "music/ui/base/MVViewControllerWithNavigation.h"
#include "music/ui/kit/MVButton.h"
#include "music/ui/kit/MVErrorPanel.h"
#include "music/ui/kit/MVGradientView.h"
#include "music/ui/kit/MVLabelView.h"
#include "music/ui/kit/MVMusicStorageBar.h"
#include "music/ui/kit/MVTransferCompleteView.h"
#include "music/ui/playlists/MVPlaylistsViewController.h"
#include "music/ui/window/MVMusicWindowManagers.h"
#include "platform/ui/MessageWindow.h"

#include <functional>
#include <memory>

class MVMusicPopoverSettings;
class MVMusicScreenContext;
class MVMusicTracksController;
class MVShownPlaylistItem;
class QDialog;

// The main screen of the music feature: a header with the back button, the
// title and the settings (or, over one of the user's own playlists, the
// delete) button; the watch's storage bar with one line of status under it;
// and below them the playlists page or the tracks of one playlist. An error
// strip pushes the lists down while the watch is away or full, a dimmed
// overlay covers them while the watch is away, and a "Transfer Complete"
// panel shows at the bottom after a successful sync once the program is in
// the foreground. Widgets are touched on the UI thread only; the managers'
// news arrives through the window's reconciler as posted messages.
class MVMusicWindowController : public MVViewControllerWithNavigation,
                               public MVMusicWindowReconciler::Window,
                               public MVPlaylistsViewControllerDelegate,
                               public MVOverlayViewDelegate {
public:
    // The flow's notice that its host moved (WM_APP+108) comes as a call of
    // relayoutOverlays.
    static constexpr unsigned ApplicationActivatedMessage = 0x806D;
    static constexpr unsigned CloseMessage = 0x0010;
    static constexpr uintptr_t SyncTimerId = 1;
    static constexpr unsigned SyncTimerIntervalMs = 1000;
    static constexpr unsigned DeleteButtonId = 2345;

    // The controls are timed on the screens' clock.
    MVMusicWindowController(std::unique_ptr<MVMusicWindowManagers> managers, MVMusicScreenContext* screens,
                            QWidget* parent = nullptr);
    ~MVMusicWindowController() override;

    void showPlaylistsView();
    void showTracksView(const std::shared_ptr<MVShownPlaylistItem>& item);
    bool isTracksViewShown() const;
    void updateHeader();
    void showError(MVMusicErrorCode code);
    void showErrorPanel();
    void hideErrorPanel();
    void showNotificationPanel();
    void hideNotificationPanel();
    void relayout();
    void rebuildStorageSegments();
    void updateStatusText();
    void OnActivateApp(bool active);

    // The header's commands.
    void backClicked();
    void settingsClicked();
    void deleteClicked();

    void relayoutOverlays() override;

    bool post(unsigned code, uintptr_t wParam = 0, intptr_t lParam = 0) override;
    void handOver(const std::shared_ptr<const MVAllPlaylistsInfo>& info) override;
    void reportLoads(const std::shared_ptr<const MVAllPlaylistsInfo>& info) override;
    void markLoaded() override;
    void playlistSelected(MVPlaylistsViewController* view, const std::string& identity) override;
    void overlayClicked(MVOverlayView* overlay) override;

    // The window in the foreground; the application's active window unless
    // replaced.
    std::function<QWidget*()> foregroundWindow;
    // How the settings menu is shown, a modal dialog run and the delete
    // question asked (true for Yes); replaceable so that nothing blocks in
    // tests.
    std::function<int(MVMusicPopoverSettings& menu, QWidget* owner, const QPoint& screenPoint)> showPopover;
    std::function<int(QDialog& dialog)> runModal;
    std::function<bool(const QString& text, const QString& caption)> confirmDelete;

    MVMusicWindowReconciler& reconciler() { return *reconciler_; }
    platform::ui::MessageWindow& messages() { return messages_; }
    bool isSyncTimerRunning() const { return syncTimer_ != 0; }
    bool isPanelWanted() const { return panelWanted_; }

    MVMusicTextButton& backButton() { return backButton_; }
    MVLabelView& title() { return title_; }
    MVButton& settingsButton() { return settingsButton_; }
    MVButton& deleteButton() { return deleteButton_; }
    MVMusicStorageBar& storageBar() { return storageBar_; }
    MVLabelView& statusLabel() { return statusLabel_; }
    MVGradientView& gradient() { return gradient_; }
    MVErrorPanel& errorPanel() { return errorPanel_; }
    MVColoredView& overlay() { return overlay_; }
    MVTransferCompleteView& notificationPanel() { return notificationPanel_; }
    MVPlaylistsViewController* playlistsView() const { return playlistsView_.get(); }
    MVMusicTracksController* tracksView() const { return tracksView_.get(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void onMessage(unsigned code, uintptr_t wParam);
    void onSyncTimer();
    bool isForeground();
    void placeNotificationPanel();
    void placeListViews(const QRect& lists);
    void focusListView();
    std::string userId();

    const std::unique_ptr<MVMusicWindowManagers> managers_;
    MVMusicScreenContext* const screens_;
    bool panelWanted_ = false;
    uintptr_t syncTimer_ = 0;
    MVPlaylistAnalytics analytics_;

    MVGradientView gradient_;
    MVMusicTextButton backButton_;
    MVLabelView title_;
    MVButton settingsButton_;
    MVButton deleteButton_;
    MVMusicStorageBar storageBar_;
    MVLabelView statusLabel_;
    MVErrorPanel errorPanel_;
    MVColoredView overlay_;
    MVTransferCompleteView notificationPanel_;
    std::unique_ptr<MVPlaylistsViewController> playlistsView_;
    std::unique_ptr<MVMusicTracksController> tracksView_;
    platform::ui::MessageWindow messages_;
    // Last, so that it goes first: its managers, loader and timers call the
    // window until it has stopped.
    std::unique_ptr<MVMusicWindowReconciler> reconciler_;
};
