#pragma once

#include "music/ui/base/MVViewController.h"
#include "music/ui/kit/MVButton.h"
#include "music/ui/kit/MVColoredView.h"
#include "music/ui/kit/MVLabelView.h"
#include "music/ui/kit/MVProgressIndicator.h"
#include "music/ui/playlists/MVNoPlaylistsViewController.h"
#include "music/ui/playlists/MVPlaylistsTable.h"
#include "music/ui/playlists/MVPlaylistsViewManagers.h"
#include "platform/ui/MessageWindow.h"
#include "toolkit/Clock.h"

#include <QtWidgets/QPushButton>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class MVPlaylistAnalytics;
class MVPlaylistsViewController;

class MVPlaylistsViewControllerDelegate {
public:
    virtual ~MVPlaylistsViewControllerDelegate() = default;
    virtual void playlistSelected(MVPlaylistsViewController* view, const std::string& identity) = 0;
};

// The playlists page of the music window: the "PLAYLISTS" title with the
// refresh button and its spinner, the button that makes a new playlist and
// the playlists table, or, when the last load found no playlist at all, the
// panel that offers to add a music folder. Snapshots and the managers'
// news may come from any thread; they only store and post, and the page
// does its window work on the UI thread.
class MVPlaylistsViewController : public MVViewController,
                                  public MVPlaylistsViewManagers::Listener,
                                  public MVNoPlaylistsViewControllerDelegate {
public:
    enum Message : unsigned {
        InfoChanged = 0x8000 + 50,
        RefreshChanged = 0x8000 + 51,
        LoadChanged = 0x8000 + 52,
        PlaylistChanged = 0x8000 + 53,
        HintChanged = 0x8000 + 54,
        ErrorChanged = 0x8000 + 55,
    };

    // Its spinners and hint are timed on the clock.
    MVPlaylistsViewController(const MV::Clock& clock, MVPlaylistsViewManagers& managers,
                              MVArtworksProvider* artworksProvider, MVMusicSettings& musicSettings,
                              MVPlaylistAnalytics& analytics, QWidget* parent = nullptr);
    ~MVPlaylistsViewController() override;

    // Stores a snapshot other than the one held and posts its showing.
    void setInfo(const std::shared_ptr<MVShownPlaylists>& info);
    std::shared_ptr<MVShownPlaylists> info() const;
    std::shared_ptr<MVUniversalPlaylist> playlistAt(int row) const;
    // -1 when the snapshot has no playlist of the identity; else its row,
    // or the number of rows when it is not listed.
    int indexOfPlaylist(const std::string& identity) const;

    // The managers' news, from any thread; the page listens from its
    // construction to its destruction.
    void refreshStarted() override;
    void refreshFinished() override;
    void selectionChanged(const std::string& identity, MVPlaylistSelectionSource source) override;
    void currentErrorChanged() override;
    // Set by the music window, which posts HintChanged or LoadChanged after.
    std::atomic<bool> hintFlag{false};
    std::atomic<bool> loadedFlag{false};
    bool post(Message message, uintptr_t wParam = 0);

    void addFolderRequested(MVNoPlaylistsViewController* view) override;
    void refreshClicked();
    void createClicked();

    // Not owned; may be null.
    MVPlaylistsViewControllerDelegate* delegate = nullptr;

    MVPlaylistsTable& table() { return table_; }
    MVLabelView& title() { return title_; }
    MVButton& refreshButton() { return refreshButton_; }
    MVProgressIndicator& spinner() { return spinner_; }
    QPushButton& createButton() { return createButton_; }
    MVColoredView& topSeparator() { return topSeparator_; }
    MVColoredView& lowerSeparator() { return lowerSeparator_; }
    MVNoPlaylistsViewController& noPlaylistsView() { return noPlaylistsView_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void handle(unsigned message, uintptr_t wParam);
    void updateRefreshState();
    void updateEmptyState();
    void showInfo();

    MVPlaylistsViewManagers& managers_;
    MVPlaylistAnalytics& analytics_;
    mutable std::mutex infoMutex_;
    std::shared_ptr<MVShownPlaylists> info_;

    MVColoredView topSeparator_;
    MVColoredView lowerSeparator_;
    MVPlaylistsTable table_;
    MVLabelView title_;
    MVButton refreshButton_;
    MVProgressIndicator spinner_;
    QPushButton createButton_;
    MVNoPlaylistsViewController noPlaylistsView_;
    platform::ui::MessageWindow messages_;
};
