/*
 * Exercises ZipWriter on real files and checks the finished archives with readers separate from
 * it: the unzip tool, Python's zipfile through readZip, and localHeaders, which decodes the raw
 * bytes. The usual path is to create an archive, add entries from files written under the test
 * root, close it and then inspect it; inspection has to come last because closeArchive writes the
 * central directory. Further tests pin down the error codes, the lasting effect of a failed write,
 * and which files addFolder picks up.
 */
#include "diagnostics/ZipWriter.h"

#include "tests/diagnostics/ZipInspection.h"
#include "tests/support/TestSupport.h"
#include "toolkit/TextConversion.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <ctime>
#include <random>

using MovaroWinToolkit::Utf8ToUtf16;
using testsupport::rootPath;

namespace {

std::wstring wide(const std::string& text) {
    return Utf8ToUtf16(text);
}

// The files share one folder under the test root, so a name used again within a test replaces the
// earlier content.
std::string source(const std::string& name, const std::string& content) {
    const std::string path = rootPath("sources/" + name);
    testsupport::writeFile(path, content);
    return path;
}

// Returns void because ASSERT_EQ needs that; a failure leaves only this helper, not the calling
// test. The first timeval is the access time, the second the modification time, both on a whole
// second.
void setModificationTime(const std::string& path, time_t time) {
    struct timeval times[2] = {{time, 0}, {time, 0}};
    ASSERT_EQ(0, ::utimes(path.c_str(), times));
}

// Alternates stretches of about 1000 bytes, repeated text while size / 1000 is even and generator
// output while it is odd, so one file holds data that packs well and data that does not. The fixed
// seed gives the same bytes on each run. The result can pass the requested size, because text is
// added nine bytes at a time: for 102417 the last stretch starts at 102000, 46 lines reach 102414,
// and one more makes 102423.
std::string mixedBytes(std::size_t size) {
    std::mt19937 random(7);
    std::string bytes;
    while (bytes.size() < size)
        bytes += (bytes.size() / 1000) % 2 ? std::string(1, static_cast<char>(random())) : std::string("log line\n");
    return bytes;
}

}  // namespace

TEST(ZipWriterTest, EntriesReadBackByIndependentReaders) {
    struct Case {
        const char* name;
        std::string content;
        int method;
        int flags;
    };
    // The expected method goes with the extension, not the data: the .ZIP and .tgz entries hold
    // plain text and are still stored (0), and upper case counts too. An empty file keeps method 8
    // like other logs.
    const Case cases[] = {
        {"notes.txt", "a text that compresses, a text that compresses, a text that compresses\n", 8, 2},
        {"Archive.ZIP", "PK stored as it is", 0, 0},
        {"bundle.tgz", "already packed", 0, 0},
        {"empty.log", "", 8, 2},
        {"large.bin", mixedBytes(100 * 1024 + 17), 8, 2},
    };
    const std::string archive = rootPath("out.zip");
    std::unique_ptr<ZipWriter> zip = ZipWriter::createArchive(wide(archive));
    ASSERT_TRUE(zip);
    for (const Case& item : cases)
        ASSERT_EQ(ZipWriter::ZipOk, zip->addFile(wide(item.name), wide(source(item.name, item.content)),
                                                 ZipWriter::KindFile))
            << item.name;
    // A folder has no source file, so its path is empty; the writer adds the trailing slash
    // checked below.
    ASSERT_EQ(ZipWriter::ZipOk, zip->addFile(L"Sub", std::wstring(), ZipWriter::KindFolder));
    ASSERT_EQ(ZipWriter::ZipOk, zip->closeArchive());

    EXPECT_TRUE(ziptest::unzipAccepts(archive));
    std::optional<std::vector<ziptest::Entry>> entries = ziptest::readZip(archive);
    ASSERT_TRUE(entries);
    // One more than the cases, for the folder; the loop below indexes both lists together, so a
    // mismatch must stop the test here.
    ASSERT_EQ(std::size(cases) + 1, entries->size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const ziptest::Entry& entry = (*entries)[i];
        EXPECT_EQ(cases[i].name, entry.name);
        EXPECT_EQ(cases[i].method, entry.method) << entry.name;
        EXPECT_EQ(cases[i].flags, entry.flags) << entry.name;
        EXPECT_EQ(cases[i].content, entry.content) << entry.name;
        // The upper 16 bits are the Unix mode: 0x8180 is octal 100600, a regular file its owner
        // may read and write. The low byte, for DOS attributes, is empty.
        EXPECT_EQ(0x81800000u, entry.externalAttributes) << entry.name;
        // Four header bytes, a flags byte and one four-byte time make 9, so the length stored in
        // the header is 5.
        ASSERT_EQ(9u, entry.centralExtra.size());
        EXPECT_EQ(std::string("\x55\x54\x05\x00\x07", 5), entry.centralExtra.substr(0, 5));
    }
    EXPECT_EQ(0u, (*entries)[3].crc) << "an empty file has CRC 0";
    const ziptest::Entry& folder = entries->back();
    EXPECT_EQ("Sub/", folder.name);
    EXPECT_EQ(0, folder.method);
    // 0x41C0 is octal 40700, a folder open to its owner only; 0x10 is the DOS directory attribute.
    EXPECT_EQ(0x41C00010u, folder.externalAttributes);

    // The local headers: rewritten in place, no data descriptor, the long
    // form of the timestamp field.
    const std::vector<ziptest::LocalHeader> headers = ziptest::localHeaders(testsupport::readFile(archive));
    ASSERT_EQ(entries->size(), headers.size());
    for (std::size_t i = 0; i < headers.size(); ++i) {
        EXPECT_EQ(20, headers[i].version);
        EXPECT_EQ((*entries)[i].flags, headers[i].flags);
        EXPECT_EQ((*entries)[i].crc, headers[i].crc);
        EXPECT_EQ((*entries)[i].size, headers[i].uncompressedSize);
        // Four header bytes, a flags byte and three four-byte times make 17, so the stored length
        // is 0x0D, that is 13.
        ASSERT_EQ(17u, headers[i].extra.size());
        EXPECT_EQ(std::string("\x55\x54\x0D\x00\x07", 5), headers[i].extra.substr(0, 5));
    }
}

TEST(ZipWriterTest, TimesAndAttributesOfTheSourceFile) {
    const std::string readOnly = source("old.txt", "old");
    const time_t written = 1622548800;  // 2021-06-01 12:00:00 UTC
    setModificationTime(readOnly, written);
    ASSERT_EQ(0, ::chmod(readOnly.c_str(), 0444));
    const std::string future = source("future.txt", "later");
    const time_t later = 2240611200;  // 2041-01-01 00:00:00 UTC
    setModificationTime(future, later);

    const std::string archive = rootPath("times.zip");
    std::unique_ptr<ZipWriter> zip = ZipWriter::createArchive(wide(archive));
    ASSERT_TRUE(zip);
    ASSERT_EQ(ZipWriter::ZipOk, zip->addFile(L"old.txt", wide(readOnly), ZipWriter::KindFile));
    ASSERT_EQ(ZipWriter::ZipOk, zip->addFile(L"future.txt", wide(future), ZipWriter::KindFile));
    ASSERT_EQ(ZipWriter::ZipOk, zip->closeArchive());

    std::optional<std::vector<ziptest::Entry>> entries = ziptest::readZip(archive);
    ASSERT_TRUE(entries);
    // The source has mode 0444, yet only the owner's bit is expected: 0x8100 is octal 100400.
    EXPECT_EQ(0x81000001u, (*entries)[0].externalAttributes) << "read-only: no owner write bit, DOS read-only";
    // The modification time follows the four header bytes and the flags byte, hence offset 5.
    EXPECT_EQ(static_cast<uint32_t>(written), ziptest::read32((*entries)[0].centralExtra, 5));

    const std::vector<ziptest::LocalHeader> headers = ziptest::localHeaders(testsupport::readFile(archive));
    struct tm local {};
    ::localtime_r(&written, &local);
    // DOS dates count from 1980 and tm_year from 1900, hence the 80. For 1 June 2021 this gives 41
    // << 9 | 6 << 5 | 1 = 21185. The field holds local time, so the expectation is computed in the
    // machine's zone.
    EXPECT_EQ(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday, headers[0].dosDate);
    // Only five bits are left for the seconds, so they are kept in steps of two.
    EXPECT_EQ((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2), headers[0].dosTime);
    EXPECT_EQ(static_cast<uint32_t>(written), ziptest::read32(headers[0].extra, 5));

    // Beyond 2037 the timestamp keeps the time of day on 31 December 2037.
    ::localtime_r(&later, &local);
    local.tm_year = 137;
    local.tm_mon = 11;
    local.tm_mday = 31;
    // With -1, mktime works out daylight saving for the new date instead of keeping the answer for
    // 2041. In UTC the result is 2145830400, which still fits a signed 32-bit time.
    local.tm_isdst = -1;
    EXPECT_EQ(static_cast<uint32_t>(::mktime(&local)), ziptest::read32(headers[1].extra, 5));
}

TEST(ZipWriterTest, NamesAreKeptInTheZipCodePage) {
    const std::string archive = rootPath("names.zip");
    std::unique_ptr<ZipWriter> zip = ZipWriter::createArchive(wide(archive));
    ASSERT_TRUE(zip);
    const std::string file = source("content.txt", "x");
    ASSERT_EQ(ZipWriter::ZipOk, zip->addFile(wide("Résumé ü.txt"), wide(file), ZipWriter::KindFile));
    ASSERT_EQ(ZipWriter::ZipOk, zip->addFile(wide("日本.txt"), wide(file), ZipWriter::KindFile));
    // Backslashes must come out as slashes, the separator ZIP names use.
    ASSERT_EQ(ZipWriter::ZipOk, zip->addFile(L"Logs\\day\\a.txt", wide(file), ZipWriter::KindFile));
    ASSERT_EQ(ZipWriter::ZipOk, zip->closeArchive());

    std::optional<std::vector<ziptest::Entry>> entries = ziptest::readZip(archive);
    ASSERT_TRUE(entries);
    ASSERT_EQ(3u, entries->size());
    EXPECT_EQ("Résumé ü.txt", (*entries)[0].name);
    EXPECT_EQ("??.txt", (*entries)[1].name) << "characters the code page lacks";
    EXPECT_EQ("Logs/day/a.txt", (*entries)[2].name);
    EXPECT_EQ(0, (*entries)[0].flags & 0x800) << "no UTF-8 flag: the names are CP437";
    EXPECT_TRUE(ziptest::unzipAccepts(archive));
}

TEST(ZipWriterTest, FailedEntriesAndClosing) {
    const std::string archive = rootPath("errors.zip");
    std::unique_ptr<ZipWriter> zip = ZipWriter::createArchive(wide(archive));
    ASSERT_TRUE(zip);
    const std::string file = source("kept.txt", "kept");
    EXPECT_EQ(ZipWriter::ZipCannotOpen, zip->addFile(L"missing.txt", wide(rootPath("missing.txt")),
                                                     ZipWriter::KindFile));
    // The folder exists because source() wrote into it above, so this covers a path that is
    // present but no regular file.
    EXPECT_EQ(ZipWriter::ZipCannotOpen, zip->addFile(L"folder", wide(rootPath("sources")), ZipWriter::KindFile));
    EXPECT_EQ(ZipWriter::ZipInvalidArgument, zip->addFile(L"", wide(file), ZipWriter::KindFile));
    EXPECT_EQ(ZipWriter::ZipInvalidArgument, zip->addFile(L"kind3", wide(file), 3));
    EXPECT_EQ(ZipWriter::ZipInvalidArgument, zip->addFile(std::wstring(519, L'n'), wide(file), ZipWriter::KindFile));
    // The refusals above leave the writer usable, unlike the write failure in the next test.
    ASSERT_EQ(ZipWriter::ZipOk, zip->addFile(L"kept.txt", wide(file), ZipWriter::KindFile));
    ASSERT_EQ(ZipWriter::ZipOk, zip->closeArchive());
    const std::string closed = testsupport::readFile(archive);

    EXPECT_EQ(ZipWriter::ZipAlreadyClosed, zip->addFile(L"late.txt", wide(file), ZipWriter::KindFile));
    EXPECT_EQ(ZipWriter::ZipAlreadyClosed, zip->closeArchive());
    EXPECT_EQ(closed, testsupport::readFile(archive)) << "the directory is written once";
    std::optional<std::vector<ziptest::Entry>> entries = ziptest::readZip(archive);
    ASSERT_TRUE(entries);
    ASSERT_EQ(1u, entries->size()) << "failed entries leave nothing behind";
    EXPECT_EQ("kept", (*entries)[0].content);

    // Parent folders are not created; the result is a null pointer.
    EXPECT_FALSE(ZipWriter::createArchive(wide(rootPath("no/such/folder/x.zip"))));
}

TEST(ZipWriterTest, AWriteFailureLeavesTheArchiveUnusable) {
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    // /dev/full opens normally but fails writes for lack of space, so the error shows in the first
    // addFile, not in createArchive. After it, new entries are refused with ZipPreviousError,
    // while closeArchive names the write failure itself.
    std::unique_ptr<ZipWriter> zip = ZipWriter::createArchive(L"/dev/full");
    ASSERT_TRUE(zip);
    const std::string file = source("a.txt", "a");
    EXPECT_EQ(ZipWriter::ZipWriteFailed, zip->addFile(L"a.txt", wide(file), ZipWriter::KindFile));
    EXPECT_EQ(ZipWriter::ZipPreviousError, zip->addFile(L"b.txt", wide(file), ZipWriter::KindFile));
    EXPECT_EQ(ZipWriter::ZipWriteFailed, zip->closeArchive());
}

TEST(ZipWriterTest, FolderWalk) {
    const std::string logs = rootPath("data/Logs");
    // Written in the order b, A so that the sorted result below cannot come from the order of
    // creation.
    testsupport::writeFile(logs + "/b.txt", "b");
    testsupport::writeFile(logs + "/A.txt", "a");
    testsupport::writeFile(logs + "/sub/c.txt", "c");
    ASSERT_EQ(0, ::mkdir((logs + "/empty").c_str(), 0700));
    testsupport::writeFile(rootPath("outside/secret.txt"), "secret");
    ASSERT_EQ(0, ::symlink(rootPath("outside/secret.txt").c_str(), (logs + "/link.txt").c_str()));
    ASSERT_EQ(0, ::symlink(rootPath("outside").c_str(), (logs + "/linked").c_str()));
    // Opening a pipe that has no writer would block, so the walk has to look at the file type
    // first.
    ASSERT_EQ(0, ::mkfifo((logs + "/pipe").c_str(), 0600));
    testsupport::writeFile(rootPath("data/Queue/x-LumbraService-1.wer"), "report");
    testsupport::writeFile(rootPath("data/Queue/other.wer"), "other");

    const std::string archive = rootPath("walk.zip");
    std::unique_ptr<ZipWriter> zip = ZipWriter::createArchive(wide(archive));
    ASSERT_TRUE(zip);
    EXPECT_TRUE(zip->addFolder(wide(rootPath("data")), std::wstring(L"Logs"), L"*"));
    // The pattern is lower case and the file name is not, so the match must ignore case; other.wer
    // stays out.
    EXPECT_TRUE(zip->addFolder(wide(rootPath("data")), std::wstring(L"Queue"), L"*lumbraservice*"));
    EXPECT_FALSE(zip->addFolder(wide(rootPath("data")), std::wstring(L"Queue"), L"*nothing*"));
    EXPECT_FALSE(zip->addFolder(wide(rootPath("data")), std::wstring(L"Missing"), L"*"));
    ASSERT_EQ(ZipWriter::ZipOk, zip->closeArchive());

    std::optional<std::vector<ziptest::Entry>> entries = ziptest::readZip(archive);
    ASSERT_TRUE(entries);
    std::vector<std::string> names;
    for (const ziptest::Entry& entry : *entries)
        names.push_back(entry.name);
    // Repeated entries count: Queue/ appears once for the walk that matched and once for the walk
    // that found nothing and returned false.
    const std::vector<std::string> expected = {"Logs/", "Logs/A.txt", "Logs/b.txt", "Logs/empty/", "Logs/sub/",
                                               "Logs/sub/c.txt", "Queue/", "Queue/x-LumbraService-1.wer",
                                               "Queue/", "Missing/"};
    EXPECT_EQ(expected, names) << "links and special files are left out; a failed walk keeps its folder entry";
}
