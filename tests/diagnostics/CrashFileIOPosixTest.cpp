/*
 * Exercises the POSIX file layer of the crash store on real files, modes and links below rootPath.
 * Test data is mostly laid down with testsupport helpers or direct system calls, so io_ is
 * measured against something other than itself. Failure is reported as a false return, and the
 * tests also look at what a failed or refused call leaves behind. Folder names such as "store"
 * recur between tests and are expected to hold nothing else, so the tests need a root that starts
 * out empty.
 */
#include "diagnostics/CrashFileIOPosix.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <sys/stat.h>
#include <unistd.h>

using testsupport::rootPath;

namespace {

// lstat reports on a link itself instead of its target. The mask strips the file type but keeps
// the setuid, setgid and sticky bits, so an unexpected special bit fails a comparison too. A
// missing path gives 0, which matches none of the modes expected below.
mode_t modeOf(const std::string& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0 ? facts.st_mode & 07777 : 0;
}

class CrashFileIOPosixTest : public testing::Test {
protected:
    CrashFileIOPosix io_;
};

}  // namespace

TEST_F(CrashFileIOPosixTest, ListsFoldersWithoutRegardToCase) {
    // The old entry tells the outcomes apart: a failed listing keeps it, while a successful
    // listing of an empty folder must clear it rather than append.
    std::vector<std::string> names = {"kept"};
    EXPECT_FALSE(io_.listFolder(rootPath("missing"), &names));
    EXPECT_EQ(std::vector<std::string>{"kept"}, names) << "a failed listing leaves the list as it was";

    ASSERT_TRUE(io_.createFolder(rootPath("store")));
    EXPECT_TRUE(io_.listFolder(rootPath("store"), &names));
    EXPECT_TRUE(names.empty());

    // Created out of order on purpose. Names compare character by character, not as numbers, so
    // "10-client-x.p" comes before "9-client-x.p". The folder "logs" is listed among the files.
    for (const char* name : {"b.p", "A.p", "logs", "10-client-x.p", "9-client-x.p"})
        testsupport::writeFile(rootPath("store/") + name, "");
    ASSERT_TRUE(io_.listFolder(rootPath("store"), &names));
    EXPECT_EQ((std::vector<std::string>{"10-client-x.p", "9-client-x.p", "A.p", "b.p", "logs"}), names);
}

TEST_F(CrashFileIOPosixTest, WritesOnlyNewFilesAndReadsThemWhole) {
    const std::string path = rootPath("description");
    EXPECT_TRUE(io_.writeFile(path, "first"));
    EXPECT_EQ(0600u, modeOf(path));
    EXPECT_FALSE(io_.writeFile(path, "second")) << "an existing file is never written over";
    // Stale content shows that a read replaces the string; the empty file further down must
    // likewise clear "first" out of it.
    std::string data = "stale";
    ASSERT_TRUE(io_.readFile(path, &data));
    EXPECT_EQ("first", data);

    testsupport::writeFile(rootPath("empty"), "");
    ASSERT_TRUE(io_.readFile(rootPath("empty"), &data));
    EXPECT_TRUE(data.empty());
    EXPECT_FALSE(io_.readFile(rootPath("missing"), &data));
    EXPECT_FALSE(io_.readFile(rootPath(""), &data)) << "a folder is not read";
}

TEST_F(CrashFileIOPosixTest, MovesRenamesAndCopiesOverExistingTargets) {
    testsupport::writeFile(rootPath("store/a.p"), "dump");
    // The target exists beforehand, so the rename has to replace it and not refuse, unlike
    // writeFile, which turns down an existing path.
    testsupport::writeFile(rootPath("store/a.a"), "older");
    EXPECT_TRUE(io_.renameInFolder(rootPath("store"), "a.p", "a.a"));
    EXPECT_EQ("dump", testsupport::readFile(rootPath("store/a.a")));
    EXPECT_FALSE(io_.fileExists(rootPath("store/a.p")));

    testsupport::writeFile(rootPath("raw/d.dmp"), "raw");
    testsupport::writeFile(rootPath("store/x.p"), "replaced");
    EXPECT_TRUE(io_.moveFile(rootPath("raw/d.dmp"), rootPath("store/x.p")));
    EXPECT_EQ("raw", testsupport::readFile(rootPath("store/x.p")));

    testsupport::writeFile(rootPath("copy.dmp"), "old copy");
    EXPECT_TRUE(io_.copyFile(rootPath("store/x.p"), rootPath("copy.dmp")));
    EXPECT_EQ("raw", testsupport::readFile(rootPath("copy.dmp")));
    EXPECT_FALSE(io_.copyFile(rootPath("store"), rootPath("folder-copy"))) << "a folder is no file to copy";
    EXPECT_FALSE(io_.moveFile(rootPath("missing"), rootPath("target")));
}

TEST_F(CrashFileIOPosixTest, FoldersAndFilesAreTheOwnersOnly) {
    // mkdir applies the umask, so the 0755 expected below needs one that leaves these bits alone,
    // such as 022.
    ASSERT_EQ(0, ::mkdir(rootPath("shared").c_str(), 0755));
    EXPECT_TRUE(io_.createFolder(rootPath("shared")));
    EXPECT_EQ(0755u, modeOf(rootPath("shared"))) << "an existing folder keeps its rights";
    EXPECT_TRUE(io_.createFolder(rootPath("shared/new")));
    EXPECT_EQ(0700u, modeOf(rootPath("shared/new")));
    EXPECT_FALSE(io_.createFolder(rootPath("missing/parent/new")));

    testsupport::writeFile(rootPath("log.txt"), "log");
    // chmod ignores the umask, so the file really starts at 0666 and the 0600 afterwards is the
    // work of restrictToOwner.
    ASSERT_EQ(0, ::chmod(rootPath("log.txt").c_str(), 0666));
    EXPECT_TRUE(io_.restrictToOwner(rootPath("log.txt")));
    EXPECT_EQ(0600u, modeOf(rootPath("log.txt")));
    // The target is already 0600 here, so only the return value shows that the link was refused.
    ASSERT_EQ(0, ::symlink(rootPath("log.txt").c_str(), rootPath("link").c_str()));
    EXPECT_FALSE(io_.restrictToOwner(rootPath("link")));
}

TEST_F(CrashFileIOPosixTest, RemovingATreeNeverFollowsLinks) {
    testsupport::writeFile(rootPath("elsewhere/precious.txt"), "keep");
    testsupport::writeFile(rootPath("tree/a.txt"), "a");
    testsupport::writeFile(rootPath("tree/sub/b.txt"), "b");
    // One link lies inside the tree and one stands in for the tree itself. The inner link has to
    // be removed as an entry, without descending into "elsewhere"; the outer one makes the whole
    // call fail.
    ASSERT_EQ(0, ::symlink(rootPath("elsewhere").c_str(), rootPath("tree/sub/link").c_str()));
    ASSERT_EQ(0, ::symlink(rootPath("elsewhere").c_str(), rootPath("linked-tree").c_str()));

    EXPECT_FALSE(io_.removeFolder(rootPath("linked-tree")));
    EXPECT_TRUE(io_.removeFolder(rootPath("tree")));
    EXPECT_FALSE(io_.fileExists(rootPath("tree")));
    EXPECT_EQ("keep", testsupport::readFile(rootPath("elsewhere/precious.txt")));
    EXPECT_FALSE(io_.removeFolder(rootPath("tree")));
}

TEST_F(CrashFileIOPosixTest, CreationTimesAndPaths) {
    testsupport::writeFile(rootPath("dump.p"), "x");
    boost::posix_time::ptime created;
    const boost::posix_time::ptime before = boost::posix_time::second_clock::universal_time();
    ASSERT_TRUE(io_.getFileTime(rootPath("dump.p"), &created));
    // The difference may be zero or negative, because the clock reading is cut to whole seconds.
    // The bound catches an old time or a local time taken for UTC: five hours behind would give
    // 18000 seconds.
    EXPECT_LE((before - created).total_seconds(), 60);
    EXPECT_FALSE(io_.getFileTime(rootPath(""), &created)) << "a folder has no time here";
    EXPECT_FALSE(io_.getFileTime(rootPath("missing"), &created));

    EXPECT_EQ("/store/a.p", io_.joinPath("/store", "a.p"));
    // A separator is added without looking for one already there. POSIX treats the doubled slash
    // inside a path as a single one.
    EXPECT_EQ("/store//a.p", io_.joinPath("/store/", "a.p"));
}
