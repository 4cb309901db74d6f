#include "platform/Protect.h"

#include "platform/FailureLog.h"
#include "platform/FileDescriptor.h"
#include "platform/KnownFolders.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

// The settings store's level of the key's line: Error.
constexpr int KeyLineLevel = 2;

std::atomic<Protect::Log> installedKeyLog{nullptr};

using platform::FileDescriptor;

// Why the key file that is there cannot serve as the key; empty when it can.
std::string keyRefusal(const struct stat& info) {
    if (!S_ISREG(info.st_mode))
        return "it is no regular file";
    if (info.st_uid != ::geteuid())
        return "it belongs to another user (uid " + std::to_string(info.st_uid) + ")";
    // A key others could read protects nothing.
    if ((info.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return std::string("others may read it (mode ") + mode + ")";
    }
    return std::string();
}

// Reads the key; false when there is none. Why a file in its place cannot
// serve goes to failure, which stays empty when no file is there.
bool readKey(const std::string& path, std::string& key, std::string& failure) {
    failure.clear();
    // Without O_NONBLOCK a named pipe in the key's place would hold the open
    // until a writer came.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno != ENOENT)
            failure = std::string("it cannot be opened: ") + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        failure = std::string("it cannot be read: ") + std::strerror(errno);
        return false;
    }
    failure = keyRefusal(info);
    if (!failure.empty())
        return false;
    char buffer[kKeySize + 1];
    ssize_t length = ::read(fd.get(), buffer, sizeof(buffer));
    if (length < 0) {
        failure = std::string("it cannot be read: ") + std::strerror(errno);
        return false;
    }
    if (length != kKeySize) {
        failure = "it does not hold a key of " + std::to_string(kKeySize) + " bytes";
        return false;
    }
    key.assign(buffer, kKeySize);
    return true;
}

// Reads the key, and says once per failure in a row why a file in its place
// cannot serve: every protected value then reads as empty, which would
// otherwise look like a sign-out with no cause.
bool readKey(const std::string& path, std::string& key) {
    static FailureLog loggedFailures;
    std::string failure;
    const bool read = readKey(path, key, failure);
    if (loggedFailures.note(path, failure)) {
        if (Protect::Log sink = installedKeyLog.load())
            sink(KeyLineLevel, "Protect: the key " + path + " is left as it is: " + failure +
                                 "; values protected with it read as empty and no value can be protected");
    }
    return read;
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

void Protect::setLog(Log log) {
    installedKeyLog.store(log);
}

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
