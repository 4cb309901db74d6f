#pragma once

#include "music/context/texts/MVMusicDiskSpaceIndicatorSegment.h"
#include "music/ui/kit/MVStorageBarLayout.h"
#include "music/ui/kit/MVTooltipCtrl.h"
#include "toolkit/Clock.h"

#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

// The pill-shaped bar that shows how the watch's storage is divided: the
// owner hands in coloured segments of bytes and the total capacity; resting
// the mouse on a segment shows its title and detail in a balloon below it.
class MVMusicStorageBar : public QWidget {
public:
    // Its tooltip is timed on the clock.
    explicit MVMusicStorageBar(const MV::Clock& clock, QWidget* parent = nullptr);

    // The bar owns the segments from then on.
    void setSegments(std::vector<std::unique_ptr<MVMusicDiskSpaceIndicatorSegment>> segments);
    // An equal total changes nothing.
    void setTotal(double bytes);

    double total() const { return total_; }
    bool isLayoutDirty() const { return layoutDirty_; }
    const std::vector<MVStorageBarLayout::Entry>& entries() const { return entries_; }
    // The entry under the mouse; -1 for none.
    int hoveredEntry() const { return hovered_; }
    MVTooltipCtrl& tooltip() { return tooltip_; }

    // The pill's diameter for a bar of the given height: the height rounded
    // down to an even number.
    static int pillDiameter(int height);

    static uint32_t backgroundColor();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutSegments();
    void markDirty();
    void hover(int entry);
    int entryUnderCursor() const;

    bool layoutDirty_ = true;
    std::vector<std::unique_ptr<MVMusicDiskSpaceIndicatorSegment>> segments_;
    double total_ = 0;
    std::vector<MVStorageBarLayout::Entry> entries_;
    int hovered_ = -1;
    MVTooltipCtrl tooltip_;
};
