#include "platform/Protect.h"

#include "platform/FileDescriptor.h"
#include "platform/KnownFolders.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr unsigned char kVersion = 1;
constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

using platform::FileDescriptor;

bool readKey(const std::string& path, std::string& key) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0)
        return false;
    struct stat info {};
    // A key others could read protects nothing.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) != 0)
        return false;
    char buffer[kKeySize + 1];
    ssize_t length = ::read(fd.get(), buffer, sizeof(buffer));
    if (length != kKeySize)
        return false;
    key.assign(buffer, kKeySize);
    return true;
}

// The key is made once; a second process or thread racing to make it loses
// the race at link() and reads the winner's key. Each attempt writes its own
// temporary file: with one name per process, a second thread failed at
// O_EXCL and the value it was protecting was lost.
bool loadOrCreateKey(std::string& key) {
    const std::string path = Protect::keyPath();
    if (readKey(path, key))
        return true;
    std::string::size_type slash = path.rfind('/');
    if (!KnownFolders::createFolder(path.substr(0, slash)))
        return false;
    unsigned char fresh[kKeySize];
    if (RAND_bytes(fresh, kKeySize) != 1)
        return false;
    static std::atomic<unsigned> attempts{0};
    const std::string temporary = path + ".new" + std::to_string(::getpid()) + "." + std::to_string(++attempts);
    {
        FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (fd.get() < 0)
            return false;
        bool written = ::write(fd.get(), fresh, kKeySize) == kKeySize && ::fsync(fd.get()) == 0;
        if (!written) {
            ::unlink(temporary.c_str());
            return false;
        }
    }
    // link() fails when the key appeared meanwhile; then the existing one holds.
    int linked = ::link(temporary.c_str(), path.c_str());
    ::unlink(temporary.c_str());
    if (linked != 0 && errno != EEXIST)
        return false;
    return readKey(path, key);
}

}  // namespace

std::string Protect::keyPath() {
    return KnownFolders::localAppData() + "/MovaroLumbra/protect.key";
}

bool Protect::protect(const std::string& plain, std::string& blob) {
    std::string key;
    if (!loadOrCreateKey(key))
        return false;
    unsigned char nonce[kNonceSize];
    if (RAND_bytes(nonce, kNonceSize) != 1)
        return false;
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context ||
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()), nonce) != 1)
        return false;

    std::string out(1 + kNonceSize + plain.size() + kTagSize, '\0');
    out[0] = static_cast<char>(kVersion);
    std::copy(nonce, nonce + kNonceSize, out.begin() + 1);
    auto* cipher = reinterpret_cast<unsigned char*>(&out[1 + kNonceSize]);
    int length = 0;
    if (!plain.empty() &&
        EVP_EncryptUpdate(context.get(), cipher, &length, reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1)
        return false;
    int finalLength = 0;
    if (EVP_EncryptFinal_ex(context.get(), cipher + length, &finalLength) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, cipher + plain.size()) != 1)
        return false;
    blob = std::move(out);
    return true;
}

bool Protect::unprotect(const std::string& blob, std::string& plain) {
    if (blob.size() < 1 + kNonceSize + kTagSize || static_cast<unsigned char>(blob[0]) != kVersion)
        return false;
    std::string key;
    if (!readKey(keyPath(), key))
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(blob.data());
    const std::size_t cipherSize = blob.size() - 1 - kNonceSize - kTagSize;
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context ||
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()), bytes + 1) != 1)
        return false;
    std::string out(cipherSize, '\0');
    int length = 0;
    if (cipherSize > 0 &&
        EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(&out[0]), &length, bytes + 1 + kNonceSize,
                          static_cast<int>(cipherSize)) != 1)
        return false;
    // The tag is the only proof that the blob is ours and whole.
    std::string tag(blob, blob.size() - kTagSize);
    int finalLength = 0;
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, &tag[0]) != 1 ||
        EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(&out[0]) + length, &finalLength) != 1)
        return false;
    plain = std::move(out);
    return true;
}

}  // namespace platform
