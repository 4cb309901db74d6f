#include "platform/Protect.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>
#include <vector>

using platform::Protect;

TEST(ProtectTest, RoundTripsAnyBytesWithAFreshNonceEachTime) {
    const std::string cases[] = {"", "p", "refresh-token-0123456789", std::string("\0\1\2\xff", 4), std::string(5000, 'x')};
    for (const std::string& plain : cases) {
        std::string first;
        std::string second;
        ASSERT_TRUE(Protect::protect(plain, first));
        ASSERT_TRUE(Protect::protect(plain, second));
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
    ASSERT_TRUE(Protect::protect("b", blob));
    EXPECT_EQ(testsupport::readFile(Protect::keyPath()), key);
}

TEST(ProtectTest, ThreadsMakingTheKeyAtOnceAllProtectWithIt) {
    constexpr int kThreads = 8;
    std::vector<std::string> blobs(kThreads);
    std::vector<char> protectedOk(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] { protectedOk[i] = Protect::protect("value", blobs[i]); });
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kThreads; ++i) {
        ASSERT_TRUE(protectedOk[i]) << "thread " << i;
        std::string back;
        EXPECT_TRUE(Protect::unprotect(blobs[i], back));
        EXPECT_EQ("value", back);
    }
}

TEST(ProtectTest, ForeignDamagedOrUnkeyedBlobsDoNotOpen) {
    std::string blob;
    ASSERT_TRUE(Protect::protect("secret", blob));

    std::string flipped = blob;
    flipped[flipped.size() / 2] ^= 0x01;
    std::string otherVersion = blob;
    otherVersion[0] = '\x02';
    const std::string failures[] = {"", blob.substr(0, 28), blob.substr(0, blob.size() - 1), flipped, otherVersion};
    for (const std::string& bad : failures) {
        std::string plain = "untouched";
        EXPECT_FALSE(Protect::unprotect(bad, plain));
        EXPECT_EQ(plain, "untouched");
    }

    // The same blob under another user's key.
    testsupport::writeFile(Protect::keyPath(), std::string(32, 'k'));
    ASSERT_EQ(::chmod(Protect::keyPath().c_str(), 0600), 0);
    std::string plain = "untouched";
    EXPECT_FALSE(Protect::unprotect(blob, plain));
    EXPECT_EQ(plain, "untouched");
}

TEST(ProtectTest, AKeyOthersCanReadIsRefused) {
    std::string blob;
    ASSERT_TRUE(Protect::protect("secret", blob));
    ASSERT_EQ(::chmod(Protect::keyPath().c_str(), 0644), 0);
    std::string plain;
    EXPECT_FALSE(Protect::unprotect(blob, plain));
    EXPECT_FALSE(Protect::protect("more", blob));
}
