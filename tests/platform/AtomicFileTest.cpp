#include "platform/AtomicFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

using platform::AtomicFile;

namespace {

int entriesIn(const std::string& folder) {
    int count = 0;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir))
            count += entry->d_name[0] != '.';
        ::closedir(dir);
    }
    return count;
}

}  // namespace

TEST(AtomicFileTest, ReplacesTheContentWithTheGivenMode) {
    const std::string path = testsupport::rootPath("state/file");
    testsupport::writeFile(path, "old content that is longer");
    ASSERT_TRUE(AtomicFile::write(path, std::string("new\0bytes", 9)));
    EXPECT_EQ(testsupport::readFile(path), std::string("new\0bytes", 9));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_TRUE(AtomicFile::write(path, "", 0640));
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(entriesIn(testsupport::rootPath("state")), 1);
}

TEST(AtomicFileTest, AFailedWriteLeavesTheOldFileAndNoLeftovers) {
    const std::string folder = testsupport::rootPath("state");
    const std::string path = folder + "/file";
    testsupport::writeFile(path, "old");
    // A folder in the file's place cannot be replaced by a file.
    ASSERT_EQ(::mkdir((folder + "/taken").c_str(), 0700), 0);
    EXPECT_FALSE(AtomicFile::write(folder + "/taken", "new"));
    EXPECT_FALSE(AtomicFile::write(testsupport::rootPath("missing/file"), "new"));
    EXPECT_EQ(testsupport::readFile(path), "old");
    EXPECT_EQ(entriesIn(folder), 2);
}
