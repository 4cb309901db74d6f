/*
 * Checks how a multistatus body becomes a list of entries. Each parser test builds XML text,
 * passes it through parse, which makes a new MVPropFindParser for that one body, and inspects the
 * returned paths and optional property values. A response without a usable path yields no entry. A
 * number or date element whose text can't be read still has a value, 0 for numbers and -1 for
 * dates, while an absent element leaves its optional empty. The date parser is also called
 * directly to check its broken-down fields.
 */
#include "webdav/HttpDate.h"
#include "webdav/MVPropFindParser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using WebDav::PropFindEntry;

// The same scheme, host and port appear in the hrefs of kWatchReply and HrefForms, so a change
// here must be made there too, or the prefix will no longer be stripped from those paths.
const char* const kBase = "http://127.0.0.1:8080";

// Copying by iterators keeps the full length of body, embedded null bytes included.
std::vector<PropFindEntry> parse(const std::string& body, const std::string& base = kBase) {
    MVPropFindParser parser(std::vector<char>(body.begin(), body.end()), base);
    return parser.parse();
}

// One response holding one property element, in the watch's own style.
std::string oneProperty(const std::string& element, const std::string& value) {
    // The value goes into the XML unescaped, so callers must pass text without markup characters.
    // The href is valid, so an entry results even when the value can't be read.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:multistatus xmlns:D=\"DAV:\"><D:response>"
           "<D:href>/personal/a.sbc</D:href><D:propstat><D:prop><D:" + element + ">" + value + "</D:" + element +
           "></D:prop></D:propstat></D:response></D:multistatus>";
}

// A reply of the stand-in watch to a depth-1 PROPFIND of /personal, with the
// hrefs written as full URLs as the watch may send them.
const char* const kWatchReply = R"(<?xml version="1.0" encoding="utf-8"?>
<D:multistatus xmlns:D="DAV:">
<D:response><D:href>http://127.0.0.1:8080/personal/</D:href><D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype><D:creationdate>Sun, 06 Nov 1994 08:49:37 GMT</D:creationdate><D:getlastmodified>Sun, 06 Nov 1994 08:49:37 GMT</D:getlastmodified><D:quota-available-bytes>8589933568</D:quota-available-bytes><D:quota-used-bytes>1024</D:quota-used-bytes></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>
<D:response><D:href>http://127.0.0.1:8080/personal/a%20b.sbc</D:href><D:propstat><D:prop><D:resourcetype/><D:getcontentlength>1024</D:getcontentlength><D:getcontenttype>application/octet-stream</D:getcontenttype><D:getlastmodified>Mon, 01 Jan 2024 00:00:00 GMT</D:getlastmodified></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>
</D:multistatus>
)";

TEST(MVPropFindParserTest, ReadsTheWatchReply) {
    const auto entries = parse(kWatchReply);
    ASSERT_EQ(entries.size(), 2u);

    const PropFindEntry& folder = entries[0];
    EXPECT_EQ(folder.path.str(), "/personal");
    ASSERT_TRUE(folder.resourceType);
    // 0 marks a collection; an empty resourcetype, as in the second response, gives 1.
    EXPECT_EQ(folder.resourceType->value, 0);
    EXPECT_EQ(folder.resourceType->property, WebDav::ResourceType);
    ASSERT_TRUE(folder.creationDate && folder.lastModified);
    // 9075 days of 86400 seconds make 784080000, and 08:49:37 adds 31777.
    EXPECT_EQ(folder.creationDate->value, 784111777);
    EXPECT_EQ(folder.creationDate->property, WebDav::CreationDate);
    EXPECT_EQ(folder.lastModified->property, WebDav::GetLastModified);
    ASSERT_TRUE(folder.quotaAvailableBytes && folder.quotaUsedBytes);
    // This is 2^33 - 1024, beyond the 32-bit range; cut to 32 bits it would read 4294966272.
    EXPECT_EQ(folder.quotaAvailableBytes->value, 8589933568u);
    EXPECT_EQ(folder.quotaUsedBytes->value, 1024u);
    EXPECT_FALSE(folder.contentLength);
    EXPECT_FALSE(folder.contentType);

    const PropFindEntry& file = entries[1];
    EXPECT_EQ(file.path.str(), "/personal/a b.sbc");
    ASSERT_TRUE(file.resourceType);
    EXPECT_EQ(file.resourceType->value, 1);
    ASSERT_TRUE(file.contentLength);
    EXPECT_EQ(file.contentLength->value, 1024u);
    EXPECT_EQ(file.contentLength->property, WebDav::GetContentLength);
    ASSERT_TRUE(file.contentType);
    EXPECT_EQ(file.contentType->value, "application/octet-stream");
    ASSERT_TRUE(file.lastModified);
    EXPECT_EQ(file.lastModified->value, 1704067200);
    EXPECT_FALSE(file.creationDate);
    EXPECT_FALSE(file.quotaUsedBytes);
}

// Replies in the styles of other WebDAV servers: only "D:"/"d:" prefixes and
// unprefixed elements are read; property names are exact.
TEST(MVPropFindParserTest, NamespaceStylesOfOtherServers) {
    // Default namespace, no prefixes; lower-case "d:" on a second response.
    const auto unprefixed = parse(R"(<?xml version="1.0"?>
<multistatus xmlns="DAV:"><response><href>/personal/</href><propstat><prop>
<resourcetype><collection/></resourcetype></prop></propstat></response>
<d:response xmlns:d="DAV:"><d:href>/personal/x</d:href><d:propstat><d:prop>
<d:getcontentlength>7</d:getcontentlength></d:prop></d:propstat></d:response></multistatus>)");
    ASSERT_EQ(unprefixed.size(), 2u);
    EXPECT_EQ(unprefixed[0].resourceType->value, 0);
    EXPECT_EQ(unprefixed[1].path.str(), "/personal/x");
    EXPECT_EQ(unprefixed[1].contentLength->value, 7u);

    // Live properties under their own prefix, as a module-based server writes
    // them: the entries are listed but carry neither type nor length.
    const auto otherPrefix = parse(R"(<?xml version="1.0" encoding="utf-8"?>
<D:multistatus xmlns:D="DAV:" xmlns:ns0="DAV:">
<D:response xmlns:lp1="DAV:" xmlns:lp2="http://apache.org/dav/props/">
<D:href>/personal/song.sbc</D:href><D:propstat><D:prop>
<lp1:resourcetype/><lp1:getcontentlength>1024</lp1:getcontentlength>
<lp1:getlastmodified>Sun, 06 Nov 1994 08:49:37 GMT</lp1:getlastmodified>
<lp1:creationdate>1994-11-06T08:49:37Z</lp1:creationdate>
<D:getcontenttype>audio/x-sbc</D:getcontenttype>
</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response></D:multistatus>)");
    ASSERT_EQ(otherPrefix.size(), 1u);
    // The lp1 prefix is bound to the same DAV: namespace as D, so these results show that elements
    // are matched by the prefix text and not by the namespace it resolves to.
    EXPECT_FALSE(otherPrefix[0].resourceType);
    EXPECT_FALSE(otherPrefix[0].contentLength);
    EXPECT_FALSE(otherPrefix[0].lastModified);
    EXPECT_FALSE(otherPrefix[0].creationDate);
    ASSERT_TRUE(otherPrefix[0].contentType);
    EXPECT_EQ(otherPrefix[0].contentType->value, "audio/x-sbc");

    // "response" and "collection" in any case; property names in capitals are not read.
    const auto mixedCase = parse(R"(<D:multistatus xmlns:D="DAV:"><D:RESPONSE><D:href>/personal/f/</D:href>
<D:resourcetype><d:Collection/></D:resourcetype><D:GetContentLength>5</D:GetContentLength></D:RESPONSE>
<D:Response><D:HREF>/personal/ignored</D:HREF></D:Response></D:multistatus>)");
    // The second response names its path with HREF in capitals, which is not read, so it has no
    // path and is dropped. The first still yields its type although the d prefix of Collection is
    // never declared.
    ASSERT_EQ(mixedCase.size(), 1u);
    EXPECT_EQ(mixedCase[0].path.str(), "/personal/f");
    EXPECT_EQ(mixedCase[0].resourceType->value, 0);
    EXPECT_FALSE(mixedCase[0].contentLength);
}

// The base is cut from the front of the href, with the scheme matched in any case, escapes are
// decoded, and the rest takes the normal form of Path. A URL equal to the base leaves nothing and
// drops the response, while one more slash leaves the root. With an empty base nothing is cut, so
// the whole URL becomes a path. An invalid or incomplete escape such as %zz or %4 stays as
// written.
TEST(MVPropFindParserTest, HrefForms) {
    struct Case {
        const char* href;
        const char* base;
        const char* path;  // "" when the response is dropped
    } cases[] = {
        {"http://127.0.0.1:8080/personal/a.sbc", kBase, "/personal/a.sbc"},
        {"HTTP://127.0.0.1:8080/personal/a.sbc", kBase, "/personal/a.sbc"},
        {"/personal/a.sbc", kBase, "/personal/a.sbc"},
        {"personal/a.sbc", kBase, "/personal/a.sbc"},
        {"/", kBase, "/"},
        {"http://127.0.0.1:8080/", kBase, "/"},
        {"http://127.0.0.1:8080", kBase, ""},
        {"", kBase, ""},
        {"http://127.0.0.1:8080/personal/", "", "/http://127.0.0.1:8080/personal"},
        // The watch escapes the UTF-8 bytes of a name; decoding gives them back.
        {"/personal/%C3%A9t%C3%A9%20%25.sbc", kBase, "/personal/\xC3\xA9t\xC3\xA9 %.sbc"},
        {"/personal/%zz%4", kBase, "/personal/%zz%4"},
    };
    for (const Case& c : cases) {
        const auto entries =
            parse(std::string("<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>") + c.href +
                      "</D:href></D:response></D:multistatus>",
                  c.base);
        if (std::string(c.path).empty()) {
            EXPECT_TRUE(entries.empty()) << c.href;
        } else {
            ASSERT_EQ(entries.size(), 1u) << c.href;
            EXPECT_EQ(entries[0].path.str(), c.path) << c.href;
        }
    }
}

// The whole text must be a decimal number with an optional sign: trailing letters, leading spaces,
// a lone sign and hex notation give 0. A minus sign wraps around modulo 2^64, so -1 becomes
// 18446744073709551615 and -18446744073709551615 becomes 1. The largest value, 2^64 - 1, is kept,
// and one more overflows to 0.
TEST(MVPropFindParserTest, NumbersReadStrictly) {
    struct Case {
        const char* text;
        uint64_t value;
    } cases[] = {
        {"1024", 1024},
        {"+1024", 1024},
        {"1024x", 0},
        {" 1024", 0},
        {"", 0},
        {"+", 0},
        {"-", 0},
        {"-1", UINT64_MAX},
        {"-18446744073709551615", 1},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", 0},
        {"0x10", 0},
    };
    for (const Case& c : cases) {
        for (const char* element : {"getcontentlength", "quota-available-bytes", "quota-used-bytes"}) {
            const auto entries = parse(oneProperty(element, c.text));
            ASSERT_EQ(entries.size(), 1u);
            const auto& entry = entries[0];
            // The last branch takes whatever the other two do not match, so an element added to
            // the loop needs its own branch here.
            const auto& value = std::string(element) == "getcontentlength" ? entry.contentLength
                                : std::string(element) == "quota-used-bytes" ? entry.quotaUsedBytes
                                                                              : entry.quotaAvailableBytes;
            ASSERT_TRUE(value) << element << " " << c.text;
            EXPECT_EQ(value->value, c.value) << element << " '" << c.text << "'";
        }
    }
}

// Day and month names are case-sensitive and GMT is required, but a one-digit day and text after
// GMT pass. Rejected text gives -1, which is also the true value of the second before 1970, so -1
// alone doesn't tell the two apart. The last accepted second is the end of the year 3000. A second
// of 60 is carried: 08:49:60 lies 23 seconds after 08:49:37, hence 784111800, whereas minute 60
// and hour 24 are rejected.
TEST(MVPropFindParserTest, DatesAsSecondsSince1970) {
    struct Case {
        const char* text;
        int64_t seconds;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
        {"Sun, 6 Nov 1994 08:49:37 GMT", 784111777},
        {"Sun, 06 Nov 1994 08:49:37 GMTX", 784111777},
        {"Mon, 06 Nov 1994 08:49:37 GMT", 784111777},  // the day name is not checked against the date
        {"Sunday, 06 Nov 1994 08:49:37 GMT", -1},
        {"Sunday, 06-Nov-94 08:49:37 GMT", -1},
        {"1994-11-06T08:49:37Z", -1},
        {"Sun, 06 Nov 1994 08:49:37 UTC", -1},
        {"sun, 06 Nov 1994 08:49:37 GMT", -1},
        {"Sun, 06 nov 1994 08:49:37 GMT", -1},
        {"Sun, 06 Nov 1994 08:49:37", -1},
        {"", -1},
        {"Sun, 00 Jan 2017 00:00:00 GMT", 1483142400},  // day 0 is the last day of December
        {"Sun, 06 Nov 1994 24:00:00 GMT", -1},
        {"Sun, 06 Nov 1994 08:60:00 GMT", -1},
        {"Sun, 32 Nov 1994 08:00:00 GMT", -1},
        {"Sun, -1 Nov 1994 08:00:00 GMT", -1},
        {"Sun, 06 Nov 1994 08:49:60 GMT", 784111800},  // a leap second carries into the next minute
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
        {"Wed, 31 Dec 1969 23:59:59 GMT", -1},
        {"Tue, 31 Dec 3000 23:59:59 GMT", 32535215999},
        {"Wed, 01 Jan 3001 00:00:00 GMT", -1},
    };
    for (const Case& c : cases) {
        for (const char* element : {"getlastmodified", "creationdate"}) {
            const auto entries = parse(oneProperty(element, c.text));
            ASSERT_EQ(entries.size(), 1u);
            const auto& value =
                std::string(element) == "creationdate" ? entries[0].creationDate : entries[0].lastModified;
            ASSERT_TRUE(value) << c.text;
            EXPECT_EQ(value->value, c.seconds) << element << " '" << c.text << "'";
        }
    }
}

TEST(MVPropFindParserTest, HttpDateFields) {
    const std::tm date = WebDav::parseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(date.tm_sec, 37);
    EXPECT_EQ(date.tm_min, 49);
    EXPECT_EQ(date.tm_hour, 8);
    EXPECT_EQ(date.tm_mday, 6);
    EXPECT_EQ(date.tm_mon, 10);
    EXPECT_EQ(date.tm_year, 94);
    EXPECT_EQ(date.tm_wday, 0);
    // Left at 0 and not derived from the date; 6 November 1994 would be day 309.
    EXPECT_EQ(date.tm_yday, 0);
    EXPECT_EQ(date.tm_isdst, 0);

    const std::tm rejected = WebDav::parseHttpDate("Sun, 06 Nov 1994 08:49:37 UTC");
    // A rejected text leaves these fields at zero. The weekday can't signal this, since 0 is also
    // Sunday.
    EXPECT_EQ(rejected.tm_year, 0);
    EXPECT_EQ(rejected.tm_mday, 0);
    EXPECT_EQ(rejected.tm_wday, 0);
}

// The type is settled when a later start tag arrives, not at the end of resourcetype. The first
// body has no start tag after it, so nothing is stored; in the second, the next response supplies
// one while the entry for /a is still open.
TEST(MVPropFindParserTest, ResourceTypeBoundaries) {
    // An empty resourcetype as the very last element leaves the type unset.
    const auto last = parse(
        "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/personal/a</D:href><D:resourcetype/></D:response>"
        "</D:multistatus>");
    ASSERT_EQ(last.size(), 1u);
    EXPECT_FALSE(last[0].resourceType);

    // Closed by the next response element: the value lands in the entry before it is stored.
    const auto closedByResponse = parse(
        "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/a</D:href><D:resourcetype/></D:response>"
        "<D:response><D:href>/b</D:href></D:response></D:multistatus>");
    ASSERT_EQ(closedByResponse.size(), 2u);
    ASSERT_TRUE(closedByResponse[0].resourceType);
    EXPECT_EQ(closedByResponse[0].resourceType->value, 1);
    EXPECT_FALSE(closedByResponse[1].resourceType);

    // A collection nested deeper than a direct child does not count.
    const auto nested = parse(
        "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/a</D:href>"
        "<D:resourcetype><D:x><D:collection/></D:x></D:resourcetype><D:getcontentlength>1</D:getcontentlength>"
        "</D:response></D:multistatus>");
    ASSERT_EQ(nested.size(), 1u);
    EXPECT_EQ(nested[0].resourceType->value, 1);
}

// Malformed input must neither throw nor lose entries already read. The fourth body is well formed
// but has a length and no href, so it gives nothing.
TEST(MVPropFindParserTest, BadBodiesGiveWhatWasRead) {
    EXPECT_TRUE(parse("").empty());
    EXPECT_TRUE(parse("this is not XML").empty());
    EXPECT_TRUE(parse("<html><body>Service Unavailable</body></html>").empty());
    EXPECT_TRUE(parse("<D:multistatus xmlns:D=\"DAV:\"><D:response><D:getcontentlength>1"
                      "</D:getcontentlength></D:response></D:multistatus>")
                    .empty());

    // Cut inside the second response, after its href: both entries are kept.
    const std::string reply = kWatchReply;
    // The opening tag is 20 characters long, so adding 22 ends the text after "10", in the middle
    // of the number 1024.
    const std::string cutAfterHref = reply.substr(0, reply.find("<D:getcontentlength>1024") + 22);
    const auto cut = parse(cutAfterHref);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[1].path.str(), "/personal/a b.sbc");
    // The type is known because the getcontentlength start tag came after the empty resourcetype
    // and before the cut.
    EXPECT_EQ(cut[1].resourceType->value, 1);

    // Cut before the second href: only the first entry.
    const std::string cutBeforeHref = reply.substr(0, reply.rfind("<D:response>") + 12);
    // The opening response tag is 12 characters long and rfind picks the last one, so the text
    // ends right after the second response has been opened.
    const auto early = parse(cutBeforeHref);
    ASSERT_EQ(early.size(), 1u);
    EXPECT_EQ(early[0].path.str(), "/personal");

    // Mismatched tags and stray bytes.
    const char mismatched[] = "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/a</D:response>\0\xff";
    // The length is passed explicitly because a conversion from a plain pointer would stop at the
    // embedded null byte; subtracting 1 leaves out the literal's own terminator.
    EXPECT_NO_THROW(parse(std::string(mismatched, sizeof mismatched - 1)));
    // An entity that names an outside file is never loaded.
    const auto entity = parse(R"(<?xml version="1.0"?><!DOCTYPE m [<!ENTITY x SYSTEM "file:///etc/passwd">]>
<D:multistatus xmlns:D="DAV:"><D:response><D:href>/a&x;</D:href></D:response></D:multistatus>)");
    // The number of entries is left open; what matters is that no path contains root:, text
    // typical of a Unix password file.
    for (const auto& entry : entity)
        EXPECT_EQ(entry.path.str().find("root:"), std::string::npos);
}

}  // namespace
