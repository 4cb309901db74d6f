/*
 * Draws the tray pictures in code, so no image files are needed: a coloured disc with a white
 * mark, rendered once for each listed size and gathered into one QIcon.
 */
#include "app/TrayIcons.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>

namespace {

QPixmap draw(TrayIcons::Kind kind, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Grey for Default, blue for Idle, and green for any other kind.
    QColor fill = kind == TrayIcons::Default ? QColor(0x8a, 0x8f, 0x96)
                  : kind == TrayIcons::Idle  ? QColor(0x1f, 0x6f, 0xd1)
                                             : QColor(0x1e, 0x9e, 0x5a);
    // Dividing by 16.0 keeps fractions: size 24 gives a margin of 1.5 and a disc 21 wide.
    const qreal margin = size / 16.0;
    QRectF badge(margin, margin, size - 2 * margin, size - 2 * margin);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(badge);

    // The letter-like mark of the program: a white "M" made of strokes.
    QPen pen(Qt::white, size / 10.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal s = size;
    if (kind == TrayIcons::Syncing) {
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock:
        // this starts at 30 degrees and sweeps 280, leaving an 80-degree gap.
        painter.drawArc(QRectF(s * 0.27, s * 0.27, s * 0.46, s * 0.46), 30 * 16, 280 * 16);
        QPainterPath head;
        head.moveTo(s * 0.70, s * 0.22);
        head.lineTo(s * 0.72, s * 0.40);
        head.lineTo(s * 0.55, s * 0.36);
        painter.drawPath(head);
    } else {
        QPainterPath mark;
        mark.moveTo(s * 0.30, s * 0.68);
        mark.lineTo(s * 0.30, s * 0.34);
        mark.lineTo(s * 0.50, s * 0.56);
        mark.lineTo(s * 0.70, s * 0.34);
        mark.lineTo(s * 0.70, s * 0.68);
        painter.drawPath(mark);
    }
    return pixmap;
}

}  // namespace

QIcon TrayIcons::icon(Kind kind) {
    QIcon icon;
    // Drawing each size separately keeps strokes sharp where scaling one pixmap would blur them.
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(draw(kind, size));
    return icon;
}
