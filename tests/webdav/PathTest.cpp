/*
 * Pins down the text rules for WebDAV paths, the lookup table between property names and values,
 * and the form of generated UUIDs. Path brings text to a normal form when built or assigned, and
 * the other path operations are checked against that form. The empty path and the root are
 * different values, and several cases exist to keep them apart.
 */
#include "webdav/Path.h"
#include "webdav/Property.h"
#include "webdav/RemoteFiles.h"
#include "webdav/UuidString.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

namespace {

using WebDav::Path;

// A missing leading slash is added and trailing ones are removed, but double slashes inside, dot
// components and letter case stay: a//b/./../c// becomes /a//b/./../c.
TEST(PathTest, NormalFormOfText) {
    struct Case {
        const char* text;
        const char* normal;
    } cases[] = {
        {"personal/", "/personal"},
        {"///", "/"},
        {"/", "/"},
        {"", ""},
        {"a//b/./../c//", "/a//b/./../c"},
        {"/Personal/X", "/Personal/X"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Path(c.text).str(), c.normal) << c.text;
        // Assignment must apply the same rules as the constructor, so it is checked on its own.
        Path assigned;
        assigned = std::string(c.text);
        EXPECT_EQ(assigned.str(), c.normal) << c.text;
    }
    EXPECT_FALSE(Path("").isRoot());
    EXPECT_TRUE(Path("").isEmptyOrRoot());
    EXPECT_TRUE(Path::root().isRoot());
    EXPECT_FALSE(Path("/a").isEmptyOrRoot());
}

TEST(PathTest, ParentAndFileName) {
    struct Case {
        const char* path;
        const char* parent;
        const char* fileName;
    } cases[] = {
        {"/personal", "/", "personal"},
        {"/", "", ""},
        {"", "", ""},
        {"/a/b/c", "/a/b", "c"},
        {"/personal/playlists.jspf", "/personal", "playlists.jspf"},
        {"/a//b", "/a/", "b"},
    };
    for (const Case& c : cases) {
        // The expected parent goes through Path as well, so /a/ in the last row is compared as /a.
        EXPECT_EQ(Path(c.path).parent().str(), Path(c.parent).str()) << c.path;
        EXPECT_EQ(Path(c.path).fileName(), c.fileName) << c.path;
    }
}

TEST(PathTest, AppendJoinAndJoinPath) {
    EXPECT_EQ(Path::root().append("x").str(), "/x");
    EXPECT_EQ(Path("/a").append("").str(), "/a");
    EXPECT_EQ(Path("/a").append("/b/").str(), "/a/b");
    EXPECT_EQ(Path().append("b").str(), "/b");

    EXPECT_EQ(Music::RemoteFiles::joinPath(Path(), "name").str(), "");
    EXPECT_EQ(Music::RemoteFiles::joinPath(Path("/personal"), "playlists.jspf").str(), "/personal/playlists.jspf");

    // join takes a name with a leading slash as a full path and returns it in place of the base,
    // while append puts it below the base. With an empty base, join stays empty but append gives
    // /b.
    EXPECT_EQ(Path::join(Path("/a/b"), "/other/file").str(), "/other/file");
    EXPECT_EQ(Path::join(Path("/a"), "file").str(), "/a/file");
    EXPECT_EQ(Path::join(Path(), "file").str(), "");
    EXPECT_EQ(Path::join(Path(), "/other").str(), "");
    EXPECT_EQ(Path::join(Path("/a"), "").str(), "/a");
}

// A path below the base comes back without its leading slash, and one outside it comes back whole.
// The base itself gives empty text and is not below itself. A root or empty base does not count as
// a parent here, so /personal/abc relative to / stays unchanged.
TEST(PathTest, RelativeToAndIsBelowCompareWholeComponents) {
    struct Case {
        const char* path;
        const char* base;
        const char* relative;
        bool below;
    } cases[] = {
        {"/personal", "/personal", "", false},
        {"/personal/abc/track.sbc", "/personal/abc", "track.sbc", true},
        {"/personal/abc", "/personal", "abc", true},
        {"/personal/abc", "/", "/personal/abc", false},
        {"/personal/abc", "", "/personal/abc", false},
        {"/", "/personal", "/", false},
        {"", "/personal", "", false},
        // A sibling whose name merely starts with the base's text is not below it.
        {"/personalX/a", "/personal", "/personalX/a", false},
        {"/other/a", "/personal", "/other/a", false},
        {"/personal", "/personal/abc", "/personal", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Path(c.path).relativeTo(Path(c.base)), c.relative) << c.path << " vs " << c.base;
        EXPECT_EQ(Path(c.path).isBelow(Path(c.base)), c.below) << c.path << " vs " << c.base;
    }
}

TEST(PropertyTest, TableLookupsAreExact) {
    EXPECT_EQ(WebDav::propertyFromName("getcontenttype"), WebDav::GetContentType);
    EXPECT_EQ(WebDav::propertyFromName("GetContentType"), std::nullopt);
    EXPECT_EQ(WebDav::propertyFromName("D:href"), std::nullopt);
    EXPECT_EQ(WebDav::propertyNames().size(), 8u);
    for (const auto& [name, property] : WebDav::propertyNames()) {
        EXPECT_EQ(WebDav::propertyName(property), name);
        EXPECT_EQ(WebDav::propertyFromName(name), property);
    }
    EXPECT_EQ(WebDav::propertyName(WebDav::QuotaUsedBytes), "quota-used-bytes");
    // Values without a table row give empty text instead of failing.
    EXPECT_EQ(WebDav::propertyName(static_cast<WebDav::Property>(8)), "");
    EXPECT_EQ(WebDav::propertyName(static_cast<WebDav::Property>(-1)), "");
}

TEST(UuidStringTest, UniqueLowerCaseCanonicalForm) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string text = MV::generateUuidString();
        ASSERT_EQ(text.size(), 36u);
        for (size_t at = 0; at < text.size(); ++at) {
            // 32 hex digits and 4 hyphens make up the 36 characters. The casts matter, because
            // passing a negative char to isxdigit or isupper is undefined.
            if (at == 8 || at == 13 || at == 18 || at == 23)
                EXPECT_EQ(text[at], '-') << text;
            else
                EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(text[at])) && !std::isupper(static_cast<unsigned char>(text[at]))) << text;
        }
        seen.insert(text);
    }
    // The set drops duplicates, so a size of 100 means that no two texts were equal.
    EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
