/*
 * Checks writing a file by way of a temporary one beside it, and clearing away the temporaries
 * that such writes leave behind. The first two tests write, then read back content, mode and the
 * number of folder entries, so that a stray temporary shows up as a wrong count. The last one lays
 * out a table of names and ages and compares which entries survive the removal.
 */
#include "platform/AtomicFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

using platform::AtomicFile;

namespace {

// Names beginning with a dot are skipped, which leaves out "." and ".." but hidden files too. A
// folder that cannot be opened counts as 0.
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
    // The explicit length 9 keeps the null byte and what follows it; a plain literal would end at
    // "new".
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
    // Both ways to fail must return false: here the target is a folder, next the parent folder
    // does not exist.
    EXPECT_FALSE(AtomicFile::write(folder + "/taken", "new"));
    EXPECT_FALSE(AtomicFile::write(testsupport::rootPath("missing/file"), "new"));
    EXPECT_EQ(testsupport::readFile(path), "old");
    // The two entries are "file" and "taken".
    EXPECT_EQ(entriesIn(folder), 2);
}

TEST(AtomicFileTest, LeftoversOfTheFilesWritesAreRemovedOnceNoWriteCanBeUsingThem) {
    const std::string folder = testsupport::rootPath("state");
    const std::string path = folder + "/file";
    testsupport::writeFile(path, "content");
    const std::time_t hourAgo = std::time(nullptr) - 3600;
    struct Case {
        const char* name;
        bool old;
        bool removed;
    } cases[] = {
        {"file.tmp-Ab3xZ9", true, true},
        {"file.tmp-000000", true, true},
        // A write may still be using it.
        {"file.tmp-fresh1", false, false},
        // Not a temporary file of this file's writes.
        {"file.tmp-Ab3xZ", true, false},
        {"file.tmp-Ab3xZ9x", true, false},
        {"file.tmp-Ab-xZ9", true, false},
        {"file.backup", true, false},
        {"file.corrupt", true, false},
        {"other.tmp-Ab3xZ9", true, false},
        {"file", true, false},
    };
    for (const Case& c : cases) {
        const std::string entry = folder + "/" + c.name;
        testsupport::writeFile(entry, "left");
        if (c.old) {
            // Sets access and modification time alike; "file.tmp-fresh1" keeps the time of its
            // creation.
            const timespec times[2] = {{hourAgo, 0}, {hourAgo, 0}};
            ASSERT_EQ(0, ::utimensat(AT_FDCWD, entry.c_str(), times, 0)) << c.name;
        }
    }
    // Only the two aged names with exactly six letters or digits after "file.tmp-" count.
    EXPECT_EQ(2, AtomicFile::removeLeftovers(path));
    for (const Case& c : cases)
        EXPECT_EQ(!c.removed, std::filesystem::exists(folder + "/" + c.name)) << c.name;
    // A folder of that name is no leftover of a write.
    ASSERT_EQ(0, ::mkdir((folder + "/file.tmp-dir123").c_str(), 0700));
    // The name fits the pattern and the age is sufficient, so only being a folder spares it.
    const timespec times[2] = {{hourAgo, 0}, {hourAgo, 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, (folder + "/file.tmp-dir123").c_str(), times, 0));
    EXPECT_EQ(0, AtomicFile::removeLeftovers(path));
    EXPECT_EQ(0, AtomicFile::removeLeftovers(testsupport::rootPath("missing/file")));
}
