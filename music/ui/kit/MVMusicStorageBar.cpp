/*
 * Draws storage segments as a pill and tracks which one the mouse is on. New segments, a new total
 * or a resize just mark the layout dirty; the next paint computes the entries, brings the
 * tooltip's tools in line with them and looks up the hovered entry again. Mouse events go to the
 * tooltip first and are then tested against the entries of the last layout.
 */
#include "music/ui/kit/MVMusicStorageBar.h"

#include "music/context/texts/MVUIColors.h"
#include "music/ui/kit/MVGdiPath.h"
#include "music/ui/kit/MVTooltipGeometry.h"
#include "platform/ui/ScreenMetrics.h"
#include "uikit/MVFontHelper.h"

#include <QtGui/QCursor>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

MVMusicStorageBar::MVMusicStorageBar(const MV::Clock& clock, QWidget* parent)
    : QWidget(parent), tooltip_(clock, this) {
    // Without tracking, Qt sends moves only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    const double s = platform::ui::getScreenScale();
    MVFontHelper& fonts = MVFontHelper::instance();
    tooltip_.setFont(fonts.font(MVFontHelper::Semibold, false, 15 * s));
    tooltip_.setTipColors(0xFFFFFF, 0);
    tooltip_.setMargins(QMargins(15, 5, 15, 5));
    tooltip_.setDelayTimes(50, 50, 32767);
    tooltip_.placement = MVTooltipGeometry::Below;
    tooltip_.secondaryFont = fonts.font(MVFontHelper::Regular, false, 13 * s);
    // The balloon lets the mouse through to the bar, which keeps hovering.
    tooltip_.setWindowFlag(Qt::WindowTransparentForInput);
    tooltip_.activate(true);
}

uint32_t MVMusicStorageBar::backgroundColor() {
    return MVUIColors::colorRefFromHex("#022534");
}

int MVMusicStorageBar::pillDiameter(int height) {
    // A height of 15 gives 14, so the half circles have a whole-pixel radius of 7.
    return height - height % 2;
}

void MVMusicStorageBar::setSegments(std::vector<std::unique_ptr<MVMusicDiskSpaceIndicatorSegment>> segments) {
    // The entries point into the old segments until the next layout.
    entries_.clear();
    // The index referred to the entries just cleared.
    hovered_ = -1;
    segments_ = std::move(segments);
    markDirty();
}

void MVMusicStorageBar::setTotal(double bytes) {
    if (bytes == total_)
        return;
    total_ = bytes;
    markDirty();
}

void MVMusicStorageBar::markDirty() {
    layoutDirty_ = true;
    update();
}

void MVMusicStorageBar::layoutSegments() {
    // An empty result is not kept: with no entries the layout is tried again at each paint, dirty
    // or not.
    if (!entries_.empty() && !layoutDirty_)
        return;
    entries_ = MVStorageBarLayout::layout(segments_, total_, rect());
    layoutDirty_ = false;
    MVStorageBarLayout::updateTools(tooltip_, this, entries_);
    // The entries may have moved under a resting mouse, which sends no move event to correct the
    // index.
    hover(entryUnderCursor());
}

int MVMusicStorageBar::entryUnderCursor() const {
    // The cursor's position alone could fall inside the bar while another window covers it.
    if (!underMouse())
        return -1;
    return MVStorageBarLayout::hitTest(entries_, mapFromGlobal(QCursor::pos()));
}

void MVMusicStorageBar::hover(int entry) {
    if (entry == hovered_)
        return;
    hovered_ = entry;
    update();
}

bool MVMusicStorageBar::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove:
        tooltip_.relayEvent(this, event);
        hover(MVStorageBarLayout::hitTest(entries_, static_cast<QMouseEvent*>(event)->position().toPoint()));
        break;
    case QEvent::Leave:
        tooltip_.relayEvent(this, event);
        hover(-1);
        break;
    case QEvent::MouseButtonRelease:
        tooltip_.relayEvent(this, event);
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void MVMusicStorageBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    markDirty();
}

void MVMusicStorageBar::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), MVUIColors::fromColorRef(backgroundColor()));

    const double d = pillDiameter(height());
    painter.setRenderHint(QPainter::Antialiasing);
    // The clip stays on for the fills below, so square-cornered segments get the pill's round
    // ends.
    painter.setClipPath(MVGdiPath::pill(0, 0, width(), height(), d));
    painter.fillRect(rect(), MVUIColors::fromColorRef(MVStorageBarLayout::trackColor()));

    // Must come before the fills are made, as this is where the entries are brought up to date.
    layoutSegments();
    for (const MVStorageBarLayout::Fill& fill : MVStorageBarLayout::fills(entries_, rect()))
        painter.fillRect(fill.rect, MVUIColors::fromColorRef(fill.color));
}
