/*
 * Checks the search for an iTunes library export on real folder trees built below the test root.
 * findFileRecursively walks one folder for one file name, and a match counts only with "iTunes
 * Library.itl" beside it. findLibraryFile runs over the My Music folder and the folders in the
 * settings, trying two export names in turn. Finding nothing gives an empty string.
 */
#include "music/library/MVITunesUtils.h"

#include "settings/MVMusicSettings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace {

using testsupport::rootPath;
using testsupport::writeFile;

TEST(MVITunesUtils, AcceptsAnExportOnlyBesideTheDatabaseFile) {
    writeFile(rootPath("music/iTunes Music Library.xml"), "<plist/>");
    writeFile(rootPath("music/a/notes.txt"), "x");
    writeFile(rootPath("music/b/c/iTunes Music Library.xml"), "<plist/>");
    writeFile(rootPath("music/b/c/iTunes Library.itl"), "db");

    // The copy at the top of music has no database file beside it, so the walk has to pass it by
    // and go on down to b/c.
    EXPECT_EQ(MVITunesUtils::findFileRecursively(rootPath("music"), "iTunes Music Library.xml"),
              rootPath("music/b/c/iTunes Music Library.xml"));
    EXPECT_EQ(MVITunesUtils::findFileRecursively(rootPath("music"), "iTunes Library.xml"), "");
    EXPECT_EQ(MVITunesUtils::findFileRecursively(rootPath("nowhere"), "iTunes Music Library.xml"), "");
}

TEST(MVITunesUtils, LinkLoopEndsWhenThePathGrowsTooLong) {
    writeFile(rootPath("music/a/notes.txt"), "x");
    // The link leads back to music, so a/loop/a/loop and so on names the same folders under ever
    // longer paths. The search has to end with an empty result.
    std::filesystem::create_directory_symlink(rootPath("music"), rootPath("music/a/loop"));
    EXPECT_EQ(MVITunesUtils::findFileRecursively(rootPath("music"), "iTunes Music Library.xml"), "");
}

TEST(MVITunesUtils, LinksToTheirOwnFolderAreSearchedOnce) {
    writeFile(rootPath("m/x/notes.txt"), "x");
    // With two links to their own folder, every level followed would double the paths to visit.
    // The search without a match walks the whole tree, so it would show that growth.
    std::filesystem::create_directory_symlink(".", rootPath("m/x/a"));
    std::filesystem::create_directory_symlink(".", rootPath("m/x/b"));
    std::filesystem::create_directory_symlink(rootPath("lib"), rootPath("m/linked"));
    writeFile(rootPath("lib/iTunes Music Library.xml"), "<plist/>");
    writeFile(rootPath("lib/iTunes Library.itl"), "db");

    EXPECT_EQ(MVITunesUtils::findFileRecursively(rootPath("m"), "iTunes Library.xml"), "");
    // Links to other folders are still followed, and the result keeps the path through the link.
    EXPECT_EQ(MVITunesUtils::findFileRecursively(rootPath("m"), "iTunes Music Library.xml"),
              rootPath("m/linked/iTunes Music Library.xml"));
}

TEST(MVITunesUtils, FolderNamedLikeTheExportIsNotTheExport) {
    std::filesystem::create_directories(rootPath("music/iTunes Music Library.xml"));
    // The database file lies beside the folder too, so only the check for a regular file can
    // reject it.
    writeFile(rootPath("music/iTunes Library.itl"), "db");
    writeFile(rootPath("music/sub/iTunes Music Library.xml"), "<plist/>");
    writeFile(rootPath("music/sub/iTunes Library.itl"), "db");
    EXPECT_EQ(MVITunesUtils::findFileRecursively(rootPath("music"), "iTunes Music Library.xml"),
              rootPath("music/sub/iTunes Music Library.xml"));
}

TEST(MVITunesUtils, EmptyFolderDoesNotSearchTheWorkingFolder) {
    const std::string here = rootPath("cwd");
    writeFile(here + "/iTunes Music Library.xml", "<plist/>");
    writeFile(here + "/iTunes Library.itl", "db");
    const std::string before = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(here.c_str()), 0);
    const std::string found = MVITunesUtils::findFileRecursively("", "iTunes Music Library.xml");
    // The working folder belongs to the whole process, so it is restored before the result is
    // checked.
    ASSERT_EQ(chdir(before.c_str()), 0);
    EXPECT_EQ(found, "");
}

TEST(MVITunesUtils, FirstNameAnywhereWinsOverSecondNameInAnEarlierFolder) {
    MVMusicSettings& settings = MVMusicSettings::instance();
    const std::string myMusic = settings.myMusicFolder();
    ASSERT_FALSE(myMusic.empty());
    writeFile(myMusic + "/iTunes/iTunes Library.xml", "<plist/>");
    writeFile(myMusic + "/iTunes/iTunes Library.itl", "db");
    writeFile(rootPath("other/deep/iTunes Music Library.xml"), "<plist/>");
    writeFile(rootPath("other/deep/iTunes Library.itl"), "db");

    // The setting holds folders separated by semicolons. This test never creates the first one, so
    // the search also has to get past a missing folder.
    ASSERT_TRUE(settings.writeString(MVMusicSettings::MusicFoldersValue, rootPath("empty") + ";" + rootPath("other")));
    EXPECT_EQ(MVITunesUtils::findLibraryFile(), rootPath("other/deep/iTunes Music Library.xml"));

    ASSERT_TRUE(settings.writeString(MVMusicSettings::MusicFoldersValue, rootPath("empty")));
    EXPECT_EQ(MVITunesUtils::findLibraryFile(), myMusic + "/iTunes/iTunes Library.xml");
}

}  // namespace
