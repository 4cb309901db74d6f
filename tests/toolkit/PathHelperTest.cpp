/*
 * Pins down the string rules of PathHelper, for paths with either kind of separator and for URLs.
 * Tables pair inputs with exact results, and a failing row prints its input. The functions differ
 * in how they refuse input that is too long: those that shorten a path return it unchanged, while
 * those that build or decode a string return an empty one. Nothing here looks at the disk.
 */
#include "toolkit/PathHelper.h"

#include <gtest/gtest.h>

namespace PathHelper = MovaroWinToolkit::PathHelper;

namespace {

// Holds std::string rather than a plain pointer so that an input can carry a NUL in the middle.
struct Case {
    std::string input;
    std::string expected;
};

struct PairCase {
    std::string first;
    std::string second;
    std::string expected;
};

// 260 characters with the slash, enough on its own to be over the limit for paths.
const std::string kLongFolder = "/" + std::string(259, 'f');

}  // namespace

TEST(PathHelperTest, GetExtension) {
    // Only a dot in the last component counts, so "dir.v2" gives no extension. A space after the
    // dot rules the extension out, while one before it does no harm. The last row is 10 characters
    // long, but reading ends at its NUL after "a.mp3".
    const Case cases[] = {
        {"song.mp3", "mp3"},
        {"album.live.flac", "flac"},
        {"song.", ""},
        {"song", ""},
        {"", ""},
        {"C:\\Music\\dir.v2\\song", ""},
        {"/music/dir.v2/my song.m4a", "m4a"},
        {"notes.a b", ""},
        {std::string("a.mp3\0.wav", 10), "mp3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathHelper::GetExtension(c.input), c.expected) << c.input;
}

TEST(PathHelperTest, RemoveExtension) {
    // The dot goes together with the extension, so "song." loses its last character. The long row
    // comes back whole, extension included.
    const Case cases[] = {
        {"song.mp3", "song"},
        {"C:\\Music\\a.b.wpl", "C:\\Music\\a.b"},
        {"/music/dir.v2/song", "/music/dir.v2/song"},
        {"/music/song.", "/music/song"},
        {kLongFolder + ".mp3", kLongFolder + ".mp3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathHelper::RemoveExtension(c.input), c.expected) << c.input;
}

TEST(PathHelperTest, StripPath) {
    // A separator at the very end does not count as the start of an empty name. A final slash is
    // dropped from the result, whereas a final backslash stays.
    const Case cases[] = {
        {"C:\\Music\\Playlists\\Road Trip.m3u", "Road Trip.m3u"},
        {"/home/user/Music/song.mp3", "song.mp3"},
        {"folder/", "folder"},
        {"music\\folder\\", "folder\\"},
        {"name", "name"},
        {"C:name.mp3", "name.mp3"},
        // On Linux a colon inside a name is part of the name.
        {"/music/Intro: Part 1.mp3", "Intro: Part 1.mp3"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathHelper::StripPath(c.input), c.expected) << c.input;
}

TEST(PathHelperTest, RemoveFileSpec) {
    // The separator before the name goes too, unless it belongs to the root: "C:\Music" keeps
    // "C:\" and "/song.mp3" keeps "/". A bare name has no folder and gives an empty string.
    const Case cases[] = {
        {"C:\\Music\\song.mp3", "C:\\Music"},
        {"C:\\Music", "C:\\"},
        {"C:\\", "C:\\"},
        {"/home/user/song.mp3", "/home/user"},
        {"/song.mp3", "/"},
        {"/", "/"},
        {"/music/dir/", "/music/dir"},
        {"song.mp3", ""},
        {kLongFolder + "/x", kLongFolder + "/x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathHelper::RemoveFileSpec(c.input), c.expected) << c.input;
}

TEST(PathHelperTest, AppendPath) {
    // Joins first and then resolves the dots, with backslashes turned into slashes. A leading
    // backslash in the second part does not make it absolute, but a drive letter does and replaces
    // the first part. Going up stops at the root, as in "/" with "../../x". The last row would
    // need 6 + 1 + 255 = 262 characters and fails.
    const PairCase cases[] = {
        {"/music", "song.mp3", "/music/song.mp3"},
        {"/music/", "song.mp3", "/music/song.mp3"},
        {"/music", "\\sub\\song.mp3", "/music/sub/song.mp3"},
        {"C:\\Playlists", "..\\Music\\song.mp3", "C:/Music/song.mp3"},
        {"/playlists", "D:\\Music\\song.mp3", "D:/Music/song.mp3"},
        {"/a/./b", "../c", "/a/c"},
        {"/", "../../x", "/x"},
        {"", "song.mp3", "song.mp3"},
        {"/music", "*", "/music/*"},
        {kLongFolder, "x", ""},
        {"/music", std::string(255, 'n'), ""},
    };
    for (const PairCase& c : cases)
        EXPECT_EQ(PathHelper::AppendPath(c.first, c.second), c.expected) << c.first << " + " << c.second;
}

TEST(PathHelperTest, CombineUrl) {
    // The last part of the base is kept as a folder even without a closing slash: "/personal" with
    // "list.jspf" gives "/personal/list.jspf". A second part that starts with a slash replaces the
    // whole path but keeps host and port. In the last row neither part is long by itself, yet 12 +
    // 251 = 263 characters are too many together.
    const PairCase cases[] = {
        {"http://192.168.1.5:8080/personal", "/music/My Song.sbc", "http://192.168.1.5:8080/music/My%20Song.sbc"},
        {"http://watch/personal", "list.jspf", "http://watch/personal/list.jspf"},
        {"http://watch/personal/", "list.jspf", "http://watch/personal/list.jspf"},
        {"https://watch:443/a/b", "../c 100%", "https://watch:443/a/c%20100%25"},
        {"http://watch/a/b/", "../../../c", "http://watch/c"},
        {"http://watch", "/p?q=a b#frag", "http://watch/p?q=a%20b#frag"},
        {"http://watch/x", "https://other/y", "https://other/y"},
        {"http://watch/x", "/a\"<>^`{|}", "http://watch/a%22%3C%3E%5E%60%7B%7C%7D"},
        {"http://watch\\personal", "sub\\file", "http://watch/personal/sub/file"},
        {"", "file", ""},
        {"http://watch", "/" + std::string(259, 'p'), ""},
        {"http://watch", "/" + std::string(250, 'p'), ""},
    };
    for (const PairCase& c : cases)
        EXPECT_EQ(PathHelper::CombineUrl(c.first, c.second), c.expected) << c.first << " + " << c.second;
}

TEST(PathHelperTest, UrlUnescape) {
    // Incomplete or invalid escapes stay as they are, and an escaped NUL ends the result. This
    // differs from MVMusicUtils::pathFromUrl, which reads escapes as UTF-8 and refuses a NUL
    // altogether.
    const Case cases[] = {
        {"/personal/My%20Song.sbc", "/personal/My Song.sbc"},
        {"%41%62", "Ab"},
        // Each escape is one character: an escaped UTF-8 sequence comes out as Latin-1.
        {"%C3%A9", "\xC3\x83\xC2\xA9"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"100%", "100%"},
        {"%zz%4", "%zz%4"},
        {"a%00b", "a"},
        {"", ""},
        {std::string(2084, 'u'), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathHelper::UrlUnescape(c.input), c.expected) << c.input;
}
