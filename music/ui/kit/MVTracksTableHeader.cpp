/*
 * Paints a flat white table header: paintEvent clears the viewport, then the base class calls
 * paintSection for the sections, which draws line and text itself.
 */
#include "music/ui/kit/MVTracksTableHeader.h"

#include "music/context/texts/MVUIColors.h"
#include "music/ui/kit/MVTextFlags.h"

#include <QtGui/QPainter>

MVTracksTableHeader::MVTracksTableHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

// With five columns, 1, 2 and 3 have the line.
bool MVTracksTableHeader::hasBottomLine(int column, int columnCount) {
    return column > 0 && column < columnCount - 1;
}

void MVTracksTableHeader::paintEvent(QPaintEvent* event) {
    // Whitens the area beside the sections too. The temporary painter ends with this statement,
    // before the base class paints on the same viewport.
    QPainter(viewport()).fillRect(viewport()->rect(), Qt::white);
    QHeaderView::paintEvent(event);
}

void MVTracksTableHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    // The painter is shared between sections, so font and pen must be restored.
    painter->save();
    painter->fillRect(rect, Qt::white);
    if (hasBottomLine(logicalIndex, count()))
        painter->fillRect(QRect(rect.x(), rect.y() + rect.height() - 1, rect.width(), 1),
                          MVUIColors::fromColorRef(MVUIColors::colorRefFromHex("#DCDCDC")));
    const QString text = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString()
                                 : QString();
    painter->setFont(font());
    painter->setPen(MVUIColors::fromColorRef(MVUIColors::colorRefFromHex("#88919B")));
    MVTextFlags::draw(*painter, rect, text, MVTextFlags::VCenter | MVTextFlags::SingleLine);
    painter->restore();
}
