/*
 * Checks the zip archiver by writing real files under the test root, packing them through an
 * archive from the factory's create(), and listing the result with ziptest::readZip(), which does
 * not use the archiver. The usual order is create, add, close, then inspect. The last test leaves
 * that order on purpose and expects refusals.
 */
#include "diagnostics/FileArchiverZip.h"

#include "tests/diagnostics/ZipInspection.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using testsupport::rootPath;

namespace {

// An unreadable archive gives an empty list, so a comparison with expected names fails instead of
// dereferencing an empty optional.
std::vector<std::string> entryNames(const std::string& archive) {
    std::vector<std::string> names;
    if (std::optional<std::vector<ziptest::Entry>> entries = ziptest::readZip(archive)) {
        for (const ziptest::Entry& entry : *entries)
            names.push_back(entry.name);
    }
    return names;
}

}  // namespace

TEST(FileArchiverZipTest, FolderContentsLandAtTheTopLevel) {
    testsupport::writeFile(rootPath("logs/N/a.log"), "first");
    testsupport::writeFile(rootPath("logs/N/Sub/x.txt"), "nested");
    FileArchiverZip factory;
    EXPECT_EQ("zip", factory.getExtension());
    std::unique_ptr<IFileArchiver> archive = factory.create(rootPath("logs/N.zip"));
    ASSERT_TRUE(archive);
    EXPECT_TRUE(archive->addFolder(rootPath("logs/N/")));
    EXPECT_TRUE(archive->close());
    // Order matters in this comparison: the folder entry "Sub/" comes before its file, and no name
    // carries an "N/" prefix.
    EXPECT_EQ((std::vector<std::string>{"a.log", "Sub/", "Sub/x.txt"}), entryNames(rootPath("logs/N.zip")));
}

TEST(FileArchiverZipTest, FilesGoUnderTheirBareName) {
    testsupport::writeFile(rootPath("dumps/N.dmp"), "dump");
    FileArchiverZip factory;
    std::unique_ptr<IFileArchiver> archive = factory.create(rootPath("dumps/N.zip"));
    ASSERT_TRUE(archive);
    EXPECT_TRUE(archive->addFile(rootPath("dumps/N.dmp")));
    // Refused files must not spoil the archive: close() still succeeds below and N.dmp is the only
    // entry.
    EXPECT_FALSE(archive->addFile("N.dmp")) << "a path without a folder";
    EXPECT_FALSE(archive->addFile(rootPath("dumps/missing.dmp")));
    EXPECT_TRUE(archive->close());
    EXPECT_EQ(std::vector<std::string>{"N.dmp"}, entryNames(rootPath("dumps/N.zip")));
}

TEST(FileArchiverZipTest, NothingReachesAnArchiveThatIsNotOpen) {
    testsupport::writeFile(rootPath("a/file.txt"), "x");
    FileArchiverZip factory;
    EXPECT_FALSE(factory.close()) << "the factory is never opened";
    EXPECT_FALSE(factory.addFile(rootPath("a/file.txt")));
    EXPECT_FALSE(factory.create(rootPath("missing/folder/x.zip")));

    std::unique_ptr<IFileArchiver> archive = factory.create(rootPath("closed.zip"));
    ASSERT_TRUE(archive);
    ASSERT_TRUE(archive->close());
    // Taken after the first close(), so the comparison below shows that the refused calls left the
    // file's bytes alone, beyond merely returning false.
    const std::string closed = testsupport::readFile(rootPath("closed.zip"));
    EXPECT_FALSE(archive->addFile(rootPath("a/file.txt")));
    EXPECT_FALSE(archive->addFolder(rootPath("a")));
    EXPECT_FALSE(archive->close());
    EXPECT_EQ(closed, testsupport::readFile(rootPath("closed.zip")));
    EXPECT_EQ(22u, closed.size()) << "an archive without entries is the end record alone";
}
