/*
 * Exercises a set of free helper functions: splitting text, reading files, error and exception
 * text, GUIDs, protected strings, MD5 and Base64. Tests that need files write them below a test
 * root and compare exact bytes or digests. An in-memory stream lets the MD5 code be watched as it
 * rewinds, reads to the end and meets a read failure.
 */
#include "platform/ErrorText.h"
#include "platform/Protect.h"
#include "toolkit/WinToolkit.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <set>

using namespace MovaroWinToolkit;

namespace {

using Pieces = std::vector<std::string>;

// A stream over bytes that can be made to fail after some reads.
class MemoryStream : public IStream {
public:
    // A count of 0 or more allows that many reads before they fail. The default of -1 is neither 0
    // nor counted down in read, so such a stream never fails.
    explicit MemoryStream(std::string bytes, int readsBeforeFailure = -1)
        : bytes_(std::move(bytes)), readsLeft_(readsBeforeFailure) {}
    bool seek(uint64_t offset) override {
        // Clamping keeps position_ within the data, so the subtraction in read cannot wrap around.
        position_ = std::min<std::size_t>(offset, bytes_.size());
        return true;
    }
    bool read(void* buffer, std::size_t size, std::size_t& bytesRead) override {
        if (readsLeft_ == 0)
            return false;
        if (readsLeft_ > 0)
            --readsLeft_;
        // At the end of the data this is 0 and the call still returns true; false is reserved for
        // the failure.
        bytesRead = std::min(size, bytes_.size() - position_);
        std::memcpy(buffer, bytes_.data() + position_, bytesRead);
        position_ += bytesRead;
        return true;
    }
    std::size_t position() const { return position_; }

private:
    std::string bytes_;
    std::size_t position_ = 0;
    int readsLeft_;
};

const char kEmptyMd5[] = "D41D8CD98F00B204E9800998ECF8427E";

}  // namespace

TEST(WinToolkitTest, SplitKeepsEmptyPieces) {
    struct Case {
        std::string text;
        std::string delimiter;
        Pieces pieces;
    };
    // A delimiter at the end yields a last empty piece, an empty text yields one empty piece, and
    // an empty delimiter leaves the text whole.
    const Case cases[] = {
        {"Artist - Title - ", " - ", {"Artist", "Title", ""}},
        {"", " - ", {""}},
        {"a,,b", ",", {"a", "", "b"}},
        {"no match", ";", {"no match"}},
        {"whole", "", {"whole"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitString(c.text, c.delimiter), c.pieces) << c.text;

    // Here the second field is a set of single characters: ";," splits at either one.
    const Case anyOf[] = {
        {"a;b,c;", ";,", {"a", "b", "c", ""}},
        {"", ";", {""}},
        {"whole", "", {"whole"}},
    };
    for (const Case& c : anyOf)
        EXPECT_EQ(SplitByAnyOf(c.text, c.delimiter), c.pieces) << c.text;
}

TEST(WinToolkitTest, ReadFileToStringReadsBytesOrNothing) {
    // The length is given because the text contains a NUL. The \r\n must come back unconverted.
    const std::string bytes("a\0b\xff\r\n", 6);
    testsupport::writeFile(testsupport::rootPath("file.bin"), bytes);
    testsupport::writeFile(testsupport::rootPath("empty"), "");
    EXPECT_EQ(ReadFileToString(testsupport::rootPath("file.bin")), bytes);
    EXPECT_EQ(ReadFileToString(testsupport::rootPath("empty")), "");
    EXPECT_EQ(ReadFileToString(testsupport::root()), "");
    EXPECT_EQ(ReadFileToString(""), "");
    EXPECT_EQ(ReadFileToString(testsupport::rootPath("missing")), "");
    EXPECT_EQ(platform::lastError(), platform::WinError::FileNotFound);
}

TEST(WinToolkitTest, LastErrorTextEndsWithTheWindowsLineBreak) {
    platform::setLastError(platform::WinError::InternetTimeout);
    EXPECT_EQ(GetLastErrorText(), "The operation timed out.\r\n");
    platform::setLastError(platform::WinError::FileNotFound);
    EXPECT_EQ(GetLastErrorText(), std::string(std::strerror(ENOENT)) + "\r\n");
    platform::setLastError(987654);
    // An unknown code gives an empty text, without even the line break.
    EXPECT_EQ(GetLastErrorText(), "");
}

TEST(WinToolkitTest, GuidsAreLowerCaseAndFresh) {
    const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string guid = CreateGuidString();
        EXPECT_TRUE(std::regex_match(guid, shape)) << guid;
        seen.insert(guid);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(WinToolkitTest, ExceptionRecordText) {
    EXPECT_EQ(FormatExceptionRecord(nullptr), "Unknown\r\nat Unknown.Unknown(Unknown:0)");
    siginfo_t info {};
    info.si_signo = SIGSEGV;
    // The address needs 36 bits, so a cut to 32 would show in the text. SIGSEGV is 11 on Linux,
    // hence 0xB.
    info.si_addr = reinterpret_cast<void*>(0xDEADBEEF0ull);
    EXPECT_EQ(FormatExceptionRecord(&info),
              "ExceptionCode=0xB, ExceptionAddress=0xDEADBEEF0\r\nat ExceptionCode=0xB.ExceptionAddress=0xDEADBEEF0(Unknown:0)");
}

TEST(WinToolkitTest, ProtectedTextIsBase64AndOpensOnlyForItsUser) {
    std::string stored;
    ASSERT_TRUE(ProtectString(stored, "refresh token \xC3\xA9"));
    EXPECT_TRUE(std::regex_match(stored, std::regex("[A-Za-z0-9+/]+=*")));
    std::string plain = "untouched";
    ASSERT_TRUE(UnprotectString(plain, stored));
    EXPECT_EQ(plain, "refresh token \xC3\xA9");

    // Text that is not Base64, empty or cut in half is refused, and the output must keep its
    // earlier content.
    for (const std::string& bad : {std::string("not base64 at all!"), std::string(""), stored.substr(0, stored.size() / 2)}) {
        plain = "untouched";
        EXPECT_FALSE(UnprotectString(plain, bad)) << bad;
        EXPECT_EQ(plain, "untouched");
    }
    // Another user's key.
    testsupport::writeFile(platform::Protect::keyPath(), std::string(32, 'u'));
    plain = "untouched";
    // The key file was replaced after the text was protected, so UnprotectString has to read the
    // key anew; an old key kept in memory would still open the text.
    EXPECT_FALSE(UnprotectString(plain, stored));
    EXPECT_EQ(plain, "untouched");
}

TEST(WinToolkitTest, Md5OfFile) {
    testsupport::writeFile(testsupport::rootPath("empty"), "");
    testsupport::writeFile(testsupport::rootPath("abc"), "abc");
    // Far more than one 4096-byte block, and not a multiple of it.
    testsupport::writeFile(testsupport::rootPath("million"), std::string(1000000, 'a'));

    EXPECT_EQ(Md5OfFile(testsupport::rootPath("empty")), kEmptyMd5);
    // A missing file digests like an empty one, while an empty path gives no digest.
    EXPECT_EQ(Md5OfFile(testsupport::rootPath("missing")), kEmptyMd5);
    EXPECT_EQ(Md5OfFile(""), "");
    EXPECT_EQ(Md5OfFile(testsupport::rootPath("abc")), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(Md5OfFile(testsupport::rootPath("million")), "7707D6AE4E027C70EEA2A935C2296F21");
}

TEST(WinToolkitTest, Md5OfStreamRewindsAndStopsAtAFailure) {
    EXPECT_EQ(Md5OfStream(nullptr), "");

    MemoryStream stream(std::string(1000000, 'a'));
    std::size_t ignored = 0;
    char skip[10];
    // Moves ten bytes in, so the digest matches only if Md5OfStream seeks back to the start.
    stream.read(skip, sizeof(skip), ignored);
    EXPECT_EQ(Md5OfStream(&stream), "7707D6AE4E027C70EEA2A935C2296F21");
    EXPECT_EQ(stream.position(), 1000000u);

    // One good block of 4096 'a's, then the stream fails.
    MemoryStream failing(std::string(10000, 'a'), 1);
    MemoryStream firstBlock(std::string(4096, 'a'));
    // A failure ends the digest at what was read before it. The two sides agree only while
    // Md5OfStream reads 4096 bytes at a time.
    EXPECT_EQ(Md5OfStream(&failing), Md5OfStream(&firstBlock));
}

TEST(WinToolkitTest, Base64Encode) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // The bytes 00 FF FE split into the 6-bit groups 0, 15, 63 and 62, which are A, P, / and +.
    const Case cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"},
        {std::string("\0\xff\xfe", 3), "AP/+"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Base64Encode(c.bytes.data(), c.bytes.size()), c.text);
        EXPECT_EQ(Base64Decode(c.text), c.bytes);
    }
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    EXPECT_EQ(Base64Decode(Base64Encode(all.data(), all.size())), all);
}

TEST(WinToolkitTest, Base64DecodeStopsAtTheFirstForeignCharacter) {
    struct Case {
        std::string text;
        std::string bytes;
    };
    // A lone last character carries 6 bits, too few for a byte, and is dropped: "Zm9vY" gives
    // "foo". Padding ends the decoding but is not required: "Zg" gives "f".
    const Case cases[] = {
        {"Zm9v\nYmFy", "foo"},
        {"Zm8=Zm9v", "fo"},
        {"Zg", "f"},
        {"Zm9vY", "foo"},
        {"Z", ""},
        {"!Zm9v", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
}
