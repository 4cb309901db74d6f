/*
 * Provides independent helpers for splitting and formatting text, reading files, hashing, encoding
 * and protecting strings. Some build on others: ProtectString() protects first and then encodes as
 * Base64, and UnprotectString() undoes the two in reverse order, while both MD5 functions feed the
 * same digest class in blocks. Failures come back as false or an empty string. ReadFileToString()
 * also records the system error, which GetLastErrorText() can turn into text.
 */
#include "toolkit/WinToolkit.h"

#include "platform/ErrorText.h"
#include "platform/Protect.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <openssl/evp.h>
#include <unistd.h>

namespace MovaroWinToolkit {
namespace {

constexpr std::size_t kMd5BlockSize = 4096;

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    // Covers the padding sign too, which is how Base64Decode() finds the end of the data.
    return -1;
}

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// An MD5 digest fed block by block.
class Md5 {
public:
    Md5() : context_(EVP_MD_CTX_new()) {
        ok_ = context_ && EVP_DigestInit_ex(context_.get(), EVP_md5(), nullptr) == 1;
    }
    void update(const void* data, std::size_t size) {
        // A failure sticks: later blocks are skipped and hex() then returns an empty string
        // instead of a digest of partial data.
        ok_ = ok_ && EVP_DigestUpdate(context_.get(), data, size) == 1;
    }
    // Finishes the digest, so it must be the last call on the object. The length is checked
    // because Md5DigestToHex() reads exactly 16 bytes.
    std::string hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (!ok_ || EVP_DigestFinal_ex(context_.get(), digest, &length) != 1 || length != 16)
            return std::string();
        return Md5DigestToHex(digest);
    }

private:
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context_;
    bool ok_ = false;
};

// Empty pieces are kept, so n matches give n + 1 pieces: "a,,b" gives "a", "" and "b", and "a,"
// ends with an empty piece. The match length must not be zero, or the position would stop moving.
template <typename Matcher>
std::vector<std::string> split(const std::string& text, Matcher findNext, std::size_t matchLength) {
    std::vector<std::string> pieces;
    std::size_t position = 0;
    for (;;) {
        std::size_t match = findNext(position);
        if (match == std::string::npos) {
            pieces.push_back(text.substr(position));
            return pieces;
        }
        pieces.push_back(text.substr(position, match - position));
        position = match + matchLength;
    }
}

}  // namespace

std::vector<std::string> SplitString(const std::string& text, const std::string& delimiter) {
    // An empty delimiter is found at every position with length zero, and the loop in split()
    // would never end.
    if (delimiter.empty())
        return {text};
    return split(text, [&](std::size_t from) { return text.find(delimiter, from); }, delimiter.size());
}

std::vector<std::string> SplitByAnyOf(const std::string& text, const std::string& characters) {
    if (characters.empty())
        return {text};
    return split(text, [&](std::size_t from) { return text.find_first_of(characters, from); }, 1);
}

// An empty file and a failure both return an empty string; only a failure sets the last error
// here.
std::string ReadFileToString(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        platform::setLastErrorFromErrno(errno);
        return std::string();
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t length = ::read(fd, buffer, sizeof(buffer));
        // A signal interrupted the call before any data arrived, so the read is simply repeated.
        if (length < 0 && errno == EINTR)
            continue;
        if (length < 0) {
            // The error is saved before close(), which may change errno. What was read so far is
            // dropped, so a caller never gets half a file.
            platform::setLastErrorFromErrno(errno);
            content.clear();
            break;
        }
        if (length == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(length));
    }
    ::close(fd);
    return content;
}

std::string GetLastErrorText() {
    std::string text = platform::errorText(platform::lastError());
    return text.empty() ? text : text + "\r\n";
}

std::string CreateGuidString() {
    // One generator per thread avoids both a lock and seeding a new one for each call.
    thread_local boost::uuids::random_generator generator;
    return boost::uuids::to_string(generator());
}

std::string FormatExceptionRecord(const siginfo_t* info) {
    if (!info)
        return "Unknown\r\nat Unknown.Unknown(Unknown:0)";
    // The signal number takes the place of the exception code: SIGSEGV, 11 on Linux, prints as
    // 0xB.
    const unsigned code = static_cast<unsigned>(info->si_signo);
    const unsigned long long address = reinterpret_cast<uintptr_t>(info->si_addr);
    // Two 8-digit codes and two 16-digit addresses make at most 137 characters, so the buffer
    // holds the longest text.
    char text[160];
    std::snprintf(text, sizeof(text), "ExceptionCode=0x%X, ExceptionAddress=0x%llX\r\nat ExceptionCode=0x%X.ExceptionAddress=0x%llX(Unknown:0)",
                  code, address, code, address);
    return text;
}

bool ProtectString(std::string& result, const std::string& text) {
    std::string blob;
    if (!platform::Protect::protect(text, blob))
        return false;
    // The protected bytes can have any value, zero included; Base64 makes them plain text. The
    // result is assigned only on success.
    result = Base64Encode(blob.data(), blob.size());
    return true;
}

bool UnprotectString(std::string& result, const std::string& text) {
    std::string plain;
    if (!platform::Protect::unprotect(Base64Decode(text), plain))
        return false;
    result = std::move(plain);
    return true;
}

std::string Md5OfFile(const std::string& path) {
    if (path.empty())
        return std::string();
    Md5 md5;
    std::ifstream in(path, std::ios::binary);
    char buffer[kMd5BlockSize];
    while (in) {
        in.read(buffer, sizeof(buffer));
        // The last, short read puts the stream in a failed state but still delivers bytes, so the
        // count decides and not the state.
        if (in.gcount() == 0)
            break;
        md5.update(buffer, static_cast<std::size_t>(in.gcount()));
    }
    return md5.hex();
}

std::string Md5OfStream(IStream* stream) {
    if (!stream)
        return std::string();
    Md5 md5;
    // Rewinding makes the digest cover the stream from its start, wherever the caller left it. The
    // position is not restored afterwards.
    stream->seek(0);
    char buffer[kMd5BlockSize];
    std::size_t length = 0;
    while (stream->read(buffer, sizeof(buffer), length) && length > 0)
        md5.update(buffer, length);
    return md5.hex();
}

std::string Md5DigestToHex(const unsigned char digest[16]) {
    std::string hex;
    char pair[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(pair, sizeof(pair), "%02X", digest[i]);
        hex += pair;
    }
    return hex;
}

std::string Base64Encode(const void* bytes, std::size_t length) {
    const auto* data = static_cast<const unsigned char*>(bytes);
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    for (std::size_t i = 0; i < length; i += 3) {
        const std::size_t left = length - i;
        // Three bytes form 24 bits, cut into four 6-bit indexes; missing bytes count as zero and
        // their characters become "=". "Ma" gives 0x4D6100 and so "TWE=".
        uint32_t group = static_cast<uint32_t>(data[i]) << 16;
        if (left > 1)
            group |= static_cast<uint32_t>(data[i + 1]) << 8;
        if (left > 2)
            group |= data[i + 2];
        out += kBase64Alphabet[(group >> 18) & 0x3F];
        out += kBase64Alphabet[(group >> 12) & 0x3F];
        out += left > 1 ? kBase64Alphabet[(group >> 6) & 0x3F] : '=';
        out += left > 2 ? kBase64Alphabet[group & 0x3F] : '=';
    }
    return out;
}

std::string Base64Decode(const std::string& text) {
    std::string out;
    uint32_t group = 0;
    int count = 0;
    for (char c : text) {
        const int value = base64Value(c);
        // Decoding ends at the first character outside the alphabet, a line break included, and
        // keeps what came before it without reporting an error.
        if (value < 0)
            break;
        group = (group << 6) | static_cast<uint32_t>(value);
        if (++count == 4) {
            out += static_cast<char>((group >> 16) & 0xFF);
            out += static_cast<char>((group >> 8) & 0xFF);
            out += static_cast<char>(group & 0xFF);
            group = 0;
            count = 0;
        }
    }
    // Two leftover characters hold 12 bits, one byte and 4 spare; three hold 18 bits, two bytes
    // and 2 spare. A single one holds only 6 bits and is dropped.
    if (count == 2) {
        out += static_cast<char>((group >> 4) & 0xFF);
    } else if (count == 3) {
        out += static_cast<char>((group >> 10) & 0xFF);
        out += static_cast<char>((group >> 2) & 0xFF);
    }
    return out;
}

std::string PercentDecodeBytes(const std::string& text) {
    auto hexValue = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string result;
    result.reserve(text.size());
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        // Both digits must exist and be valid, otherwise the "%" is copied as it stands. Decoded
        // output is not scanned again: "%2541" becomes "%41".
        const int high = text[i] == '%' && i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
        if (low >= 0) {
            result += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            result += text[i];
        }
    }
    return result;
}

std::string FormatText(const char* format, va_list arguments) {
    va_list measure;
    // The measuring pass uses up its argument list, so it works on a copy and leaves the original
    // for the second pass.
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0)
        return std::string();
    // The extra byte is for the terminating zero that vsnprintf writes; the resize below removes
    // it.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, arguments);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

}  // namespace MovaroWinToolkit
