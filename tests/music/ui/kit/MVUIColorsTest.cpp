/*
 * Checks pure conversions by table: colour texts to numbers, named colours to QColor, and
 * static-control styles to drawing flags and on to Qt's alignment and elide values. No widget is
 * drawn, so no fixture or application object is set up. A colour has two forms, a colour reference
 * with red in the lowest byte and no alpha, and ARGB with blue lowest.
 */
#include "music/context/texts/MVUIColors.h"
#include "music/ui/kit/MVTextFlags.h"

#include <gtest/gtest.h>

#include <QtGui/QColor>

namespace {

TEST(MVUIColorsTest, ParsesColourTexts) {
    // Hex digits are read up to the first other character: "#12zz" yields 0x12, which is blue in
    // ARGB and so 0x00120000 as a colour reference. A text without digits gives 0 in both forms,
    // with no opaque alpha added. Spaces are skipped after the # but not before it.
    struct Case {
        const char* text;
        uint32_t colorRef;
        uint32_t argb;
    } cases[] = {
        {"#00B0B9", 0x00B9B000, 0xFF00B0B9},
        {"00B0B9", 0x00B9B000, 0xFF00B0B9},
        {"#00b0b9", 0x00B9B000, 0xFF00B0B9},
        {"#80FFFFFF", 0x00FFFFFF, 0x80FFFFFF},
        {"#FFFFFF", 0x00FFFFFF, 0xFFFFFFFF},
        {"", 0, 0},
        {"#", 0, 0},
        {"#zz", 0, 0},
        {"#12zz", 0x00120000, 0xFF000012},
        {" #12", 0, 0},
        {"#  12", 0x00120000, 0xFF000012},
        // Beyond 32 bits the value saturates.
        {"#1FFFFFFFFF", 0x00FFFFFF, 0xFFFFFFFF},
        {"#884cff", 0x00FF4C88, 0xFF884CFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.colorRef, MVUIColors::colorRefFromHex(c.text)) << '"' << c.text << '"';
        EXPECT_EQ(c.argb, MVUIColors::argbFromHex(c.text)) << '"' << c.text << '"';
    }
}

TEST(MVUIColorsTest, NamedColoursAndQtColours) {
    EXPECT_EQ(0x00FF4C88u, MVUIColors::purple());
    EXPECT_EQ(0x00D94073u, MVUIColors::darkPurple());
    EXPECT_EQ(0x006E3DF0u, MVUIColors::pink());
    EXPECT_EQ(0x00B9B000u, MVUIColors::turquoise());
    // Converting back has to swap red and blue again, while the ARGB form below also carries its
    // alpha of 0x7F over.
    EXPECT_EQ(QColor("#00B0B9"), MVUIColors::fromColorRef(MVUIColors::turquoise()));
    EXPECT_EQ(QColor(0x2D, 0x2E, 0x32, 0x7F), MVUIColors::fromArgb(0x7F2D2E32));
}

TEST(MVTextFlagsTest, StaticStylesBecomeDrawingFlags) {
    using F = MVTextFlags;
    // Word breaking is the default. Centring the image replaces it with a single centred line, and
    // an ellipsis style replaces it with WordEllipsis plus its own flag.
    struct Case {
        uint32_t style;
        uint32_t flags;
    } cases[] = {
        {0, F::WordBreak},
        {F::StaticCenter, F::Center | F::WordBreak},
        {F::StaticRight, F::Right | F::WordBreak},
        {F::StaticCenterImage, F::VCenter | F::SingleLine},
        {F::StaticNoPrefix, F::NoPrefix | F::WordBreak},
        {F::StaticEndEllipsis, F::WordEllipsis | F::EndEllipsis},
        {F::StaticPathEllipsis, F::WordEllipsis | F::PathEllipsis},
        {F::StaticEllipsisMask, F::WordEllipsis | F::EndEllipsis | F::PathEllipsis},
        // The left-no-wrap and simple types do not break words.
        {0xC, 0},
        {F::StaticRight | F::StaticCenterImage | F::StaticNoPrefix,
         F::Right | F::VCenter | F::SingleLine | F::NoPrefix},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.flags, MVTextFlags::fromStaticStyle(c.style)) << std::hex << c.style;
}

TEST(MVTextFlagsTest, DrawingFlagsBecomeQtFlags) {
    using F = MVTextFlags;
    // Without NoPrefix the mnemonic flag is added, so the other rows set it to keep their results
    // apart. A path ellipsis elides in the middle even when WordEllipsis is set too.
    struct Case {
        uint32_t flags;
        int qt;
        int elide;
    } cases[] = {
        {0, Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, Qt::ElideNone},
        {F::Center | F::VCenter | F::SingleLine | F::NoPrefix, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
         Qt::ElideNone},
        // Vertical centring needs a single line.
        {F::Right | F::VCenter | F::WordBreak | F::NoPrefix, Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap,
         Qt::ElideNone},
        {F::EndEllipsis | F::NoPrefix, Qt::AlignLeft | Qt::AlignTop, Qt::ElideRight},
        {F::WordEllipsis | F::NoPrefix, Qt::AlignLeft | Qt::AlignTop, Qt::ElideRight},
        {F::PathEllipsis | F::WordEllipsis | F::NoPrefix, Qt::AlignLeft | Qt::AlignTop, Qt::ElideMiddle},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.qt, MVTextFlags::qtFlags(c.flags)) << std::hex << c.flags;
        EXPECT_EQ(c.elide, MVTextFlags::elideMode(c.flags)) << std::hex << c.flags;
    }
}

}  // namespace
