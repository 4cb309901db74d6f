/*
 * Checks how library names are turned into folders and display names, against the real music
 * folder and files made under the test root. Names of the music library give its folder, plain
 * paths give no folders, and display names also cover existing paths.
 */
#include "music/library/MVWindowsLibrary.h"

#include "platform/KnownFolders.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Two spellings of the same library; both must give the same folder and display name.
const char kMusicLibrary[] = "shell:MusicLibrary";
const char kMusicLibraryParsingName[] =
    "::{031e4825-7b94-4dc3-b131-e946b44c8dd5}\\{2112ab0a-c86a-4ffe-a368-0de96e47012e}";

TEST(MVWindowsLibraryTest, TheMusicLibraryGivesItsFolderOnce) {
    const std::string music = platform::KnownFolders::music(true);
    ASSERT_FALSE(music.empty());
    for (const char* name : {kMusicLibrary, "SHELL:musiclibrary", kMusicLibraryParsingName}) {
        EXPECT_EQ(MVWindowsLibrary::folders(name), std::vector<std::string>{music}) << name;
        EXPECT_EQ(MVWindowsLibrary::displayName(name), "Music") << name;
    }
}

TEST(MVWindowsLibraryTest, WhatIsNoLibraryHasNoFolders) {
    const std::string folder = testsupport::rootPath("Tunes");
    testsupport::writeFile(folder + "/a.mp3", "data");
    // An existing folder is no library, nor is the bare display name or a name that merely starts
    // like a valid one.
    for (const std::string& name : {folder, testsupport::rootPath("missing"), std::string(), std::string("Music"),
                                    std::string("shell:MusicLibraryX")})
        EXPECT_TRUE(MVWindowsLibrary::folders(name).empty()) << name;
}

TEST(MVWindowsLibraryTest, DisplayNameOfPaths) {
    const std::string folder = testsupport::rootPath("Tunes");
    testsupport::writeFile(folder + "/a.mp3", "data");
    struct Case {
        std::string name;
        std::string expected;
    };
    // Existing paths come back tidied: the trailing slash goes, and "/./sub/../" collapses
    // although sub was never created. Relative, missing and malformed names give an empty string.
    const Case cases[] = {
        {folder, folder},
        {folder + "/", folder},
        {folder + "/./sub/../a.mp3", folder + "/a.mp3"},
        {testsupport::rootPath("missing"), ""},
        {"Tunes", ""},
        {"", ""},
        {"::{not a name}", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MVWindowsLibrary::displayName(c.name), c.expected) << c.name;
}

}  // namespace
