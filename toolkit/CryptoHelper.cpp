// BF_set_key and BF_cbc_encrypt are deprecated in OpenSSL 3 but still in
// libcrypto; the EVP form of Blowfish would need the legacy provider loaded.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "toolkit/CryptoHelper.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <openssl/bio.h>
#include <openssl/blowfish.h>
#include <openssl/evp.h>

namespace {

// Sixty-four bytes make 21 full groups of three and one byte over, so 22 groups of four
// characters: 88, the last two being "=" padding.
constexpr std::size_t kSliceBytes = 64;
constexpr std::size_t kSliceCharacters = 88;

struct BioDeleter {
    // Frees every BIO linked behind the head, so owning the filter is enough to own the source or
    // sink as well.
    void operator()(BIO* bio) const { BIO_free_all(bio); }
};
using BioChain = std::unique_ptr<BIO, BioDeleter>;

// A Base64 filter without line breaks in front of end; empty when either
// cannot be made.
BioChain base64Over(BIO* end) {
    // Takes ownership of end even on failure: whichever of the two exists is freed here, and
    // BIO_free accepts null.
    BIO* filter = BIO_new(BIO_f_base64());
    if (!end || !filter) {
        BIO_free(end);
        BIO_free(filter);
        return BioChain();
    }
    BIO_set_flags(filter, BIO_FLAGS_BASE64_NO_NL);
    return BioChain(BIO_push(filter, end));
}

}  // namespace

std::string CryptoHelper::Base64Encode(const void* bytes, std::size_t length) {
    if (length == 0)
        return std::string();
    // The sink belongs to the chain once base64Over returns; this raw pointer stays usable only
    // while the chain lives.
    BIO* sink = BIO_new(BIO_s_mem());
    BioChain chain = base64Over(sink);
    // The filter holds back an incomplete group of three bytes until the flush, which writes it
    // with its padding. Without the flush, the end of a 64-byte block would be missing.
    if (!chain || BIO_write(chain.get(), bytes, static_cast<int>(length)) != static_cast<int>(length) || BIO_flush(chain.get()) != 1)
        return std::string();
    char* text = nullptr;
    // This yields a pointer into the sink's own buffer, so the text is copied out before the chain
    // is freed.
    long size = BIO_get_mem_data(sink, &text);
    return size > 0 ? std::string(text, static_cast<std::size_t>(size)) : std::string();
}

std::string CryptoHelper::Base64Decode(const std::string& text) {
    // Building from c_str() cuts the text at its first NUL. The memory BIO reads this string in
    // place, so it is declared before the chain and outlives it.
    const std::string input(text.c_str());
    if (input.empty())
        return std::string();
    BioChain chain = base64Over(BIO_new_mem_buf(input.data(), static_cast<int>(input.size())));
    if (!chain)
        return std::string();
    std::string out;
    char buffer[64];
    int length;
    while ((length = BIO_read(chain.get(), buffer, sizeof(buffer))) > 0)
        out.append(buffer, static_cast<std::size_t>(length));
    return out;
}

std::string CryptoHelper::BlowfishCrypt(const std::string& text, const std::string& key, Direction direction) {
    BF_KEY schedule;
    // Blowfish uses at most the first 72 bytes of a key; longer keys that differ only after that
    // give the same schedule.
    BF_set_key(&schedule, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(key.data()));
    // The vector runs on from slice to slice: the slices of one text belong together.
    unsigned char vector[8] = {0};
    std::string result;
    if (direction == Encrypt) {
        // A text of 100 bytes gives slices of 64 and 36 bytes, and so 176 characters.
        for (std::size_t position = 0; position < text.size(); position += kSliceBytes) {
            const std::string slice = text.substr(position, kSliceBytes);
            unsigned char input[kSliceBytes] = {0};
            unsigned char output[kSliceBytes] = {0};
            std::memcpy(input, slice.data(), slice.size());
            // A length that is no multiple of 8 is filled up with zeros to a whole cipher block:
            // 36 bytes encrypt to 40, and the other 24 bytes of output stay zero.
            BF_cbc_encrypt(input, output, static_cast<long>(slice.size()), &schedule, vector, BF_ENCRYPT);
            result += Base64Encode(output, sizeof(output));
        }
        return result;
    }
    // Each slice carries its own padding, so it is decoded separately before the next one is
    // looked at.
    for (std::size_t position = 0; position < text.size(); position += kSliceCharacters) {
        const std::string bytes = Base64Decode(text.substr(position, kSliceCharacters));
        // Must come before the copy into the 64-byte input: 88 characters without padding would
        // decode to 66 bytes.
        if (bytes.size() > kSliceBytes)
            throw BlowCryptorException("BlowfishCrypt: a slice decodes to more than 64 bytes");
        unsigned char input[kSliceBytes] = {0};
        // The extra byte stays zero, so strlen stops even when all 64 decrypted bytes are
        // non-zero.
        unsigned char output[kSliceBytes + 1] = {0};
        std::memcpy(input, bytes.data(), bytes.size());
        BF_cbc_encrypt(input, output, static_cast<long>(bytes.size()), &schedule, vector, BF_DECRYPT);
        result.append(reinterpret_cast<const char*>(output),
                      std::min(std::strlen(reinterpret_cast<const char*>(output)), bytes.size()));
    }
    return result;
}

std::string CryptoHelper::BlowfishCryptString(const std::string& text, const std::string& key) {
    return BlowfishCrypt(text, key, Decrypt);
}
