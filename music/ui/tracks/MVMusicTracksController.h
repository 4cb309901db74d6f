#pragma once

#include "music/library/MVInternalPlaylistsManager.h"
#include "music/ui/base/MVViewController.h"
#include "music/ui/kit/MVDropTarget.h"
#include "music/ui/kit/MVProgressIndicator.h"
#include "music/ui/kit/MVTracksTableView.h"
#include "music/ui/tracks/MVPlaylistStatusInfo.h"
#include "music/ui/tracks/MVTracksCellPainter.h"
#include "music/ui/tracks/MVTracksRules.h"
#include "music/ui/tracks/MVTracksScreenManagers.h"
#include "music/ui/tracks/MVTracksTableModel.h"
#include "platform/ui/MessageWindow.h"
#include "toolkit/Clock.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class MVFileOpenDialog;
class MVPlaylistAnalytics;
class MVShownPlaylistItem;

// The tracks of one playlist inside the music window: the playlist's status
// line, for the user's own playlists a button to add music files, and the
// list of tracks with their status icons, the transfer spinner and their
// problems as tooltips. The user's own playlists are edited here: files
// added by the dialog or dropped from outside, a track deleted by its icon
// or moved by dragging. Every edit goes to the internal playlists manager;
// the tracks change when the owner hands the reloaded item.
class MVMusicTracksController : public MVViewController,
                                public MVTracksScreenManagers::Listener,
                                public MVDropTargetDelegate,
                                public MVInternalPlaylistsManagerListener {
public:
    // Posted to reload the shown playlist.
    static constexpr unsigned ReloadMessage = 0x8000 + 111;

    // The shown playlist reloads when its choice or the current error
    // changes; the screen reports the cancelled upload of its playlist for
    // the signed-in user. The spinners and tooltips are timed on the clock.
    MVMusicTracksController(const MV::Clock& clock, MVTracksScreenManagers& managers, MVPlaylistAnalytics& analytics,
                            QWidget* parent = nullptr);
    ~MVMusicTracksController() override;

    void setPlaylistItem(const std::shared_ptr<MVShownPlaylistItem>& item);
    std::shared_ptr<MVShownPlaylistItem> playlistItem() const { return playlistItem_; }

    bool isEditable() const;
    bool canEdit() const;
    // The track search or load of the shown playlist: 0 idle, 1 searching,
    // 2 loading.
    int playlistActivity() const { return activity_; }

    void reloadTracks();
    void layoutColumns();
    void updateTrackIndicators();
    void rebuildTooltips();
    // Asks for files and adds the chosen ones (folders left out).
    void addFiles();
    // The row whose arrows and delete icon show: the row under the mouse,
    // else the list's current row while it has the focus; -1 for none.
    int iconRow() const;

    // Tests put a scripted dialog here.
    std::unique_ptr<MVFileOpenDialog> fileDialog;

    MVPlaylistStatusInfo& statusLine() { return statusLine_; }
    QPushButton& addButton() { return addButton_; }
    MVTracksTableView& list() { return list_; }
    const MVTracksTableModel& model() const { return model_; }
    // The spinner of the track being transferred, or null.
    MVProgressIndicator* trackIndicator(const std::string& key) const;
    // The spinner over the screen while the playlist's tracks are searched.
    MVProgressIndicator* busyIndicator() const { return busyIndicator_.get(); }

    int dragEnter(MVDropTarget* target, const std::vector<std::string>& files, int keyState,
                  const QPoint& point) override;
    int dragOver(MVDropTarget* target, const std::vector<std::string>& files, int keyState,
                 const QPoint& point) override;
    bool drop(MVDropTarget* target, const std::vector<std::string>& files, int dropEffect,
              const QPoint& point) override;
    void dragLeave(MVDropTarget* target) override;

    // The managers' news, from any thread, while a playlist is shown.
    void selectionChanged(const std::string& identity) override;
    void currentErrorChanged() override;
    void operationFinished(const Music::SyncServiceOperation& operation) override;
    void playlistChanged(MVInternalPlaylistsManager* manager, std::string playlistId) override;
    void playlistTracksChanged(MVInternalPlaylistsManager* manager, std::string playlistId) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    std::shared_ptr<MVUniversalPlaylist> playlist() const;
    MVPlaylistSyncStatusCode syncStatus() const;
    bool isShown(const std::string& playlistId) const;
    void activityChanged(const std::string& playlistId, int activity);
    void joinListeners();
    void leaveListeners();
    void layoutChildren();
    void applyActivity();
    void clicked(const QModelIndex& index);
    bool handleViewportMouse(QEvent* event);
    void finishDrag();
    void placeTrackSpinner(const QRect& cell);

    const MV::Clock& clock_;
    MVTracksScreenManagers& managers_;
    // May be empty.
    const std::shared_ptr<MVInternalPlaylistsManager> internalPlaylistsManager_;
    MVPlaylistAnalytics& analytics_;
    std::shared_ptr<MVShownPlaylistItem> playlistItem_;
    mutable std::mutex shownMutex_;
    std::string shownIdentity_;
    std::atomic<int> activity_{0};

    MVPlaylistStatusInfo statusLine_;
    QPushButton addButton_;
    MVTracksTableModel model_;
    MVTracksCellPainter painter_;
    MVTracksTableView list_;
    std::map<std::string, std::unique_ptr<MVProgressIndicator>> trackIndicators_;
    std::unique_ptr<MVProgressIndicator> busyIndicator_;
    MVDropTarget dropTarget_;

    int hoveredRow_ = -1;
    // The row that showed the icons when the button went down.
    int pressIconRow_ = -1;
    int dragRow_ = -1;
    bool dragging_ = false;
    QPoint pressPoint_;
    QPoint dropPoint_;
    QLabel dragImage_;

    platform::ui::MessageWindow messages_;
};
