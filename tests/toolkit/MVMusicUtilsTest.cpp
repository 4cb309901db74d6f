/*
 * Checks how MVMusicUtils turns local paths into file URLs and back, and which paths it counts as
 * files. Tables of pairs drive both directions, with an empty string as the sign of failure on
 * either side. The last test sends paths through both conversions and then probes the length limit
 * from each end. Only the file check touches the disk; the conversions work on paths that need not
 * exist.
 */
#include "toolkit/MVMusicUtils.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(MVMusicUtilsTest, IsFileOnlyForExistingNonFolders) {
    const std::string file = testsupport::rootPath("Music/track.mp3");
    testsupport::writeFile(file, "data");
    EXPECT_TRUE(MVMusicUtils::isFile(file));
    EXPECT_FALSE(MVMusicUtils::isFile(testsupport::rootPath("Music")));
    EXPECT_FALSE(MVMusicUtils::isFile(testsupport::rootPath("Music/missing.mp3")));
    EXPECT_FALSE(MVMusicUtils::isFile(""));
}

// Serves both directions. In the first table the url is the input and the path the expected
// result; in the second the roles swap while the field order stays the same.
struct UrlCase {
    const char* url;
    const char* path;
};

TEST(MVMusicUtilsTest, PathFromUrlTakesLocalFileUrlsOnly) {
    const UrlCase cases[] = {
        {"file:///music/a%20b.mp3", "/music/a b.mp3"},
        {"file://localhost/music/x.mp3", "/music/x.mp3"},
        {"FILE://LocalHost/music/x.mp3", "/music/x.mp3"},
        {"file:/music/x.mp3", "/music/x.mp3"},
        // A percent-encoded UTF-8 sequence decodes to its character.
        {"file:///music/Bj%C3%B6rk.mp3", "/music/Bj\xC3\xB6rk.mp3"},
        {"file:///music/100%25%23.mp3", "/music/100%#.mp3"},
        {"file:///music/50%.mp3", "/music/50%.mp3"},
        {"file://server/share/x.mp3", ""},
        {"file:///music/%00.mp3", ""},
        {"file:music/x.mp3", ""},
        {"http://host/music/x.mp3", ""},
        {"/music/x.mp3", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MVMusicUtils::pathFromUrl(c.url), c.path) << c.url;
}

TEST(MVMusicUtilsTest, UrlFromPathEscapesWhatAUrlCannotCarry) {
    const UrlCase cases[] = {
        {"file:///music/a%20b%25%23%3F.mp3", "/music/a b%#?.mp3"},
        {"file:///music/Bj\xC3\xB6rk%20&%20co.mp3", "/music/Bj\xC3\xB6rk & co.mp3"},
        // A file URL stays as it is; anything else that is no absolute path fails.
        {"file:///already%20url", "file:///already%20url"},
        {"", "http://host/x.mp3"},
        {"", "music/x.mp3"},
        {"", ""},
    };
    // The path is the input here, so a row with an empty url expects a refusal: a relative path
    // such as "music/x.mp3" has no file URL.
    for (const auto& c : cases)
        EXPECT_EQ(MVMusicUtils::urlFromPath(c.path), c.url) << c.path;
}

TEST(MVMusicUtilsTest, PathsRoundTripThroughUrlsWithinTheWindowsLimit) {
    const std::string paths[] = {
        "/home/user/Music/My Album #1/01 100% Pure.mp3",
        "/home/user/Musik/Sigur R\xC3\xB3s/\xE6\x97\xA5\xE6\x9C\xAC [live].flac",
    };
    for (const auto& path : paths)
        EXPECT_EQ(MVMusicUtils::pathFromUrl(MVMusicUtils::urlFromPath(path)), path);

    // 259 UTF-16 units fit a URL, 260 do not.
    const std::string fits = "/" + std::string(251, 'a');
    EXPECT_EQ(MVMusicUtils::urlFromPath(fits).size(), 259u);
    EXPECT_EQ(MVMusicUtils::urlFromPath(fits + "a"), "");
    EXPECT_EQ(MVMusicUtils::pathFromUrl("file://" + std::string(259, '/')), std::string(259, '/'));
    EXPECT_EQ(MVMusicUtils::pathFromUrl("file://" + std::string(260, '/')), "");
}

}  // namespace
