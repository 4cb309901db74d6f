/*
 * Converts text between UTF-8 bytes and wide strings one character at a time, and checks, measures
 * and compares it. decodeOne() is the single decoder: IsUtf8() and Utf8ToUtf16() loop over it, and
 * Utf16Length() counts the latter's output, so all three agree on what is malformed. In the other
 * direction Utf16ToUtf8() joins surrogates, replaces what is not a character and only then calls
 * AppendUtf8().
 */
#include "toolkit/TextConversion.h"

namespace MovaroWinToolkit {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one character at position and moves past it. A malformed sequence
// gives U+FFFD and moves past its longest valid prefix (at least one byte), so
// the next character survives. The second byte's range rules out overlong
// forms, surrogates and values beyond U+10FFFF.
char32_t decodeOne(const std::string& text, std::size_t end, std::size_t& position) {
    // The caller must make sure that position is below end. Moving on before any check guarantees
    // that the callers' loops come to an end.
    const unsigned char lead = static_cast<unsigned char>(text[position++]);
    if (lead < 0x80)
        return lead;
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 2;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 3;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        // Lands here for a stray continuation byte, for C0 and C1, which could only begin overlong
        // forms, and for F5 and above.
        return kReplacement;
    }
    // The shift leaves the lead byte's payload: 5, 4 or 3 bits for one, two or three following
    // bytes. E2 82 AC starts as 2, becomes 0x82 and ends as 0x20AC.
    char32_t value = lead & (0x3F >> length);
    for (int i = 0; i < length; ++i) {
        if (position >= end)
            return kReplacement;
        const unsigned char byte = static_cast<unsigned char>(text[position]);
        // The offending byte is not consumed, so E2 82 41 gives U+FFFD followed by "A".
        if (byte < low || byte > high)
            return kReplacement;
        value = (value << 6) | (byte & 0x3F);
        ++position;
        // The narrowed range applies to the second byte only; later bytes may be anything from 80
        // to BF.
        low = 0x80;
        high = 0xBF;
    }
    return value;
}


}  // namespace

void AppendUtf8(std::string& out, char32_t value) {
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        out += static_cast<char>(0xC0 | (value >> 6));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        out += static_cast<char>(0xE0 | (value >> 12));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (value >> 18));
        out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
}

bool IsUtf8(const std::string& text) {
    static const std::string replacement = "\xEF\xBF\xBD";
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t start = position;
        // U+FFFD itself decodes as the mark of a malformed sequence does.
        if (decodeOne(text, text.size(), position) == kReplacement &&
            text.compare(start, position - start, replacement) != 0)
            return false;
    }
    return true;
}

std::wstring Utf8ToUtf16(const std::string& text) {
    const std::size_t end = text.find('\0') == std::string::npos ? text.size() : text.find('\0');
    std::wstring out;
    // Each character takes at least one byte, so the byte count is always enough room.
    out.reserve(end);
    std::size_t position = 0;
    while (position < end)
        out += static_cast<wchar_t>(decodeOne(text, end, position));
    return out;
}

std::string Utf16ToUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size() && text[i] != L'\0'; ++i) {
        char32_t value = static_cast<char32_t>(text[i]);
        if (value >= 0xD800 && value <= 0xDBFF && i + 1 < text.size()) {
            char32_t low = static_cast<char32_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                // The extra step of i skips the low half.
                value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        // Pairs are already joined here, so a value still in the surrogate range has no partner.
        if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
            value = kReplacement;
        AppendUtf8(out, value);
    }
    return out;
}

std::size_t Utf16Length(const std::string& text) {
    std::size_t units = 0;
    for (wchar_t c : Utf8ToUtf16(text))
        units += static_cast<char32_t>(c) > 0xFFFF ? 2 : 1;
    return units;
}

bool EqualsIgnoringAsciiCase(std::string_view left, std::string_view right) {
    if (left.size() != right.size())
        return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        char a = left[i];
        char b = right[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

}  // namespace MovaroWinToolkit
