#pragma once

#include "music/ui/kit/MVProgressIndicator.h"
#include "music/ui/kit/MVTooltipCtrl.h"
#include "platform/ui/MessageWindow.h"
#include "toolkit/Clock.h"

#include <QtWidgets/QAbstractScrollArea>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class MVArtworksProvider;
class MVInternalPlaylistsManager;
class MVMusicSettings;
class MVShownPlaylistItem;
class MVShownPlaylists;
class MVUniversalPlaylist;

// The list of playlists on the playlists page: one tall row per playlist of
// the current snapshot with its album art, name, song count and note, and a
// round check button whose image shows the playlist's sync status. A click
// on the button runs the playlist's toggle action; a click elsewhere selects
// the row. The row the sync works on carries a spinner, and a one-time hint
// balloon points at the first check button until the user dismisses it.
class MVPlaylistsTable : public QAbstractScrollArea, public MVTooltipCtrlDelegate {
public:
    // Posted by the artwork loads when a record with images is in.
    static constexpr unsigned ArtworkMessage = 0x8000 + 120;
    static constexpr unsigned HintTool = 1;

    // Its spinners and hint are timed on the clock.
    MVPlaylistsTable(const MV::Clock& clock, MVArtworksProvider* artworksProvider,
                     std::shared_ptr<MVInternalPlaylistsManager> internalPlaylistsManager,
                     MVMusicSettings& musicSettings, QWidget* parent = nullptr);
    ~MVPlaylistsTable() override;

    void setInfo(const std::shared_ptr<MVShownPlaylists>& info);
    // The snapshot the rows show.
    const std::shared_ptr<MVShownPlaylists>& info() const { return info_; }
    // Repaints the playlist's check button when it is among the rows.
    void refreshPlaylist(const std::shared_ptr<MVUniversalPlaylist>& playlist);
    void placeHint();
    void dismissHint();
    void tooltipCloseClicked(MVTooltipCtrl* tooltip) override;
    // The watch's name in the hint ("watch" when none is known).
    void setWatchName(const std::string& name);

    int count() const { return static_cast<int>(rows_.size()); }
    int topIndex() const;
    void setTopIndex(int index);
    int rowHeight() const;
    // The row's rectangle in the viewport; empty for no row.
    QRect itemRect(int row) const;
    // The row under the viewport point; -1 for none.
    int itemFromPoint(const QPoint& point) const;
    int currentSelection() const { return currentRow_; }

    // Told of a row the user selected by a click beside its button.
    std::function<void(int row)> selectionChanged;

    MVTooltipCtrl& hintTooltip() { return hint_; }
    QRect hintRect() const { return hintRect_; }
    QRect recordedCheckButton(const std::string& identity) const;
    // The spinner of the running sync's playlist, or null.
    MVProgressIndicator* syncIndicator() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    std::shared_ptr<MVShownPlaylistItem> itemFor(const std::shared_ptr<MVUniversalPlaylist>& playlist) const;
    void setRows(const std::vector<std::shared_ptr<MVUniversalPlaylist>>& rows);
    void requestArtwork(const std::shared_ptr<MVUniversalPlaylist>& playlist);
    void drawRow(QPainter& painter, int row);
    void placeIndicator(const std::string& identity, const QRect& button, int status);
    void updateSyncIndicator();
    void updateHintVisibility();
    void updateScrollRange();
    bool isBusy(const std::string& identity) const;

    const MV::Clock& clock_;
    MVArtworksProvider* const artworksProvider_;
    const std::shared_ptr<MVInternalPlaylistsManager> internalPlaylistsManager_;
    MVMusicSettings& musicSettings_;
    std::vector<std::shared_ptr<MVUniversalPlaylist>> rows_;
    std::shared_ptr<MVShownPlaylists> info_;
    std::map<std::string, QRect> checkButtonRects_;
    std::map<std::string, std::unique_ptr<MVProgressIndicator>> syncIndicators_;
    MVTooltipCtrl hint_;
    QRect hintRect_;
    bool focused_ = true;
    int currentRow_ = -1;
    // Shared with the artwork loads, which may finish after the table is gone.
    std::shared_ptr<platform::ui::MessageWindow> messages_;
};
