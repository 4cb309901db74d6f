/*
 * Pins down the exact text produced by the log masks, the 64 KiB cut, the JSON re-indenting, the
 * URL coding and the choice of host. Most checks compare whole strings, so a changed marker,
 * indent or hex digit fails here. The megabyte inputs exercise shapes that are costly to search,
 * but no time is measured: a slow search shows only as a slow test. The tests share no data beyond
 * the password marker, and only the host test writes a stored setting, which it deletes again.
 */
#include "settings/Settings.h"
#include "site/JsonHelpers.h"
#include "site/MVSiteRequestHandler.h"
#include "site/SiteTextHelpers.h"
#include "site/WebApiSettings.h"
#include "toolkit/LogMask.h"

#include <gtest/gtest.h>
#include <json/writer.h>

#include <string>

namespace {

// The marker has an ampersand at both ends and replaces the field together with the separators
// beside it. A field at the start or end of the text still gets both ampersands, and two masked
// fields in a row leave a doubled one between them.
const std::string kMarker = "&<!-- password omitted from log -->&";

// The field name decides, in upper or lower case, and the value runs to the next ampersand, so
// "~", "?", "#" and ";" inside it are masked too. A name may follow "?", "&" or the start of the
// text. "bypass=1" stays because the name only ends in "pass", and "x=password" because the word
// is a value. JSON passes through unchanged here; hideSecretsInLog is the mask tested on JSON.
TEST(SiteTextHelpersTest, PasswordFieldsAreMaskedWhateverTheirValueHolds) {
    struct Case {
        std::string text;
        std::string logged;
    } const cases[] = {
        {"username=ann&password=secret&x=1", "username=ann" + kMarker + "x=1"},
        {"password=secret", kMarker},
        {"a=1&password=secret", "a=1" + kMarker},
        {"password=abc~def&x=1", kMarker + "x=1"},
        {"password=a?b#c=d;e&x=1", kMarker + "x=1"},
        {"Password=secret&PASSCODE=1234&x=1", kMarker + kMarker + "x=1"},
        {"pass=secret", kMarker},
        {"https://host/path?password=secret&lang=en", "https://host/path?" + kMarker + "lang=en"},
        {"https://host/path?user=ann&passwd=secret", "https://host/path?user=ann" + kMarker},
        {"username=passer&bypass=1&x=password", "username=passer&bypass=1&x=password"},
        {"{\"password\":\"kept in JSON\"}", "{\"password\":\"kept in JSON\"}"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.logged, MV::hidePasswordsInLog(c.text)) << c.text;
}

TEST(SiteTextHelpersTest, MegabytesOfAddressAreMaskedAndCutForTheLog) {
    // Shapes that made every field's search run to the end of the text; the
    // masking now passes over it once (it took half a minute per text).
    constexpr size_t size = 1 << 20;
    const std::string texts[] = {
        "password=secret&" + std::string(size, '?'),
        "password=secret&" + std::string(size, '?') + "=",
        [&] {
            // Many short fields rather than one long tail: the loop adds four characters at a
            // time, about 262,000 fields, and stops once the text has reached 1 MiB.
            std::string fields = "password=secret";
            while (fields.size() < size)
                fields += "&x=1";
            return fields;
        }(),
    };
    for (const std::string& text : texts) {
        const std::string logged = MV::hidePasswordsInLog(text);
        EXPECT_EQ(0u, logged.find(kMarker));
        EXPECT_EQ(std::string::npos, logged.find("secret"));
        // The marker stands for "password=secret&"; the line with its mark
        // holds 64 KiB at most.
        const std::string mark = logged.substr(logged.rfind("... ["));
        // "password=secret&" is 16 characters long, so the masked text before the cut has the
        // marker's length plus text.size() - 16. Taking off what is shown ahead of the mark leaves
        // the count that the mark must report.
        const size_t left = kMarker.size() + text.size() - 16 - (logged.size() - mark.size());
        EXPECT_EQ("... [" + std::to_string(left) + " more bytes not logged]", mark);
        EXPECT_GE(65536u, logged.size());
        // Bounding a line that was already cut must change nothing, or a line passing through two
        // helpers would carry a second mark with a wrong count.
        EXPECT_EQ(logged, MV::boundForLog(logged));

        // substr(16) drops the password field, so the same long tail now follows a refresh token
        // and tests the other mask.
        const std::string secret = MV::hideSecretsInLog("refresh_token=R1&" + text.substr(16));
        EXPECT_EQ(0u, secret.find("refresh_token=<!-- secret omitted from log -->&"));
    }
    // Exactly 65536 bytes fit without a mark. One byte more costs 34, since the mark needs room as
    // well: 65503 shown plus 34 omitted is 65537, and with the 30 characters of the mark the line
    // has 65533.
    EXPECT_EQ(std::string(65536, 'a'), MV::boundForLog(std::string(65536, 'a')));
    EXPECT_EQ(std::string(65503, 'a') + "... [34 more bytes not logged]", MV::boundForLog(std::string(65537, 'a')));
}

// Secrets are found at different depths and inside arrays, under both spellings such as
// "access_token" and "accessToken". Neighbours like "user_id" and "type" must survive, so that the
// log stays useful.
TEST(SiteTextHelpersTest, SecretsAreMaskedInJsonAndFormBodies) {
    const std::string json = MV::hideSecretsInLog(
        R"({"access_token":"A1","refresh_token":"R1","user_id":"U","data":{"attributes":{"primaryKey":)"
        R"({"key":"S0s=","type":"x"}}},"list":[{"psk":"00ff","accessToken":"A2","refreshToken":"R2"}]})");
    for (const char* secret : {"A1", "R1", "S0s=", "00ff", "A2", "R2"})
        EXPECT_EQ(std::string::npos, json.find(secret)) << json;
    for (const char* kept : {"\"user_id\":\"U\"", "\"type\":\"x\""})
        EXPECT_NE(std::string::npos, json.find(kept)) << json;

    // The first "refresh_token" is the value of grant_type and stays; only the field of that name
    // loses its value. Unlike the password marker, this one keeps the field name and the
    // separators.
    EXPECT_EQ("grant_type=refresh_token&refresh_token=<!-- secret omitted from log -->",
              MV::hideSecretsInLog("grant_type=refresh_token&refresh_token=R1~x?y"));
    // The name matches without regard to case but is written back as it was sent.
    EXPECT_EQ("Access_Token=<!-- secret omitted from log -->&x=1", MV::hideSecretsInLog("Access_Token=A&x=1"));
    EXPECT_EQ("plain text", MV::hideSecretsInLog("plain text"));
}

TEST(SiteTextHelpersTest, PskLinesWithAnEqualsSignAreMasked) {
    // Leading tabs stay in front of the marker, while the rest of the line, here the word before
    // "psk" and the trailing tab, is replaced.
    EXPECT_EQ("head\n\t\t<!-- psk omitted from log -->\nnext\n",
              MV::hidePskInLog("head\n\t\tname \"psk\" \t=\t\"A1b2C3\"\t\nnext\n"));
    // Neighbouring lines are both masked.
    EXPECT_EQ("x\n<!-- psk omitted from log -->\n<!-- psk omitted from log -->\n",
              MV::hidePskInLog("x\n\"psk\"=\"a1\"\n\"psk\"=\"b2\"\n"));
    // The re-indented JSON form has " : ", which the scrubber leaves alone.
    const std::string json = formatJsonForLog(R"({"psk":"00ff"})");
    EXPECT_EQ(json, MV::hidePskInLog(json));
}

TEST(SiteTextHelpersTest, PskLinesAreFoundInOnePassOverMegabytes) {
    // Shapes on which the pattern search backtracked over the whole line for
    // every "psk" in it; each now costs one look at each line.
    constexpr size_t size = 1 << 20;
    const std::string keyLine = "\t\"psk\" =\t\"A1b2\"\n";
    const std::string masked = "\t<!-- psk omitted from log -->\n";
    auto repeated = [](const std::string& piece) {
        std::string text;
        while (text.size() < size)
            text += piece;
        return text;
    };
    // None of these long lines may be masked, though each comes close: the first and last have no
    // equals sign, the second ends in a tab after one, the third lacks the closing quote and the
    // fourth ends in "x".
    const std::string longLines[] = {
        repeated("\"psk\""),
        repeated("\"psk\"\t=\t"),
        repeated("\"psk\"=\"a"),
        repeated("=\t\"psk\"\t") + "x",
        repeated("\"a\"") + "\"psk\"",
    };
    for (const std::string& line : longLines) {
        // The text opens with "head" because the first line is never masked. A key line after each
        // long one shows that the search picks up again at the next line.
        const std::string text = "head\n" + line + "\n" + keyLine + line + "\n" + keyLine;
        // Compared whole but not printed: a megabyte would drown the report.
        EXPECT_TRUE("head\n" + line + "\n" + masked + line + "\n" + masked == MV::hidePskInLog(text))
            << line.substr(0, 16);
    }
    std::string manyLines;
    std::string maskedLines;
    while (manyLines.size() < size) {
        manyLines += "x\n" + keyLine;
        maskedLines += "x\n" + masked;
    }
    EXPECT_TRUE(maskedLines == MV::hidePskInLog(manyLines));
}

// To be masked, a line needs "psk" in quotes, later an equals sign, then a quoted value of letters
// and digits that is not empty. Tabs may stand between the equals sign and the value and after the
// value; a space in either place leaves the line alone. An equals sign that comes only before
// "psk" does not count.
TEST(SiteTextHelpersTest, PskLineShapes) {
    struct Case {
        std::string line;
        bool masked;
    } const cases[] = {
        {"\"psk\"=\"a1\"", true},
        {"\t\tname \"psk\" \t=\t\"A1b2C3\"\t\t", true},
        {"\"psk\"==\"a1\"", true},
        {"x\"psk\"y=\"a1\"", true},
        {"\"psk\"=\"\"", false},
        {"\"psk\"=\"a-1\"", false},
        {"\"psk\" : \"a1\"", false},
        {"\"psk\"= \"a1\"", false},
        {"\"psk\"=\"a1\" ", false},
        {"=\"psk\"\"a1\"", false},
        {"psk=\"a1\"", false},
        {"\"a1\"", false},
        {"\"", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const std::string text = "head\n" + c.line + "\ntail";
        // For the empty line find_first_not_of returns npos, and substr(0, npos) is then the empty
        // string, so that row needs no special case.
        const std::string tabs = c.line.substr(0, c.line.find_first_not_of('\t'));
        EXPECT_EQ(c.masked ? "head\n" + tabs + "<!-- psk omitted from log -->\ntail" : text, MV::hidePskInLog(text))
            << c.line;
    }
    // The first line and a last line without a line feed are never masked.
    EXPECT_EQ("\"psk\"=\"a1\"\n", MV::hidePskInLog("\"psk\"=\"a1\"\n"));
    EXPECT_EQ("x\n\"psk\"=\"a1\"", MV::hidePskInLog("x\n\"psk\"=\"a1\""));
}

TEST(SiteTextHelpersTest, JsonIsReindentedAsTheStyledWriterDoesIt) {
    // The members come out sorted by name, "a" before "b", whatever their order in the input. Text
    // that is not JSON, such as the form body below, comes back as it was.
    EXPECT_EQ("{\n   \"a\" : 1,\n   \"b\" : {\n      \"c\" : \"d\"\n   }\n}\n",
              formatJsonForLog(R"({"b":{"c":"d"},"a":1})"));
    EXPECT_EQ("grant_type=password&username=ann", formatJsonForLog("grant_type=password&username=ann"));

    // Written by the library's own styled writer, the text the log showed
    // before it was bounded.
    const std::string texts[] = {
        "null",
        "\"a\\u0000b\\u00e9\\t\\\"\\\\\\ud83d\\ude00\\u001f\"",
        "[]",
        "{}",
        "[1,2.5,-3,true,null,\"x\",[],{}]",
        "[1e300, 0.1, 18446744073709551615, -9223372036854775808]",
        "[\"a long string that goes past the right margin of the styled writer's one-line arrays\"]",
        "[[1],[2,[3,{\"a\":[]}]],{}]",
        "{\"b\":{\"c\":[1,2,3]},\"a\":[{\"x\":1},{}],\"a\\u0000b\":2,\"\\u00fc\":\"\\u00fc\"}",
        "// before\n{\"a\": 1, // same line\n/* before b */ \"b\": [1, /* c */ 2]}\n// after",
        "[1, // one\n2]",
        "[[1, // one\n2], /* x\n   y */ 3]",
        "/* a */ [/* b */ 1]",
    };
    // The library's writer serves as the reference, so the expected layout of comments, escapes
    // and long arrays need not be spelled out. ASSERT_TRUE ends the test when a text does not
    // parse, as there would be nothing to compare.
    for (const std::string& text : texts) {
        Json::Value root;
        ASSERT_TRUE(MV::JsonHelpers::parse(text, root)) << text;
        EXPECT_EQ(Json::StyledWriter().write(root), formatJsonForLog(text)) << text;
    }
}

TEST(SiteTextHelpersTest, DeeplyNestedJsonIsFormattedOnlyAsFarAsTheLogLineShowsIt) {
    // Each element of the innermost array stands on a line of its own,
    // indented by three thousand spaces: 15 MB of text for 10 kB of JSON,
    // gigabytes for a reply of a megabyte.
    const int depth = 999;
    // 999 levels at three spaces each indent the innermost elements by 2997 spaces. With 5001
    // elements of about 3000 characters a line, that makes the 15 MB, from an input of 11,999
    // bytes.
    std::string json(depth, '[');
    for (int i = 0; i < 5000; ++i)
        json += "0,";
    json += "0" + std::string(depth, ']');
    Json::Value root;
    ASSERT_TRUE(MV::JsonHelpers::parse(json, root));
    const std::string whole = Json::StyledWriter().write(root);

    const std::string logged = formatJsonForLog(json);
    ASSERT_GE(65536u, logged.size());
    const std::string mark = logged.substr(logged.rfind("... ["));
    const size_t shown = logged.size() - mark.size();
    EXPECT_EQ(whole.substr(0, shown), logged.substr(0, shown));
    // The mark must count the omitted bytes of the fully indented text, not those of the compact
    // input.
    EXPECT_EQ("... [" + std::to_string(whole.size() - shown) + " more bytes not logged]", mark);

    // The reply's log line keeps the cut as it is.
    EXPECT_EQ(logged, replyForLog(json));
}

TEST(SiteTextHelpersTest, UrlEncodingAndDecoding) {
    // The hex digits are lower case, and ".", "-" and "_" are escaped although URLs allow them
    // plain; "~!*()'" stay as they are.
    EXPECT_EQ("%2e%2d%5f%20~!*()'", urlEncode(".-_ ~!*()'"));
    EXPECT_EQ("aZ09%c3%a9%25%2b%26", urlEncode("aZ09\xc3\xa9%+&"));

    // A percent sign with fewer than two characters after it is kept. Letters that are not hex
    // digits are still computed: for "%zz", 'z' - 87 is 35, 35 * 16 + (35 & 15) is 563, and its
    // low byte is 51, the character "3", so the row expects "A3".
    struct Case {
        std::string text;
        std::string decoded;
    } const cases[] = {
        {"a+b%2C%2cc", "a b,,c"},
        {"%41%zz", std::string("A") + static_cast<char>((('z' - 87) * 16 + (('z' - 87) & 0x0F)) & 0xFF)},
        {"end%", "end%"},
        {"end%4", "end%4"},
        {"%", "%"},
        {"100%25", "100%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.decoded, urlDecode(c.text)) << c.text;
    // The round trip keeps the plus sign because encoding turns it into "%2b"; a bare plus would
    // be decoded as a space.
    EXPECT_EQ("user name+x@y.z", urlDecode(urlEncode("user name+x@y.z")));
}

TEST(SiteTextHelpersTest, EnvironmentPicksTheHost) {
    // The stored host is what requestUrl starts from. Environments 1 to 3 put "qa1" to "qa3" in
    // front of it; other numbers, such as 4 and -1, give the plain host just as 0 does.
    ASSERT_TRUE(Settings::instance().writeRegistryString(Site::WebApiSettings::HostValue, "api.example.test"));
    struct Case {
        int environment;
        std::string url;
    } const cases[] = {
        {0, "https://api.example.test/v1/me/devices.json"},
        {1, "https://qa1api.example.test/v1/me/devices.json"},
        {2, "https://qa2api.example.test/v1/me/devices.json"},
        {3, "https://qa3api.example.test/v1/me/devices.json"},
        {4, "https://api.example.test/v1/me/devices.json"},
        {-1, "https://api.example.test/v1/me/devices.json"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.url, MVSiteRequestHandler::requestUrl(Site::Request(0, c.environment, "/v1/me/devices.json")));

    // With the value gone the default host applies. The loop above uses EXPECT_EQ, so a wrong URL
    // does not keep this clean-up from running.
    ASSERT_TRUE(Settings::instance().deleteRegistryValue(Site::WebApiSettings::HostValue));
    EXPECT_EQ(std::string("https://") + Site::WebApiSettings::DefaultHost + "/x",
              MVSiteRequestHandler::requestUrl(Site::Request(0, 0, "/x")));
}

}  // namespace
