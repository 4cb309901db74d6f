/*
 * Turns static control styles into drawing flags, and drawing flags into what Qt needs to draw or
 * measure text. Both draw and measure pass the text through shownText first, so a measured size
 * belongs to the same shortened text that gets painted. No state is kept; draw relies on the font
 * and pen already set on the painter.
 */
#include "music/ui/kit/MVTextFlags.h"

#include <QtCore/QRect>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>

uint32_t MVTextFlags::fromStaticStyle(uint32_t style) {
    uint32_t flags = 0;
    if (style & StaticCenter)
        flags |= Center;
    if (style & StaticRight)
        flags |= Right;
    if (style & StaticCenterImage)
        flags |= VCenter | SingleLine;
    if (style & StaticNoPrefix)
        flags |= NoPrefix;
    // Either ellipsis bit sets WordEllipsis beside its own flag: style 0x4000 ends up with 0x40000
    // | 0x8000, or 0x48000.
    if (style & StaticEllipsisMask)
        flags |= WordEllipsis;
    if (style & StaticEndEllipsis)
        flags |= EndEllipsis;
    if (style & StaticPathEllipsis)
        flags |= PathEllipsis;
    // The bits that turn word breaking off: ellipses, the centred image and
    // the simple, left-no-wrap and owner-drawn types.
    constexpr uint32_t NoWrapBits = 0xC20C;
    if (!(style & NoWrapBits))
        flags |= WordBreak;
    return flags;
}

int MVTextFlags::qtFlags(uint32_t flags) {
    int result = 0;
    // Center wins when Right is set as well.
    if (flags & Center)
        result |= Qt::AlignHCenter;
    else if (flags & Right)
        result |= Qt::AlignRight;
    else
        result |= Qt::AlignLeft;
    if ((flags & SingleLine) && (flags & VCenter))
        result |= Qt::AlignVCenter;
    else
        result |= Qt::AlignTop;
    if ((flags & WordBreak) && !(flags & SingleLine))
        result |= Qt::TextWordWrap;
    if (flags & SingleLine)
        result |= Qt::TextSingleLine;
    if (!(flags & NoPrefix))
        result |= Qt::TextShowMnemonic;
    return result;
}

// PathEllipsis is tested first because fromStaticStyle sets WordEllipsis along with it; in the
// other order such text would be cut at its end.
int MVTextFlags::elideMode(uint32_t flags) {
    if (flags & PathEllipsis)
        return Qt::ElideMiddle;
    if (flags & (EndEllipsis | WordEllipsis))
        return Qt::ElideRight;
    return Qt::ElideNone;
}

QString MVTextFlags::shownText(const QFontMetrics& metrics, const QRect& rect, const QString& text,
                               uint32_t flags) {
    const int mode = elideMode(flags);
    if (mode == Qt::ElideNone)
        return text;
    return metrics.elidedText(text, static_cast<Qt::TextElideMode>(mode), rect.width(), qtFlags(flags));
}

void MVTextFlags::draw(QPainter& painter, const QRect& rect, const QString& text, uint32_t flags) {
    painter.drawText(rect, qtFlags(flags), shownText(painter.fontMetrics(), rect, text, flags));
}

// Only the size comes from Qt. The corner is that of rect, so the offset added by centring or
// right alignment is dropped.
QRect MVTextFlags::measure(const QFontMetrics& metrics, const QRect& rect, const QString& text, uint32_t flags) {
    const QRect bounds = metrics.boundingRect(rect, qtFlags(flags), shownText(metrics, rect, text, flags));
    return QRect(rect.topLeft(), bounds.size());
}
