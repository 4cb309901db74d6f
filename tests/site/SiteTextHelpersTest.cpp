#include "settings/Settings.h"
#include "site/MVSiteRequestHandler.h"
#include "site/SiteTextHelpers.h"
#include "site/WebApiSettings.h"
#include "toolkit/LogMask.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kMarker = "&<!-- password omitted from log -->&";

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
    const size_t size = 1 << 20;
    const std::string texts[] = {
        "password=secret&" + std::string(size, '?'),
        "password=secret&" + std::string(size, '?') + "=",
        [&] {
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
        // The marker stands for "password=secret&".
        const size_t left = kMarker.size() + text.size() - 16 - 65536;
        EXPECT_EQ("... [" + std::to_string(left) + " more bytes not logged]", logged.substr(65536));

        const std::string secret = MV::hideSecretsInLog("refresh_token=R1&" + text.substr(16));
        EXPECT_EQ(0u, secret.find("refresh_token=<!-- secret omitted from log -->&"));
    }
    EXPECT_EQ(std::string(65536, 'a'), MV::boundForLog(std::string(65536, 'a')));
    EXPECT_EQ(std::string(65536, 'a') + "... [1 more bytes not logged]", MV::boundForLog(std::string(65537, 'a')));
}

TEST(SiteTextHelpersTest, SecretsAreMaskedInJsonAndFormBodies) {
    const std::string json = MV::hideSecretsInLog(
        R"({"access_token":"A1","refresh_token":"R1","user_id":"U","data":{"attributes":{"primaryKey":)"
        R"({"key":"S0s=","type":"x"}}},"list":[{"psk":"00ff","accessToken":"A2","refreshToken":"R2"}]})");
    for (const char* secret : {"A1", "R1", "S0s=", "00ff", "A2", "R2"})
        EXPECT_EQ(std::string::npos, json.find(secret)) << json;
    for (const char* kept : {"\"user_id\":\"U\"", "\"type\":\"x\""})
        EXPECT_NE(std::string::npos, json.find(kept)) << json;

    EXPECT_EQ("grant_type=refresh_token&refresh_token=<!-- secret omitted from log -->",
              MV::hideSecretsInLog("grant_type=refresh_token&refresh_token=R1~x?y"));
    EXPECT_EQ("Access_Token=<!-- secret omitted from log -->&x=1", MV::hideSecretsInLog("Access_Token=A&x=1"));
    EXPECT_EQ("plain text", MV::hideSecretsInLog("plain text"));
}

TEST(SiteTextHelpersTest, PskLinesWithAnEqualsSignAreMasked) {
    EXPECT_EQ("head\n\t\t<!-- psk omitted from log -->\nnext\n",
              MV::hidePskInLog("head\n\t\tname \"psk\" \t=\t\"A1b2C3\"\t\nnext\n"));
    // Neighbouring lines are both masked.
    EXPECT_EQ("x\n<!-- psk omitted from log -->\n<!-- psk omitted from log -->\n",
              MV::hidePskInLog("x\n\"psk\"=\"a1\"\n\"psk\"=\"b2\"\n"));
    // The re-indented JSON form has " : ", which the scrubber leaves alone.
    const std::string json = formatJsonForLog(R"({"psk":"00ff"})");
    EXPECT_EQ(json, MV::hidePskInLog(json));
}

TEST(SiteTextHelpersTest, JsonIsReindentedForTheLogAndOtherTextKept) {
    EXPECT_EQ("{\n   \"a\" : 1,\n   \"b\" : {\n      \"c\" : \"d\"\n   }\n}\n",
              formatJsonForLog(R"({"b":{"c":"d"},"a":1})"));
    EXPECT_EQ("grant_type=password&username=ann", formatJsonForLog("grant_type=password&username=ann"));
}

TEST(SiteTextHelpersTest, UrlEncodingAndDecoding) {
    EXPECT_EQ("%2e%2d%5f%20~!*()'", urlEncode(".-_ ~!*()'"));
    EXPECT_EQ("aZ09%c3%a9%25%2b%26", urlEncode("aZ09\xc3\xa9%+&"));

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
    EXPECT_EQ("user name+x@y.z", urlDecode(urlEncode("user name+x@y.z")));
}

TEST(SiteTextHelpersTest, EnvironmentPicksTheHost) {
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

    ASSERT_TRUE(Settings::instance().deleteRegistryValue(Site::WebApiSettings::HostValue));
    EXPECT_EQ(std::string("https://") + Site::WebApiSettings::DefaultHost + "/x",
              MVSiteRequestHandler::requestUrl(Site::Request(0, 0, "/x")));
}

}  // namespace
