/*
 * Checks conversion between UTF-8 and wide strings, validation, UTF-16 length and ASCII case
 * folding. Conversions and the length stop at the first NUL, while validation accepts one inside
 * the text. The wide cases rely on a 32-bit wchar_t, where one unit holds a character beyond
 * U+FFFF.
 */
#include "toolkit/TextConversion.h"

#include <gtest/gtest.h>

using MovaroWinToolkit::EqualsIgnoringAsciiCase;
using MovaroWinToolkit::Utf16Length;
using MovaroWinToolkit::Utf16ToUtf8;
using MovaroWinToolkit::Utf8ToUtf16;

TEST(TextConversionTest, Utf8ToWide) {
    struct Case {
        std::string utf8;
        std::wstring wide;
    };
    // The number of replacements depends on the fault: the cut-off sequence E2 82 gives one
    // U+FFFD, while C0 AF, ED A0 80 and F4 90 80 80, which are wrong by their second byte at the
    // latest, give one per byte: 2, 3 and 4. Literals are split before "e" and "b" because a hex
    // escape would swallow those letters as digits.
    const Case cases[] = {
        {"", L""},
        {"Lumbra", L"Lumbra"},
        {std::string("before\0after", 12), L"before"},
        {"Gr\xC3\xBC\xC3\x9F" "e", L"Gr\u00FC\u00DFe"},
        {"\xE2\x99\xAA \xF0\x9F\x8E\xB5", L"\u266A \U0001F3B5"},
        // Malformed input: each bad sequence becomes U+FFFD and the next character survives.
        {"a\x80" "b", L"a\uFFFDb"},
        {"\xE2\x82" "x", L"\uFFFDx"},
        {"\xC0\xAF", L"\uFFFD\uFFFD"},
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
        {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"end\xC3", L"end\uFFFD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.wide) << c.utf8;
}

TEST(TextConversionTest, IsUtf8TellsWellFormedTextFromAnyOther) {
    // EF BF BD encodes U+FFFD itself and is well formed, so validity cannot be judged by looking
    // for U+FFFD in converted text.
    for (const std::string& text : {std::string(), std::string("a\0b", 3), std::string("Gr\xC3\xBC\xC3\x9F" "e"),
                                   std::string("\xEF\xBF\xBD"), std::string("\xF0\x9F\x8E\xB5")})
        EXPECT_TRUE(MovaroWinToolkit::IsUtf8(text)) << text;
    for (const char* text : {"a\x80" "b", "\xE2\x82" "x", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "end\xC3", "\xFF"})
        EXPECT_FALSE(MovaroWinToolkit::IsUtf8(text)) << text;
}

TEST(TextConversionTest, WideToUtf8) {
    struct Case {
        std::wstring wide;
        std::string utf8;
    };
    const Case cases[] = {
        {L"", ""},
        {std::wstring(L"ab\0cd", 5), "ab"},
        {L"\u00E9\u266A\U0001F3B5", "\xC3\xA9\xE2\x99\xAA\xF0\x9F\x8E\xB5"},
        // A UTF-16 surrogate pair held in wide units is the one character it encodes.
        {std::wstring{wchar_t(0xD83C), wchar_t(0xDFB5)}, "\xF0\x9F\x8E\xB5"},
        {std::wstring{wchar_t(0xD800), L'x'}, "\xEF\xBF\xBDx"},
        {std::wstring{wchar_t(0xDC00)}, "\xEF\xBF\xBD"},
        {std::wstring{wchar_t(0x110000)}, "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf16ToUtf8(c.wide), c.utf8);
}

TEST(TextConversionTest, LengthCountsUtf16Units) {
    EXPECT_EQ(Utf16Length(""), 0u);
    // This text and the next are both five bytes long. Here three characters take one unit each;
    // in the next, "a" takes one and the other character a surrogate pair, 1 + 2 = 3.
    EXPECT_EQ(Utf16Length("\xC3\xA9t\xC3\xA9"), 3u);
    EXPECT_EQ(Utf16Length("a\xF0\x9F\x8E\xB5"), 3u);
    EXPECT_EQ(Utf16Length(std::string("ab\0cd", 5)), 2u);
}

TEST(TextConversionTest, EqualsIgnoringAsciiCaseFoldsOnlyAsciiLetters) {
    struct Case {
        std::string_view left;
        std::string_view right;
        bool equal;
    };
    const Case cases[] = {
        {"", "", true},
        {"Playlist ID", "PLAYLIST id", true},
        {"true", "True", true},
        {"key", "keys", false},
        {"[", "{", false},  // one case apart in ASCII code, but not letters
        {"@", "`", false},
        {"\xC3\x89", "\xC3\xA9", false},  // beyond ASCII nothing is folded
        {std::string_view("a\0b", 3), std::string_view("A\0B", 3), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EqualsIgnoringAsciiCase(c.left, c.right), c.equal) << c.left << " / " << c.right;
}
