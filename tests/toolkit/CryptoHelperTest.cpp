/*
 * Pins down the text form of CryptoHelper's Blowfish encryption: the plain text is cut into slices
 * of 64 bytes, each written as 88 Base64 characters, while the cipher chains on from slice to
 * slice. The tests check sizes and round trips, compare the bytes with the openssl command, and
 * then feed in input that is cut short or lacks padding.
 */
#include "toolkit/CryptoHelper.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

const std::string kKey = "0123456789abcdef";

// Text without zero bytes, as the pages' authentication texts are.
std::string sampleText(std::size_t length) {
    std::string text;
    // The characters run from '!' (33) to 'z' (122) and then start again, so a zero byte cannot
    // occur.
    for (std::size_t i = 0; i < length; ++i)
        text += static_cast<char>('!' + i % 90);
    return text;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Unsigned, because a negative char would shift to a negative index into digits.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 0xF];
    }
    return out;
}

// Blowfish-CBC with a zero vector by the openssl command, as an independent
// reference; empty when the command is missing or fails.
std::string opensslBlowfish(const std::string& plain) {
    const std::string input = testsupport::rootPath("plain.bin");
    testsupport::writeFile(input, plain);
    // With -nopad openssl takes only whole groups of 8 bytes, so the caller must fill up the plain
    // text itself.
    std::string out;
    if (testsupport::runProgram({"openssl", "enc", "-bf-cbc", "-provider", "legacy", "-provider", "default", "-nopad",
                                 "-iv", "0000000000000000", "-K", hex(kKey), "-in", input},
                                &out) != 0)
        return std::string();
    return out;
}

}  // namespace

TEST(CryptoHelperTest, Base64HasNoLineBreaksAndStopsAtNul) {
    EXPECT_EQ(CryptoHelper::Base64Encode("", 0), "");
    EXPECT_EQ(CryptoHelper::Base64Encode("f", 1), "Zg==");
    const std::string long_ = sampleText(100);
    const std::string text = CryptoHelper::Base64Encode(long_.data(), long_.size());
    // 100 bytes make 34 groups of three, the last one begun by a single byte: 34 * 4 = 136.
    EXPECT_EQ(text.size(), 136u);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(CryptoHelper::Base64Decode(text), long_);
    // The length 9 is given because the literal would otherwise end at its zero byte; what follows
    // that byte must not be decoded.
    EXPECT_EQ(CryptoHelper::Base64Decode(std::string("Zm9v\0YmFy", 9)), "foo");
    EXPECT_EQ(CryptoHelper::Base64Decode(""), "");
}

TEST(CryptoHelperTest, EncryptionWritesOneBlockOf88CharactersPerSlice) {
    const std::string plain = sampleText(100);
    const std::string encrypted = CryptoHelper::BlowfishCrypt(plain, kKey, CryptoHelper::Encrypt);
    // 100 bytes are one slice of 64 and one of 36, so 2 * 88 characters.
    ASSERT_EQ(encrypted.size(), 176u);
    // Even the short slice's block stands for 64 bytes. 64 is 21 * 3 + 1, so each block ends in
    // two padding signs.
    EXPECT_EQ(encrypted.substr(86, 2), "==");
    EXPECT_EQ(encrypted.substr(174, 2), "==");
    EXPECT_EQ(CryptoHelper::BlowfishCryptString(encrypted, kKey), plain);
    // A wrong key is not reported: it gives other text rather than an exception.
    EXPECT_NE(CryptoHelper::BlowfishCryptString(encrypted, "another key"), plain);

    EXPECT_EQ(CryptoHelper::BlowfishCrypt("", kKey, CryptoHelper::Encrypt), "");
    EXPECT_EQ(CryptoHelper::BlowfishCryptString("", kKey), "");
}

TEST(CryptoHelperTest, SlicesChainAsOneCbcStreamWithAZeroVector) {
    const std::string plain = sampleText(100);
    // 100 bytes: the second slice's cipher covers 40 bytes (36 and 4 zero bytes).
    const std::string reference = opensslBlowfish(plain + std::string(4, '\0'));
    if (reference.empty())
        GTEST_SKIP() << "openssl with the legacy provider is not available";
    ASSERT_EQ(reference.size(), 104u);
    const std::string encrypted = CryptoHelper::BlowfishCrypt(plain, kKey, CryptoHelper::Encrypt);
    EXPECT_EQ(CryptoHelper::Base64Decode(encrypted.substr(0, 88)), reference.substr(0, 64));
    // The 40 cipher bytes of the second slice are filled up with 24 plain zero bytes to 64, and
    // these are not encrypted.
    EXPECT_EQ(CryptoHelper::Base64Decode(encrypted.substr(88)), reference.substr(64) + std::string(24, '\0'));
}

TEST(CryptoHelperTest, ALastSliceOfWholeGroupsDecryptsTheZeroPaddingToo) {
    // 72 bytes: the last slice fills one whole group, so the zero bytes of its
    // block decrypt to bytes that run on up to the first zero among them.
    const std::string plain = sampleText(72);
    const std::string decrypted =
        CryptoHelper::BlowfishCryptString(CryptoHelper::BlowfishCrypt(plain, kKey, CryptoHelper::Encrypt), kKey);
    // 72 is 64 + 8. Only the first 72 bytes are compared, as the tail depends on the key; two
    // slices of 64 bound the whole at 128.
    EXPECT_EQ(decrypted.substr(0, 72), plain);
    EXPECT_LE(decrypted.size(), 128u);
    EXPECT_EQ(decrypted.find('\0'), std::string::npos);
}

TEST(CryptoHelperTest, AShortLastSliceIsDecryptedAsFarAsItGoes) {
    const std::string plain = sampleText(100);
    const std::string encrypted = CryptoHelper::BlowfishCrypt(plain, kKey, CryptoHelper::Encrypt);
    const std::string decrypted = CryptoHelper::BlowfishCryptString(encrypted.substr(0, 88 + 44), kKey);
    EXPECT_EQ(decrypted.substr(0, 64), plain.substr(0, 64));
    // The 44 characters left of the second block decode to at most 44 / 4 * 3 = 33 bytes, after
    // the 64 of the whole first slice.
    EXPECT_LE(decrypted.size(), 64u + 33u);
}

TEST(CryptoHelperTest, ASliceWithoutPaddingThrows) {
    // 88 characters without "=" decode to 66 bytes.
    EXPECT_THROW(CryptoHelper::BlowfishCryptString(std::string(88, 'A'), kKey), BlowCryptorException);
    // The good block comes first, so this shows that later slices are checked as well.
    const std::string good = CryptoHelper::BlowfishCrypt(sampleText(10), kKey, CryptoHelper::Encrypt);
    EXPECT_THROW(CryptoHelper::BlowfishCryptString(good + std::string(88, 'A'), kKey), BlowCryptorException);
}
