#pragma once

#include "music/ui/kit/MVTooltipCtrl.h"
#include "music/ui/kit/MVTracksTableHeader.h"
#include "toolkit/Clock.h"

#include <QtWidgets/QTableView>

// The list of a playlist's tracks: rows cannot be selected, the ground is
// white, and its balloon tooltip shows over the rows' tools. While a balloon
// of a tool other than id 0 shows, mouse button presses go nowhere.
class MVTracksTableView : public QTableView {
public:
    // Its tooltip is timed on the clock.
    explicit MVTracksTableView(const MV::Clock& clock, QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

    MVTracksTableHeader& header() { return header_; }
    // The owner adds its tools with the view's viewport as their window.
    MVTooltipCtrl& tooltip() { return tooltip_; }

    // Whether a button press is swallowed while the tooltip shows the tool of
    // that id (none: no tool shown).
    static bool swallowsPress(const MVTooltipCtrl::Tool* currentTool);

protected:
    bool viewportEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    MVTracksTableHeader header_;
    MVTooltipCtrl tooltip_;
};
