/*
 * Checks where the program's folders lie and how they are created. With MOVARO_ROOT set all the
 * listed folders lie below it; the last two tests unset it to reach the XDG and TMPDIR paths, and
 * set it again at their end because the environment is shared by the whole process.
 */
#include "platform/KnownFolders.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

using platform::KnownFolders;

TEST(KnownFoldersTest, EveryFolderLivesUnderTheTestRoot) {
    const std::string root = testsupport::root();
    for (const std::string& folder :
         {KnownFolders::programData(), KnownFolders::localAppData(), KnownFolders::config(),
          KnownFolders::music(), KnownFolders::documents(), KnownFolders::desktop(),
          KnownFolders::home(), KnownFolders::temp(), KnownFolders::runtime()}) {
        // Finding the prefix at position 0 means the path starts with it; the slash keeps a
        // sibling such as "/a/root2" from passing for "/a/root".
        EXPECT_EQ(folder.rfind(root + "/", 0), 0u) << folder;
    }
}

TEST(KnownFoldersTest, CreateMakesAPrivateFolder) {
    const std::string folder = KnownFolders::localAppData(true);
    ASSERT_FALSE(folder.empty());
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(KnownFoldersTest, CreateFailsWhereAFileStandsInTheWay) {
    // "Run" is the runtime folder's place below the root, so a file there blocks its creation.
    testsupport::writeFile(testsupport::rootPath("Run"), "not a folder");
    EXPECT_EQ(KnownFolders::runtime(true), "");
}

TEST(KnownFoldersTest, WithoutARootTheXdgFoldersAreUsed) {
    const std::string root = testsupport::root();
    ::unsetenv("MOVARO_ROOT");
    ::setenv("XDG_CONFIG_HOME", (root + "/xdg-config").c_str(), 1);
    EXPECT_EQ(KnownFolders::config(), root + "/xdg-config/MovaroLumbra");
    ::unsetenv("XDG_CONFIG_HOME");
    // Without the variable, the folder falls back to .config in the home folder.
    EXPECT_EQ(KnownFolders::config(), root + "/Home/.config/MovaroLumbra");
    ::setenv("MOVARO_ROOT", root.c_str(), 1);
}

TEST(KnownFoldersTest, TheSharedTemporaryRuntimeFolderMustBeOursAlone) {
    const std::string root = testsupport::root();
    ::unsetenv("MOVARO_ROOT");
    ::setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    ASSERT_TRUE(KnownFolders::createFolder(root + "/tmp"));
    // The user's id in the name keeps users of one temporary folder apart.
    const std::string expected = root + "/tmp/MovaroLumbra-" + std::to_string(::getuid());

    EXPECT_EQ(KnownFolders::runtime(true), expected);
    ::chmod(expected.c_str(), 0777);
    // An existing folder open to others is refused, not merely reused.
    EXPECT_EQ(KnownFolders::runtime(true), "");
    std::filesystem::remove(expected);
    // The link leads to an existing folder, yet is refused as well.
    std::filesystem::create_directory_symlink(root, expected);
    EXPECT_EQ(KnownFolders::runtime(true), "");

    ::unsetenv("TMPDIR");
    ::setenv("MOVARO_ROOT", root.c_str(), 1);
}
