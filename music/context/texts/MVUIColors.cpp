/*
 * Reads hex colour texts and converts them to the two packed forms used here, COLORREF with red in
 * the low byte and ARGB with alpha in the high byte, and from those to QColor. Unreadable text
 * gives 0 in both forms.
 */
#include "music/context/texts/MVUIColors.h"

#include <QtGui/QColor>

#include <sstream>

std::optional<uint32_t> MVUIColors::parseHex(const std::string& text, size_t* digits) {
    *digits = 0;
    if (text.empty())
        return std::nullopt;
    const std::string rest = text[0] == '#' ? text.substr(1) : text;
    *digits = rest.size();
    // A text stream reads as far as it can; a number beyond 32 bits
    // saturates (and fails, with the value at its maximum).
    std::istringstream stream(rest);
    uint32_t value = 0;
    stream >> std::hex >> value;
    // A failed read leaves 0 when no digit was found, but the maximum on overflow, which is kept
    // as a value.
    if (stream.fail() && value == 0)
        return std::nullopt;
    return value;
}

uint32_t MVUIColors::colorRefFromHex(const std::string& text) {
    size_t digits = 0;
    const uint32_t value = parseHex(text, &digits).value_or(0);
    // Swaps red and blue: "#884cff" becomes 0xFF4C88.
    return ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF);
}

uint32_t MVUIColors::argbFromHex(const std::string& text) {
    size_t digits = 0;
    const std::optional<uint32_t> parsed = parseHex(text, &digits);
    if (!parsed)
        return 0;
    const uint32_t value = *parsed;
    // Up to six digits hold no alpha, so the colour is opaque; "#80FFFFFF" has eight and gives
    // alpha 0x80.
    const uint32_t alpha = digits <= 6 ? 0xFFu : value >> 24;
    return (alpha << 24) | (value & 0xFFFFFF);
}

uint32_t MVUIColors::purple() {
    return colorRefFromHex("#884cff");
}

uint32_t MVUIColors::darkPurple() {
    return colorRefFromHex("#7340d9");
}

uint32_t MVUIColors::pink() {
    return colorRefFromHex("#f03d6e");
}

uint32_t MVUIColors::turquoise() {
    return colorRefFromHex("#00B0B9");
}

QColor MVUIColors::fromColorRef(uint32_t colorRef) {
    return QColor(static_cast<int>(colorRef & 0xFF), static_cast<int>((colorRef >> 8) & 0xFF),
                  static_cast<int>((colorRef >> 16) & 0xFF));
}

QColor MVUIColors::fromArgb(uint32_t argb) {
    // QColor's constructor from a QRgb would ignore the alpha; fromRgba keeps it.
    return QColor::fromRgba(argb);
}
