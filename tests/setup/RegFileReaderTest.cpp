/*
 * Feeds small .reg files, given as raw bytes, to RegFileReader and checks what can be looked up
 * afterwards. The parameterised suite writes a case's bytes to a file, loads it, and for each
 * lookup selects a key and then asks for a value below it. The cases pin down encodings, quotes,
 * duplicates and overlong lines, including input that is silently skipped. A separate test covers
 * the order of calls: a value can be read only after a successful load and selectKey, and no
 * longer after close.
 */
#include "setup/RegFileReader.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

const std::wstring Key = L"HKEY_LOCAL_MACHINE\\Software\\Movaro\\Lumbra";

// Puts the byte order mark FF FE in front and a zero high byte after each character, so "A"
// becomes 41 00. This is right for ASCII input only; a UTF-8 sequence would be split into separate
// characters.
std::string utf16le(const std::string& ascii) {
    std::string bytes = "\xFF\xFE";
    for (char c : ascii) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    return bytes;
}

struct Lookup {
    std::wstring key;
    std::wstring value;
    std::optional<std::wstring> text;  // nullopt: the lookup fails
};

struct ReaderCase {
    const char* name;
    std::string bytes;
    std::vector<Lookup> lookups;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReaderCase. Without it a failing case would be printed as a dump of the object's bytes.
void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string Header = "Windows Registry Editor Version 5.00\r\n\r\n";
// Sized so that a piece of 2047 characters ends right after the "a" of the long line case: opening
// quote, 2042 letters, closing quote, equals sign, quote and "a" make 1 + 2042 + 4 = 2047.
// Changing the reader's piece length means changing this number as well.
const std::string LongName(2047 - 5, 'n');

class RegFileReaderFiles : public testing::TestWithParam<ReaderCase> {};

TEST_P(RegFileReaderFiles, ReadsKeysAndValuesAsWritten) {
    const ReaderCase& c = GetParam();
    const std::string path = testsupport::rootPath("file.reg");
    testsupport::writeFile(path, c.bytes);
    RegFileReader reader;
    ASSERT_TRUE(reader.load(path));
    for (const auto& lookup : c.lookups) {
        SCOPED_TRACE(std::string(lookup.value.begin(), lookup.value.end()));
        std::wstring text = L"untouched";
        // A key that cannot be selected and a value that is not there both count as a failed
        // lookup; the short circuit keeps getValue from running against a key that was not
        // selected.
        bool found = reader.selectKey(lookup.key) && reader.getValue(lookup.value, text);
        if (lookup.text) {
            ASSERT_TRUE(found);
            EXPECT_EQ(*lookup.text, text);
        } else {
            EXPECT_FALSE(found);
        }
    }
}

// Values are compared as written: a dword stays text and doubled backslashes stay doubled. Quotes
// come off only as a pair, so the line made of quote, equals sign, quote yields a single quote as
// name and as value. A repeated [K] section is not merged into the first, which is why "b" is not
// found there. The NUL case passes its length, 4 + 7 + 1 + 7 + 1 + 7 + 1 = 28 bytes, because a
// string built from the literal alone would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Files, RegFileReaderFiles,
    testing::Values(
        ReaderCase{"Utf16WithByteOrderMark",
                   utf16le(Header + "[HKEY_LOCAL_MACHINE\\Software\\Movaro\\Lumbra]\r\n"
                                    "\"SupportedLanguages\"=\"1031;1033\"\r\n\"Level\"=dword:00000004\r\n"),
                   {{Key, L"SupportedLanguages", L"1031;1033"}, {Key, L"Level", L"dword:00000004"}}},
        ReaderCase{"Utf8WithAndWithoutByteOrderMark",
                   "\xEF\xBB\xBF[A]\n\"x\"=\"\xC3\xA9\\\\t\"\n[B]\r\n\"y\"=\"2\"",
                   {{L"A", L"x", L"\u00e9\\\\t"}, {L"B", L"y", L"2"}}},
        ReaderCase{"UnclosedQuotesStay",
                   "[K]\n\"Open=1\n\"Name\"=\"text\n\"=\"\n",
                   {{L"K", L"\"Open", L"1"}, {L"K", L"Name", L"\"text"}, {L"K", L"\"", L"\""}}},
        ReaderCase{"LinesWithTwoEqualsOrNoneAreIgnored",
                   "[K]\n\"a\"=\"b=c\"\n\"plain\"\n\"d\"=\"1\"\n",
                   {{L"K", L"a", std::nullopt}, {L"K", L"d", L"1"}}},
        ReaderCase{"KeysWithoutValuesAndValuesWithoutKeyAreDropped",
                   "\"early\"=\"1\"\n[Empty]\n[K]\n\"late\"=\"2\"\n[Trailing]\n",
                   {{L"Empty", L"early", std::nullopt}, {L"K", L"early", std::nullopt}, {L"K", L"late", L"2"},
                    {L"Trailing", L"late", std::nullopt}}},
        ReaderCase{"FirstKeyAndFirstValueWin",
                   "[K]\n\"a\"=\"1\"\n\"a\"=\"9\"\n[K]\n\"a\"=\"2\"\n\"b\"=\"3\"\n",
                   {{L"K", L"a", L"1"}, {L"K", L"b", std::nullopt}}},
        ReaderCase{"KeyNamesCompareExactly", "[Key]\n\"a\"=\"1\"\n", {{L"key", L"a", std::nullopt}, {L"Key", L"A", std::nullopt}}},
        ReaderCase{"LongLineIsReadInPieces",
                   // The first piece ends inside the value text, which keeps
                   // its opening quote; the second piece is a line of its own.
                   "[K]\n\"" + LongName + "\"=\"a\"x\"=\"tail\"\n",
                   {{L"K", std::wstring(LongName.begin(), LongName.end()), L"\"a"}, {L"K", L"x", L"tail"}}},
        ReaderCase{"NulEndsTheLine", std::string("[K]\n\"a\"=\"1\"\0\"b\"=\"2\"\n\"c\"=\"3\"\n", 28),
                   {{L"K", L"a", L"1"}, {L"K", L"b", std::nullopt}, {L"K", L"c", L"3"}}}),
    [](const testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

TEST(RegFileReaderTest, RefusesEmptyOrMissingFilesAndLookupsWithoutKey) {
    RegFileReader reader;
    EXPECT_FALSE(reader.load(""));
    EXPECT_FALSE(reader.load(testsupport::rootPath("missing.reg")));

    const std::string path = testsupport::rootPath("file.reg");
    testsupport::writeFile(path, "[K]\n\"a\"=\"1\"\n");
    ASSERT_TRUE(reader.load(path));
    std::wstring text;
    // The file is loaded but no key is selected yet, so the value cannot be found although it
    // exists.
    EXPECT_FALSE(reader.getValue(L"a", text));
    EXPECT_FALSE(reader.selectKey(L""));
    ASSERT_TRUE(reader.selectKey(L"K"));
    // An empty name is refused even with a valid key selected.
    EXPECT_FALSE(reader.getValue(L"", text));
    reader.close();
    EXPECT_FALSE(reader.getValue(L"a", text));

    // A second load reads only the new file.
    testsupport::writeFile(path, "[Other]\n\"b\"=\"2\"\n");
    ASSERT_TRUE(reader.load(path));
    EXPECT_FALSE(reader.selectKey(L"K"));
    EXPECT_TRUE(reader.selectKey(L"Other"));
}

}  // namespace
