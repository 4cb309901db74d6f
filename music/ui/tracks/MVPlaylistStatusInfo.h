#pragma once

#include "music/ui/kit/MVEditCtrl.h"
#include "music/ui/kit/MVProgressIndicator.h"
#include "toolkit/Clock.h"

#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <memory>
#include <string>

class MVInternalPlaylistsManager;
class MVShownPlaylistItem;

// The header strip of the tracks screen: a pencil for renaming, the
// playlist's name in an edit box, a summary of songs and duration, a
// coloured note and the playlist's check button with its spinner. The user
// renames a playlist made in the program by clicking the pencil or the name,
// typing and leaving the box.
class MVPlaylistStatusInfo : public QWidget {
public:
    // Its spinner is timed on the clock.
    explicit MVPlaylistStatusInfo(const MV::Clock& clock, QWidget* parent = nullptr);
    ~MVPlaylistStatusInfo() override;

    // Stores the item (may be empty), repaints at once and places the name
    // box and the pencil for it.
    void setPlaylistItem(const std::shared_ptr<MVShownPlaylistItem>& item);
    std::shared_ptr<MVShownPlaylistItem> playlistItem() const { return playlistItem_; }

    // The playlist is one the user made in the program.
    bool isInternalPlaylist() const;
    // Internal, and neither on its way to nor on the watch (status below 2).
    bool canRename() const;
    void beginRename();
    void endRename();

    // The manager of the user's own playlists that renames them; set by the
    // owner. Nothing is drawn and nothing renamed while it is empty.
    std::shared_ptr<MVInternalPlaylistsManager> internalPlaylistsManager;

    QToolButton& renameButton() { return renameButton_; }
    MVEditCtrl& nameEdit() { return nameEdit_; }
    MVProgressIndicator& spinner() { return spinner_; }

    // The note beside the summary, and its COLORREF.
    struct Note {
        std::string text;
        uint32_t color = 0;
    };
    static Note noteOf(const MVShownPlaylistItem& item);

    static uint32_t backgroundColor();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Measured;
    Measured measure(const MVShownPlaylistItem& item) const;
    void placeSpinner(const QRect& button, int status);

    std::shared_ptr<MVShownPlaylistItem> playlistItem_;
    MVProgressIndicator spinner_;
    QToolButton renameButton_;
    MVEditCtrl nameEdit_;
};
