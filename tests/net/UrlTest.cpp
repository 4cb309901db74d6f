#include "net/Url.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using MovaroWinToolkit::Url;

namespace {

struct UrlCase {
    const char* text;
    bool usable;
    std::optional<std::string> scheme;
    std::optional<std::string> host;
    std::optional<unsigned> port;
    std::optional<std::string> path;
};

void PrintTo(const UrlCase& each, std::ostream* out) {
    *out << '"' << each.text << '"';
}

class UrlTest : public testing::TestWithParam<UrlCase> {};

TEST_P(UrlTest, ParsesIntoItsParts) {
    const UrlCase& expected = GetParam();
    Url url;
    // A parse starts from scratch: nothing of an earlier one survives.
    ASSERT_TRUE(url.Parse("http://earlier.example:81/earlier"));
    EXPECT_EQ(url.Parse(expected.text), expected.usable);
    EXPECT_EQ(url.scheme, expected.scheme);
    EXPECT_EQ(url.host, expected.host);
    EXPECT_EQ(url.port, expected.port);
    EXPECT_EQ(url.path, expected.path);
}

const std::nullopt_t noUrl = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlTest,
    testing::Values(
        UrlCase{"https://example.com", true, "https", "example.com", 443u, noUrl},
        UrlCase{"HTTPS://example.com:8080/a?b=1", true, "HTTPS", "example.com", 8080u, "/a?b=1"},
        UrlCase{"Http://example.com/", true, "Http", "example.com", 80u, "/"},
        UrlCase{"ftp://example.com/file", false, "ftp", "example.com", noUrl, "/file"},
        UrlCase{"ftp://example.com:21/file", true, "ftp", "example.com", 21u, "/file"},
        UrlCase{"http://example.com:0", true, "http", "example.com", 0u, noUrl},
        // Every TCP port is accepted, and nothing beyond.
        UrlCase{"http://127.0.0.1:65535/x", true, "http", "127.0.0.1", 65535u, "/x"},
        UrlCase{"http://127.0.0.1:65536/x", false, "http", "127.0.0.1", noUrl, "/x"},
        UrlCase{"http://127.0.0.1:123456/x", false, noUrl, noUrl, noUrl, noUrl},
        UrlCase{"http://example.com:80x/", false, noUrl, noUrl, noUrl, noUrl},
        // A query or fragment right after the host ends the host.
        UrlCase{"http://example.com?a=1", true, "http", "example.com", 80u, "?a=1"},
        UrlCase{"https://example.com#top", true, "https", "example.com", 443u, "#top"},
        UrlCase{"example.com/a", false, noUrl, noUrl, noUrl, noUrl},
        UrlCase{"http://[::1]:80/", false, noUrl, noUrl, noUrl, noUrl},
        UrlCase{"", false, noUrl, noUrl, noUrl, noUrl}));

// URLs come from pages too: a very long one is an answer, never a crash.
TEST(UrlLengthTest, AVeryLongUrlIsParsedWithoutExhaustingTheStack) {
    const std::string longText(1000000, 'a');
    Url url;
    EXPECT_TRUE(url.Parse("http://example.com/" + longText));
    EXPECT_EQ(url.path->size(), longText.size() + 1);
    EXPECT_TRUE(url.Parse("http://" + longText + "/"));
    EXPECT_EQ(url.host, longText);
    EXPECT_FALSE(url.Parse(longText + "://example.com"));
    EXPECT_FALSE(url.Parse("http://example.com:" + longText));
}

}  // namespace
