/*
 * Checks that Protect turns strings into blobs and back with one key kept in a file. The tests
 * reach that file through keyPath(): they let protect() make it, then read it, replace it, change
 * its mode or put something else in its place, and see which blobs still open. A call that fails
 * must return false and leave its output string alone, which the outputs preset to "untouched"
 * show.
 */
#include "platform/Protect.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/OrdinaryUser.h"

using platform::Protect;

TEST(ProtectTest, RoundTripsAnyBytesWithAFreshNonceEachTime) {
    // The bytes that begin with NUL are given with their length, since a string built from the
    // bare literal would stop at the NUL and be empty.
    const std::string cases[] = {"", "p", "refresh-token-0123456789", std::string("\0\1\2\xff", 4), std::string(5000, 'x')};
    for (const std::string& plain : cases) {
        std::string first;
        std::string second;
        ASSERT_TRUE(Protect::protect(plain, first));
        ASSERT_TRUE(Protect::protect(plain, second));
        // A blob is 29 bytes longer than its text: 29 bytes for the empty text, 5029 for the 5000
        // letters.
        EXPECT_EQ(first.size(), 1 + 12 + plain.size() + 16);
        EXPECT_EQ(first[0], '\x01');
        EXPECT_NE(first, second);
        std::string back = "untouched";
        ASSERT_TRUE(Protect::unprotect(first, back));
        EXPECT_EQ(back, plain);
    }
}

TEST(ProtectTest, KeyFileIsPrivateAndMadeOnce) {
    std::string blob;
    ASSERT_TRUE(Protect::protect("a", blob));
    const std::string key = testsupport::readFile(Protect::keyPath());
    EXPECT_EQ(key.size(), 32u);
    struct stat info {};
    ASSERT_EQ(::stat(Protect::keyPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A new key here would leave earlier blobs unreadable, so the second protect() must use the
    // key it finds.
    ASSERT_TRUE(Protect::protect("b", blob));
    EXPECT_EQ(testsupport::readFile(Protect::keyPath()), key);
}

TEST(ProtectTest, ThreadsMakingTheKeyAtOnceAllProtectWithIt) {
    constexpr int kThreads = 8;
    std::vector<std::string> blobs(kThreads);
    // char and not bool, because vector<bool> packs its elements together and threads writing
    // neighbouring ones would race. Both vectors have their full size before the threads start, so
    // no element moves under them.
    std::vector<char> protectedOk(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] { protectedOk[i] = Protect::protect("value", blobs[i]); });
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kThreads; ++i) {
        ASSERT_TRUE(protectedOk[i]) << "thread " << i;
        std::string back;
        // Had two threads each kept a key of their own, the blob made with the one not in the file
        // would fail to open here.
        EXPECT_TRUE(Protect::unprotect(blobs[i], back));
        EXPECT_EQ("value", back);
    }
}

TEST(ProtectTest, ForeignDamagedOrUnkeyedBlobsDoNotOpen) {
    std::string blob;
    ASSERT_TRUE(Protect::protect("secret", blob));

    std::string flipped = blob;
    // The blob of "secret" has 35 bytes, so this flips one bit of the byte at index 17.
    flipped[flipped.size() / 2] ^= 0x01;
    std::string otherVersion = blob;
    otherVersion[0] = '\x02';
    // 28 bytes are one fewer than the blob of an empty text, so that piece is too short for any
    // blob. The next lacks only its last byte.
    const std::string failures[] = {"", blob.substr(0, 28), blob.substr(0, blob.size() - 1), flipped, otherVersion};
    for (const std::string& bad : failures) {
        std::string plain = "untouched";
        EXPECT_FALSE(Protect::unprotect(bad, plain));
        EXPECT_EQ(plain, "untouched");
    }

    // The same blob under another user's key.
    testsupport::writeFile(Protect::keyPath(), std::string(32, 'k'));
    // With the mode private and the length right, only the key's bytes can be the cause of the
    // refusal.
    ASSERT_EQ(::chmod(Protect::keyPath().c_str(), 0600), 0);
    std::string plain = "untouched";
    EXPECT_FALSE(Protect::unprotect(blob, plain));
    EXPECT_EQ(plain, "untouched");
}

TEST(ProtectTest, AKeyOthersCanReadIsRefused) {
    std::string blob;
    ASSERT_TRUE(Protect::protect("secret", blob));
    // Mode 0644 makes the key unusable in both directions, although its bytes are still the right
    // ones.
    ASSERT_EQ(::chmod(Protect::keyPath().c_str(), 0644), 0);
    std::string plain;
    EXPECT_FALSE(Protect::unprotect(blob, plain));
    EXPECT_FALSE(Protect::protect("more", blob));
}

namespace {

// A static store, so that the log callback can reach it without capturing anything.
std::vector<std::string>& loggedLines() {
    static std::vector<std::string> lines;
    return lines;
}

}  // namespace

// A file in the key's place that cannot serve as the key is left as it is:
// nothing protects or opens, and one line names the file and why, however
// often it is met. A named pipe there holds nothing up.
TEST(ProtectTest, AKeyFileThatCannotServeIsNamedOnce) {
    // place turns the good key file at path into the state under test, and reason must appear word
    // for word in the logged line. needsPermissions marks a case that proves nothing where the
    // process may pass over file modes, as root may.
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> place;
        std::string reason;
        bool needsPermissions = false;
    } cases[] = {
        {"others may read it", [](const std::string& path) { ASSERT_EQ(::chmod(path.c_str(), 0644), 0); },
         "others may read it (mode 0644)"},
        {"mode 000", [](const std::string& path) { ASSERT_EQ(::chmod(path.c_str(), 0), 0); },
         "it cannot be opened: Permission denied", true},
        {"cut short", [](const std::string& path) { testsupport::writeFile(path, "short"); },
         "it does not hold a key of 32 bytes"},
        {"a folder",
         [](const std::string& path) {
             std::filesystem::remove(path);
             // The inner folder keeps this one from being empty, so a plain remove could not clear
             // it away.
             std::filesystem::create_directories(path + "/inside");
         },
         "it is no regular file"},
        {"a named pipe",
         [](const std::string& path) {
             std::filesystem::remove(path);
             // By default, opening a named pipe for reading waits for a writer, and here none ever
             // comes.
             ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
         },
         "it is no regular file"},
    };
    const bool permissionsBind = testsupport::asOrdinaryUser([] {});
    Protect::setLog([](int, const std::string& text) { loggedLines().push_back(text); });
    const std::string path = Protect::keyPath();
    for (const Case& c : cases) {
        if (c.needsPermissions && !permissionsBind) {
            std::cout << "skipped \"" << c.name << "\": run as root, and the right to pass over file permissions "
                      << "cannot be dropped\n";
            continue;
        }
        // Clears away what the case before placed, so that protect() makes a fresh key and a blob
        // that opens until place() runs.
        std::filesystem::remove_all(path);
        std::string blob;
        ASSERT_TRUE(Protect::protect("secret", blob)) << c.name;
        c.place(path);
        loggedLines().clear();
        testsupport::asOrdinaryUser([&] {
            for (int round = 0; round < 2; ++round) {
                std::string plain = "untouched";
                EXPECT_FALSE(Protect::unprotect(blob, plain)) << c.name;
                EXPECT_EQ(plain, "untouched") << c.name;
                std::string more = "untouched";
                EXPECT_FALSE(Protect::protect("more", more)) << c.name;
                EXPECT_EQ(more, "untouched") << c.name;
            }
        });
        // The two rounds meet the file four times, twice to open and twice to protect, yet leave
        // one line.
        ASSERT_EQ(loggedLines().size(), 1u) << c.name;
        EXPECT_EQ(loggedLines()[0], "Protect: the key " + path + " is left as it is: " + c.reason +
                                        "; values protected with it read as empty and no value can be protected")
            << c.name;
        // symlink_status looks at the entry without opening it, so it works for the pipe and for
        // mode 000 too.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path))) << c.name;
    }
    Protect::setLog(nullptr);
}
