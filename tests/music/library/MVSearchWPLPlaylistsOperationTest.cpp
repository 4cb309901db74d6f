/*
 * Writes one playlist file per case into a Music folder, lets the playlist search scan that folder
 * and compares what it delivers with the case. Accepted files must give one playlist with the
 * expected name, identity and tracks; rejected ones give none, yet the search still completes.
 * Expected paths are stored relative to the test root and resolved at comparison time, so the
 * table does not depend on where the root lies.
 */
#include "music/library/MVSearchWPLPlaylistsOperation.h"

#include "SearchRun.h"
#include "tests/support/TestSupport.h"
#include "toolkit/MVMusicUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ExpectedWplTrack {
    std::string path;  // relative to the test's root when it does not start with "/"
    // Taken literally unless it contains a dot, in which case it is resolved like path.
    std::string sourceId;
    std::string title;
    std::string artist;
    std::string album;
    // The number from the file unchanged, or 0 when the attribute is absent or not a number.
    int duration;
};

struct WPLCase {
    const char* name;
    std::string file;
    std::string content;
    bool accepted;
    std::string playlistName;
    std::vector<ExpectedWplTrack> tracks;
};

// The root and media elements match in any case, but head does not: with HEAD the file is accepted
// with an empty name and no tracks. A head without a title gives the file name instead, "Nested"
// from "Nested.ZPL". Entries without src and elements other than media are skipped. Relative paths
// start at the playlist's folder, so "..\b.mp3" in Music becomes b.mp3 in the root.
const WPLCase kWPLCases[] = {
    {"FullEntry", "list.wpl",
     "<?wpl version=\"1.0\"?><smil><head><meta name=\"x\"/><title>Road</title></head><body><seq>"
     "<media src=\"Songs\\a.mp3\" cid=\"{C1}\" tid=\"{T1}\" trackTitle=\"A\" trackArtist=\"Ar\" albumTitle=\"Al\" "
     "duration=\"215000\"/></seq></body></smil>",
     true, "Road", {{"Music/Songs/a.mp3", "{C1}", "A", "Ar", "Al", 215000}}},
    {"UpperCaseRootAndMediaWithoutCid", "list.wpl",
     "<SMIL><head><title>T</title></head><body><seq><!-- c -->text<other src=\"o.mp3\"/>"
     "<MEDIA src=\"..\\b.mp3\"/><media cid=\"no-src\"/></seq></body></SMIL>",
     true, "T", {{"b.mp3", "b.mp3", "b", "", "", 0}}},
    {"NestedSmilWithoutTitle", "Nested.ZPL",
     "<outer><smil><head/><body><seq><media src=\"/abs/./x/../c.mp3\" duration=\"junk\"/></seq></body></smil></outer>",
     true, "Nested", {{"/abs/c.mp3", "/abs/c.mp3", "c", "", "", 0}}},
    {"UpperCaseHeadIsNotFound", "list.wpl",
     "<smil><HEAD><title>T</title></HEAD><body><seq><media src=\"a.mp3\"/></seq></body></smil>", true, "", {}},
    {"NoSmil", "list.wpl", "<playlist><media src=\"a.mp3\"/></playlist>", false, "", {}},
    {"Malformed", "list.wpl", "<smil><head><title>T</head>", false, "", {}},
};

class WPLParseTest : public ::testing::TestWithParam<WPLCase> {};

TEST_P(WPLParseTest, ReadsOrRejectsTheFile) {
    const WPLCase& c = GetParam();
    const std::string list = testsupport::rootPath("Music/" + c.file);
    testsupport::writeFile(list, c.content);

    const searchtest::Run run =
        searchtest::run(MVSearchWPLPlaylistsOperation::create({testsupport::rootPath("Music")}));
    const auto playlists = run.playlists();
    // Asserted because playlists[0] is read below. A rejected case ends after the completion
    // check.
    ASSERT_EQ(c.accepted ? 1u : 0u, playlists.size());
    EXPECT_TRUE(run.completed);
    if (!c.accepted)
        return;
    const Music::LocalPlaylistInfo& playlist = playlists[0];
    EXPECT_EQ(c.playlistName, playlist.description.name);
    EXPECT_EQ(3, playlist.description.sourceType);
    // The identity is built from the machine and the full path of the list, so the same list keeps
    // its identity between searches.
    EXPECT_EQ(MVMusicUtils::machineId() + "::" + list, playlist.description.identity.text);
    ASSERT_EQ(c.tracks.size(), playlist.tracks.size());
    for (std::size_t i = 0; i < c.tracks.size(); ++i) {
        SCOPED_TRACE(i);
        const ExpectedWplTrack& expected = c.tracks[i];
        const auto resolved = [](const std::string& path) {
            return path[0] == '/' ? path : testsupport::rootPath(path);
        };
        const Music::LocalTrackInfo& track = playlist.tracks[i];
        EXPECT_EQ(resolved(expected.path), track.path);
        // "{C1}" has no dot and is compared as it stands. An entry without a cid carries its own
        // resolved path here, as with "b.mp3".
        EXPECT_EQ(expected.sourceId.find('.') == std::string::npos ? expected.sourceId : resolved(expected.sourceId),
                  track.sourceId);
        EXPECT_EQ(expected.title, track.metadata.title);
        EXPECT_EQ(expected.artist, track.metadata.artist);
        EXPECT_EQ(expected.album, track.metadata.album);
        EXPECT_EQ(expected.duration, track.metadata.duration);
    }
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, WPLParseTest, ::testing::ValuesIn(kWPLCases),
                         [](const ::testing::TestParamInfo<WPLCase>& info) { return info.param.name; });

}  // namespace
