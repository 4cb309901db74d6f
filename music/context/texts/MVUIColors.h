#pragma once

#include <cstdint>
#include <optional>
#include <string>

class QColor;

// Colours written as text, "#RRGGBB" (either case; "#AARRGGBB" for ARGB),
// turned into the two encodings the kit draws with:
// - COLORREF 0x00BBGGRR for labels, buttons, brushes and text;
// - ARGB 0xAARRGGBB for the coloured, gradient and overlay views.
class MVUIColors {
public:
    // "No colour" wherever a COLORREF may be unset.
    static constexpr uint32_t NoColor = 0xFFFFFFFF;

    // Text that holds no hexadecimal number gives 0 (black, and fully
    // transparent as ARGB); reading stops at the first character that is not
    // a hexadecimal digit.
    static uint32_t colorRefFromHex(const std::string& text);
    // The alpha is 0xFF unless the text has more than six digits.
    static uint32_t argbFromHex(const std::string& text);

    static uint32_t purple();
    static uint32_t darkPurple();
    static uint32_t pink();
    static uint32_t turquoise();

    // An opaque colour of a COLORREF, and a colour of an ARGB value.
    static QColor fromColorRef(uint32_t colorRef);
    static QColor fromArgb(uint32_t argb);

private:
    // Nothing when the text holds no hexadecimal number; digits is the
    // length of the text after the hash sign.
    static std::optional<uint32_t> parseHex(const std::string& text, size_t* digits);
};
