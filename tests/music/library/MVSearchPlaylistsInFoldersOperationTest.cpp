/*
 * Builds real folder trees under the test root, runs the folder search on them and checks which
 * M3U files become playlists and what their entries turn into. A table of file contents drives
 * M3UParseTest, which writes one list per case and compares durations, artists and titles. The
 * remaining tests look at how entry paths are resolved, how overlapping folders are walked and
 * which files are passed over. The files must be in place before the search executes, as its work
 * is done once searchtest::run returns.
 */
#include "music/library/MVSearchPlaylistsInFoldersOperation.h"

#include "SearchRun.h"
#include "tests/support/TestSupport.h"
#include "toolkit/MVMusicUtils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {


// What one entry should yield. The duration is in seconds and zero when the list gives no whole
// positive number; a title the list doesn't give falls back to the file name without its
// extension.
struct ExpectedTrack {
    int duration;
    std::string artist;
    std::string title;
};

// One file content with its outcome. When accepted is false no playlist may be reported and tracks
// is not looked at, while an accepted file may still have no tracks. The name becomes part of the
// test's name, so it must be unique and made of letters, digits or underscores.
struct M3UCase {
    const char* name;
    std::string content;
    bool accepted;
    std::vector<ExpectedTrack> tracks;
};

// Has to stand before kM3UCases: objects in one source file are built in the order they are
// written, and the table joins this string to its contents.
const std::string kBom = "\xEF\xBB\xBF";

// Three leading bytes of any value or leading blank space may precede the header, but not a mark
// followed by blank lines. The information text is what stands between the first and second comma:
// two parts give artist and title, one gives a title, and three give way to the file name, though
// the duration of 215 stays. A blank line clears pending information, a comment line doesn't. A
// lone carriage return ends no line, so that file is all header and has no entries.
const M3UCase kM3UCases[] = {
    {"ByteOrderMark", kBom + "#EXTM3U\nx.mp3", true, {{0, "", "x"}}},
    {"AnyThreeBytesBeforeHeader", "XYZ#EXTM3U\nx.mp3", true, {{0, "", "x"}}},
    {"MarkThenBlankLinesBeforeHeader", kBom + "\n\n#EXTM3U\nx.mp3", false, {}},
    {"LowerCaseHeaderAfterBlankLines", "\n\n  #extm3u\nx.mp3", true, {{0, "", "x"}}},
    {"HeaderOnly", "#EXTM3U", true, {}},
    {"NoHeader", "x.mp3\ny.mp3", false, {}},
    {"Empty", " \r\n\t", false, {}},
    {"ArtistAndTitle", "#EXTM3U\n#EXTINF:215,Artist - Title\nx.mp3", true, {{215, "Artist", "Title"}}},
    {"OtherSeparators", "#EXTM3U\n#EXTINF:215,Artist -Title\nx.mp3\n#EXTINF:215,Artist- Title\ny.mp3", true,
     {{215, "Artist", "Title"}, {215, "Artist", "Title"}}},
    {"ThreePartsFallBackToFileName", "#EXTM3U\n#EXTINF:215,A - B - C\nsong.mp3", true, {{215, "", "song"}}},
    {"NegativeAndFractionalDurations", "#EXTM3U\n#EXTINF:-1,Title\nx.mp3\n#EXTINF:12.5,Title\ny.mp3", true,
     {{0, "", "Title"}, {0, "", "Title"}}},
    {"OnlySecondPieceCounts", "#EXTM3U\n#EXTINF:215,Artist - Title, Live\nx.mp3", true, {{215, "Artist", "Title"}}},
    {"BlankLineDropsInformationCommentKeepsIt",
     "#EXTM3U\n#EXTINF:1,First\n\nx.mp3\n#EXTINF:2,Second\n# comment\ny.mp3", true, {{0, "", "x"}, {2, "", "Second"}}},
    {"SecondInformationWins", "#EXTM3U\n#EXTINF:1,One\n#EXTINF:2,Two\nx.mp3", true, {{2, "", "Two"}}},
    {"CarriageReturnLineFeed", "#EXTM3U\r\n#EXTINF:3,A - B\r\nx.mp3\r\n", true, {{3, "A", "B"}}},
    {"CarriageReturnOnlyIsOneLine", "#EXTM3U\r#EXTINF:3,A - B\rx.mp3", true, {}},
    // Latin-1 text shows as replacement characters instead of breaking what
    // stores or sends the title.
    {"MalformedUtf8Title", "#EXTM3U\n#EXTINF:3,Caf\xE9\nx.mp3", true, {{3, "", "Caf\xEF\xBF\xBD"}}},
};

class M3UParseTest : public ::testing::TestWithParam<M3UCase> {};

TEST_P(M3UParseTest, ReadsOrRejectsTheFile) {
    const M3UCase& c = GetParam();
    // The list lies one folder below the one searched, so each case also relies on the walk going
    // down.
    const std::string list = testsupport::rootPath("Music/Lists/list.m3u");
    testsupport::writeFile(list, c.content);

    const searchtest::Run run = searchtest::run(MVSearchPlaylistsInFoldersOperation::create({testsupport::rootPath("Music")}));
    const auto playlists = run.playlists();
    // Must stop the test on a wrong count, since the first playlist is read below.
    ASSERT_EQ(c.accepted ? 1u : 0u, playlists.size());
    EXPECT_TRUE(run.completed);
    if (!c.accepted)
        return;
    const Music::LocalPlaylistInfo& playlist = playlists[0];
    EXPECT_EQ("list", playlist.description.name);
    EXPECT_EQ(1, playlist.description.sourceType);
    EXPECT_EQ(-1, playlist.description.creationTime);
    // The id part between the two colons is empty, because a list file is identified by its path.
    EXPECT_EQ(MVMusicUtils::machineId() + "::" + list, playlist.description.identity.text);
    ASSERT_EQ(c.tracks.size(), playlist.tracks.size());
    for (std::size_t i = 0; i < c.tracks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c.tracks[i].duration, playlist.tracks[i].metadata.duration);
        EXPECT_EQ(c.tracks[i].artist, playlist.tracks[i].metadata.artist);
        EXPECT_EQ(c.tracks[i].title, playlist.tracks[i].metadata.title);
        EXPECT_EQ("", playlist.tracks[i].metadata.album);
        EXPECT_EQ("", playlist.tracks[i].sourceId);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, M3UParseTest, ::testing::ValuesIn(kM3UCases),
                         [](const ::testing::TestParamInfo<M3UCase>& info) { return info.param.name; });

// Works on its own copy, so the caller's path keeps its slashes for the comparisons.
std::string backslashed(std::string path) {
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

TEST(MVSearchPlaylistsInFoldersOperationTest, ResolvesEntriesAgainstFolderRootAndFileUrls) {
    const std::string song = testsupport::rootPath("Music/Lists/Sub/song.mp3");
    const std::string other = testsupport::rootPath("Elsewhere/other.mp3");
    if (testsupport::findProgram("ffmpeg").empty())
        GTEST_SKIP() << "ffmpeg is not installed";
    std::filesystem::create_directories(testsupport::rootPath("Music/Lists/Sub"));
    std::filesystem::create_directories(testsupport::rootPath("Elsewhere"));
    // Makes a tenth of a second of silence as a real sound file. The options -nostdin and -y keep
    // ffmpeg from waiting for an answer.
    ASSERT_EQ(0, testsupport::runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                          "anullsrc=r=8000:cl=mono", "-t", "0.1", "-y", song}));
    std::filesystem::copy_file(song, other);

    const std::string list = testsupport::rootPath("Music/Lists/list.m3u8");
    // The entries are, in order, a path relative to the list's folder, an absolute path with
    // backslashes, a file URL, a climb to a file that doesn't exist and a Windows drive path. The
    // climb starts at Music/Lists, so it ends at Music/Missing/gone.mp3.
    testsupport::writeFile(list, "#EXTM3U\n"
                                 "Sub\\song.mp3\n" +
                                     backslashed(other) + "\n" +
                                     MVMusicUtils::urlFromPath(other) + "\n"
                                     "..\\Missing\\gone.mp3\n"
                                     "C:\\Music\\win.mp3\n");

    const auto playlists = searchtest::run(MVSearchPlaylistsInFoldersOperation::create({testsupport::rootPath("Music")}))
                               .playlists();
    ASSERT_EQ(1u, playlists.size());
    const auto& tracks = playlists[0].tracks;
    ASSERT_EQ(5u, tracks.size());
    EXPECT_EQ(song, tracks[0].path);
    EXPECT_EQ(other, tracks[1].path);
    EXPECT_EQ(other, tracks[2].path);
    // Entries without a file stay in the playlist, titled by their file name.
    EXPECT_EQ(testsupport::rootPath("Music/Missing/gone.mp3"), tracks[3].path);
    EXPECT_EQ("gone", tracks[3].metadata.title);
    // The drive letter makes the path absolute, so it isn't joined to the list's folder; only its
    // slashes are turned.
    EXPECT_EQ("C:/Music/win.mp3", tracks[4].path);
    EXPECT_EQ("win", tracks[4].metadata.title);
}

TEST(MVSearchPlaylistsInFoldersOperationTest, WalksEachFolderOnceAndPicksPlaylistExtensions) {
    const std::string music = testsupport::rootPath("Music");
    testsupport::writeFile(music + "/a.m3u", "#EXTM3U\n");
    testsupport::writeFile(music + "/Rock/Deep/b.M3U8", "#EXTM3U\n");
    // The content of this file and the next would pass, so only the extension can keep them out.
    testsupport::writeFile(music + "/Rock/c.m3u.bak", "#EXTM3U\n");
    testsupport::writeFile(music + "/Rock/d.wpl", "#EXTM3U\n");
    // Music2 starts with the same text as Music without lying inside it, so comparing folders by
    // bare prefix would lose this list.
    testsupport::writeFile(music + "2/e.m3u", "#EXTM3U\n");
    // A link back up the tree must not be walked without end.
    std::filesystem::create_directory_symlink(music, music + "/Rock/loop");

    // Rock lies inside Music, and Music is given twice, once with a trailing slash, yet a and b
    // must each turn up once. The folder that doesn't exist and the empty name add nothing and
    // don't stop the others.
    const auto playlists = searchtest::run(MVSearchPlaylistsInFoldersOperation::create(
                                               {music + "/Rock", music, music + "/", music + "2",
                                                testsupport::rootPath("Missing"), ""}))
                               .playlists();
    // A multiset keeps repeats, so a list found twice makes the comparison fail where a plain set
    // would hide it.
    std::multiset<std::string> names;
    for (const auto& playlist : playlists)
        names.insert(playlist.description.name);
    EXPECT_EQ((std::multiset<std::string>{"a", "b", "e"}), names);
}

TEST(MVSearchPlaylistsInFoldersOperationTest, FoldersDifferingInLetterCaseAreBothWalked) {
    // Relies on a file system that tells Music from music; otherwise the two would be one folder.
    testsupport::writeFile(testsupport::rootPath("Music/upper.m3u"), "#EXTM3U\n");
    testsupport::writeFile(testsupport::rootPath("music/lower.m3u"), "#EXTM3U\n");
    testsupport::writeFile(testsupport::rootPath("music/rock/nested.m3u"), "#EXTM3U\n");

    // The nested folder comes before the one that contains it, so its list must still be reported
    // just once.
    const auto playlists =
        searchtest::run(MVSearchPlaylistsInFoldersOperation::create({testsupport::rootPath("music/rock"),
                                                                     testsupport::rootPath("Music"),
                                                                     testsupport::rootPath("music")}))
            .playlists();
    std::multiset<std::string> names;
    for (const auto& playlist : playlists)
        names.insert(playlist.description.name);
    EXPECT_EQ((std::multiset<std::string>{"lower", "nested", "upper"}), names);
}

TEST(MVSearchPlaylistsInFoldersOperationTest, SkipsFilesThatCannotBeReadWhole) {
    const std::string list = testsupport::rootPath("Music/huge.m3u");
    testsupport::writeFile(list, "#EXTM3U\nx.mp3\n");
    // Growing the file keeps the valid header at its start, so it is the size, one byte over the
    // limit, that rules it out and not the content.
    std::filesystem::resize_file(list, MVSearchPlaylistsInFoldersOperation::MaxPlaylistFileSize + 1);
    // Reading a pipe would wait for a writer forever.
    ASSERT_EQ(0, ::mkfifo(testsupport::rootPath("Music/pipe.m3u").c_str(), 0600));
    // An ordinary list beside the other two shows that they are skipped without ending the search.
    testsupport::writeFile(testsupport::rootPath("Music/small.m3u"), "#EXTM3U\nx.mp3\n");

    const auto playlists = searchtest::run(MVSearchPlaylistsInFoldersOperation::create({testsupport::rootPath("Music")}))
                               .playlists();
    ASSERT_EQ(1u, playlists.size());
    EXPECT_EQ("small", playlists[0].description.name);
}

}  // namespace
