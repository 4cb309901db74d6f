#pragma once

#include <cstdint>

#include <QtCore/QString>

class QPainter;
class QRect;
class QFontMetrics;

// The text-drawing flags the kit's views are written with, their values as
// the screens give them, and how they become Qt's alignment, wrapping and
// elision.
class MVTextFlags {
public:
    // Drawing flags.
    static constexpr uint32_t Center = 0x1;
    static constexpr uint32_t Right = 0x2;
    static constexpr uint32_t VCenter = 0x4;
    static constexpr uint32_t WordBreak = 0x10;
    static constexpr uint32_t SingleLine = 0x20;
    static constexpr uint32_t CalcRect = 0x400;
    static constexpr uint32_t NoPrefix = 0x800;
    static constexpr uint32_t PathEllipsis = 0x4000;
    static constexpr uint32_t EndEllipsis = 0x8000;
    static constexpr uint32_t WordEllipsis = 0x40000;

    // Styles of a static text control.
    static constexpr uint32_t StaticCenter = 0x1;
    static constexpr uint32_t StaticRight = 0x2;
    static constexpr uint32_t StaticNoPrefix = 0x80;
    static constexpr uint32_t StaticCenterImage = 0x200;
    static constexpr uint32_t StaticEndEllipsis = 0x4000;
    static constexpr uint32_t StaticPathEllipsis = 0x8000;
    static constexpr uint32_t StaticEllipsisMask = 0xC000;

    // The drawing flags a label of the given static style draws with.
    static uint32_t fromStaticStyle(uint32_t style);

    // Qt's alignment and text flags for the drawing flags; vertical centring
    // holds on a single line only, and "&" marks a mnemonic unless NoPrefix.
    static int qtFlags(uint32_t flags);
    // Qt::ElideNone, ElideRight or ElideMiddle.
    static int elideMode(uint32_t flags);

    // Draws the text into the rectangle with the painter's font and pen.
    static void draw(QPainter& painter, const QRect& rect, const QString& text, uint32_t flags);
    // The rectangle the text takes when drawn into rect: its width limits the
    // lines when words break.
    static QRect measure(const QFontMetrics& metrics, const QRect& rect, const QString& text, uint32_t flags);

private:
    static QString shownText(const QFontMetrics& metrics, const QRect& rect, const QString& text, uint32_t flags);
};
