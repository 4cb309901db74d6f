/*
 * Checks a feed for a newer version, offers it, downloads the package, verifies its signature,
 * starts it and asks the program to shut down. checkUpdateWithUi() runs these steps on one worker
 * thread, and the callbacks and window functions are called on that thread. The settings are
 * guarded by mutex_ and copied out before use, so it is not held during a transfer or a call to
 * the outside. stop_ asks the worker to end, running_ keeps a second check from starting, and
 * cleanup() joins the thread.
 */
#include "platform/Updater.h"

#include "platform/UpdateFeed.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

extern char** environ;

namespace platform {

namespace {

// A lower number is more severe: log() passes a message on when its level is at or below the
// threshold.
constexpr int LogError = 2;
constexpr int LogInfo = 4;
constexpr long HttpOk = 200;
constexpr long HttpProxyAuthenticationRequired = 407;
// Bounds the feed, which is held in memory; a package goes to a file and is not measured against
// it.
constexpr size_t MaxFeedBytes = 1 << 20;
constexpr size_t Ed25519SignatureBytes = 64;

// The text must end in a zero unit, which also makes the look at text[1] below stay inside it.
std::string utf8(const char16_t* text) {
    std::string out;
    for (; *text; ++text) {
        char32_t c = *text;
        if (c >= 0xD800 && c < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000) {
            // Each half of a surrogate pair carries ten bits: D83D DE00 gives 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600, which takes the four-byte form below.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[1] - 0xDC00);
            ++text;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

void UpdaterProxySettings::copy(char16_t (&field)[FieldLength], const std::u16string& text) {
    // Longer text is cut so that the terminator fits. Units after the terminator keep their old
    // content.
    const size_t length = std::min(text.size(), FieldLength - 1);
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length), field);
    field[length] = 0;
}

// getProxySettings fills this record through a pointer, so both sides must agree on each offset; a
// field that is moved or resized stops the build here. For example, userName and password lie 8192
// bytes apart, which is 4096 units of char16_t.
static_assert(offsetof(UpdaterProxySettings, reserved) == 8192, "record layout");
static_assert(offsetof(UpdaterProxySettings, userName) == 8196, "record layout");
static_assert(offsetof(UpdaterProxySettings, password) == 16388, "record layout");
static_assert(offsetof(UpdaterProxySettings, mode) == 24580, "record layout");
static_assert(offsetof(UpdaterProxySettings, autoConfigUrl) == 24584, "record layout");
static_assert(offsetof(UpdaterProxySettings, connectionFlags) == 32776, "record layout");
static_assert(offsetof(UpdaterProxySettings, autoDiscoveryFlags) == 32780, "record layout");
static_assert(offsetof(UpdaterProxySettings, bypassList) == 32784, "record layout");

// One HTTPS request of the updater through libcurl.
class Updater::Transfer {
public:
    // curl_easy_init() may return null; get() then reports 0, as for any request without an
    // answer.
    explicit Transfer(Updater& owner) : owner_(owner), handle_(curl_easy_init(), &curl_easy_cleanup) {}

    // The status, or 0 when no answer came; the body goes to the string or the file.
    long get(const std::string& url, std::string* body, std::FILE* file) {
        CURL* curl = handle_.get();
        if (!curl)
            return 0;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
        // Redirects have a protocol list of their own, so an HTTPS address cannot lead the
        // transfer on to plain HTTP.
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
        // Keeps libcurl from using signals for its timeouts, which would not suit a request made
        // on a worker thread.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        // Without a file of its own, the transfer uses the certificate authorities that libcurl
        // has by default.
        if (!caFile_.empty())
            curl_easy_setopt(curl, CURLOPT_CAINFO, caFile_.c_str());
        applyProxy();
        body_ = body;
        file_ = file;
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::write);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        // libcurl calls the progress function only when this option is 0, and that function is how
        // stop_ reaches a running transfer.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Transfer::progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        const CURLcode result = curl_easy_perform(curl);
        // A transfer ended by progress() or cut off by write() also arrives here as an error, so
        // it yields 0 even if the server had answered 200.
        if (result != CURLE_OK) {
            owner_.log(LogError, std::string("Updater: cannot fetch ") + url + ": " + curl_easy_strerror(result));
            return 0;
        }
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        return status;
    }

    void setCaFile(const std::string& path) { caFile_ = path; }

private:
    void applyProxy() {
        // With no callback the proxy options stay unset, and libcurl follows its own environment
        // variables.
        if (!owner_.callbacks_.getProxySettings)
            return;
        // The record is more than 32 KB, as the offsets above show, so it is kept off the thread's
        // stack.
        auto record = std::make_unique<UpdaterProxySettings>();
        *record = UpdaterProxySettings{};
        owner_.callbacks_.getProxySettings(record.get());
        CURL* curl = handle_.get();
        const std::string server = utf8(record->proxyServer);
        if (record->mode == 0) {
            curl_easy_setopt(curl, CURLOPT_PROXY, "");
            return;
        }
        if (!server.empty())
            proxy_ = server;
        if (!proxy_.empty())
            curl_easy_setopt(curl, CURLOPT_PROXY, proxy_.c_str());
        user_ = utf8(record->userName);
        password_ = utf8(record->password);
        if (!user_.empty()) {
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, user_.c_str());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, password_.c_str());
        }
        bypass_ = utf8(record->bypassList);
        if (!bypass_.empty())
            curl_easy_setopt(curl, CURLOPT_NOPROXY, bypass_.c_str());
    }

    static size_t write(char* data, size_t size, size_t count, void* self) {
        auto* transfer = static_cast<Transfer*>(self);
        const size_t bytes = size * count;
        // The file has precedence; without one, body_ must not be null.
        if (transfer->file_)
            return std::fwrite(data, 1, bytes, transfer->file_);
        // Returning fewer bytes than were offered makes libcurl end the transfer with an error.
        // With 1,048,000 bytes held, a piece of 16,384 would pass the limit of 1,048,576 and is
        // refused whole.
        if (transfer->body_->size() + bytes > MaxFeedBytes)
            return 0;
        transfer->body_->append(data, bytes);
        return bytes;
    }

    static int progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        // A value other than 0 ends the transfer. libcurl also calls this while no data arrives,
        // so a stalled server does not hold up the join in cleanup() for long.
        return static_cast<Transfer*>(self)->owner_.stop_ ? 1 : 0;
    }

    Updater& owner_;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle_;
    std::string caFile_;
    std::string proxy_;
    std::string user_;
    std::string password_;
    std::string bypass_;
    std::string* body_ = nullptr;
    std::FILE* file_ = nullptr;
};

Updater::Updater() = default;

Updater::~Updater() {
    // A std::thread that is still joinable when destroyed would terminate the program; cleanup()
    // joins it first.
    cleanup();
}

Updater& Updater::instance() {
    static Updater updater;
    return updater;
}

void Updater::setAppcastUrl(const std::string& url) {
    std::lock_guard<std::mutex> lock(mutex_);
    appcastUrl_ = url;
}

std::string Updater::appcastUrl() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return appcastUrl_;
}

void Updater::setLogLevel(int level) {
    std::lock_guard<std::mutex> lock(mutex_);
    logLevel_ = level;
}

void Updater::setCurrentVersion(const std::string& version) {
    std::lock_guard<std::mutex> lock(mutex_);
    currentVersion_ = version;
}

void Updater::setPublicKey(const std::string& pem) {
    std::lock_guard<std::mutex> lock(mutex_);
    publicKey_ = pem;
}

void Updater::setCaFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    caFile_ = path;
}

void Updater::setWindow(Window window) {
    std::lock_guard<std::mutex> lock(mutex_);
    window_ = std::move(window);
}

void Updater::setLog(Log log) {
    std::lock_guard<std::mutex> lock(mutex_);
    log_ = std::move(log);
}

void Updater::setDownloadFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    downloadFolder_ = folder;
}

void Updater::init(Callbacks callbacks, const std::u16string& localeCode) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Once per process: the callbacks stay as the first call set them.
    if (initialized_)
        return;
    // The worker reads callbacks_ without the lock. That holds because they are written once,
    // before initialized_ turns true, and checkUpdateWithUi() starts no worker until it has seen
    // that flag.
    callbacks_ = std::move(callbacks);
    localeCode_ = localeCode;
    initialized_ = true;
}

bool Updater::initialized() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return initialized_;
}

void Updater::checkUpdateWithUi() {
    // The order matters: were running_ set before the test for init(), a call made too early would
    // leave it true and block each later check. The exchange lets only one of several simultaneous
    // callers through.
    if (!initialized() || running_.exchange(true))
        return;
    // A finished check leaves its thread joinable, and assigning a new thread over a joinable one
    // would terminate the program.
    if (worker_.joinable())
        worker_.join();
    // Cleared only after the old worker has ended, so a stop meant for that one is not taken back
    // while it still runs.
    stop_ = false;
    worker_ = std::thread([this] {
        runCheck();
        running_ = false;
    });
}

bool Updater::isWindowOpened() const {
    // True for the whole check, download included, whether or not a window is showing.
    return running_;
}

void Updater::cleanup() {
    // Set before the join, so that the worker leaves at its next test of the flag. This must not
    // run on the worker itself, since a thread cannot join itself: requestShutdown is called there
    // and has to leave the cleanup to another thread. The lock is taken only after the join,
    // because the worker needs it to finish.
    stop_ = true;
    if (worker_.joinable())
        worker_.join();
    // Installers started earlier that have ended leave no zombie. Only their
    // pids are waited for: the exit status of any other child (the sync
    // service) belongs to whoever started it.
    std::lock_guard<std::mutex> lock(mutex_);
    // waitpid() returns 0 for an installer that is still running, which stays in the list; a pid
    // that was reaped or is no longer a child is dropped.
    installers_.erase(std::remove_if(installers_.begin(), installers_.end(),
                                     [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; }),
                      installers_.end());
}

void Updater::log(int level, const std::string& text) const {
    Log log;
    int threshold = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The function is copied and then called without the lock, so it may itself call the
        // setters here without a deadlock.
        log = log_;
        threshold = logLevel_;
    }
    // Errors pass whatever the threshold: at 0 the bound is still 2, so errors are logged and
    // information (4) is not.
    if (log && level <= std::max(threshold, LogError))
        log(level, text);
}

void Updater::runCheck() {
    if (callbacks_.applyUiLanguage)
        callbacks_.applyUiLanguage();
    std::string url;
    std::string current;
    Window window;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        url = appcastUrl_;
        current = currentVersion_;
        window = window_;
    }
    // A failure is always logged, but no window is opened for it once a stop has been asked for.
    auto fail = [&](const std::string& message) {
        log(LogError, "Updater: " + message);
        if (window.showError && !stop_)
            window.showError(message);
    };

    std::string text;
    if (!fetch(url, &text, std::string()))
        return fail("the update feed " + url + " could not be read");
    UpdateFeed newest;
    if (!UpdateFeed::parse(text, &newest))
        return fail("the update feed " + url + " holds no version");
    // Covers an older feed as well as an equal one, so the updater never offers a downgrade.
    if (compareVersions(newest.version, current) <= 0) {
        log(LogInfo, "Updater: version " + current + " is up to date");
        if (window.showUpToDate && !stop_)
            window.showUpToDate();
        return;
    }
    // Tested before the offer, so the user is not asked about a version that could not be
    // installed.
    if (newest.signature.empty() || newest.url.rfind("https://", 0) != 0)
        return fail("the feed's version " + newest.version + " is refused: no signature or no HTTPS address");
    // Declining, or having no window function to ask with, ends the check without a message.
    if (stop_ || !window.offerUpdate || !window.offerUpdate(Offer{newest.version, newest.title}))
        return;

    // Read only now, so a folder set while the offer was open still counts. The result of mkdir()
    // is not looked at, since the folder usually exists; one that cannot be used shows when
    // fetch() opens the file.
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        folder = downloadFolder_;
    }
    ::mkdir(folder.c_str(), 0700);
    // A file left from an earlier update is removed rather than overwritten: it may still be
    // running, which prevents opening it for writing, and the mode given to open() applies only to
    // a new file.
    const std::string file = folder + "/MovaroLumbraUpdate.run";
    ::unlink(file.c_str());
    // Filled only when the file cannot be opened, which lets the message below tell a local
    // problem from a failed download.
    std::string unsaved;
    if (!fetch(newest.url, nullptr, file, &unsaved))
        return fail(unsaved.empty() ? "the package of version " + newest.version + " could not be downloaded"
                                    : "the package of version " + newest.version + " cannot be saved as " + file +
                                          ": " + unsaved);
    // fetch() has closed the file by now, so its buffered bytes are on hand for reading. The check
    // must come before runPackage(), which makes the file executable.
    if (!verifyPackage(file, newest.signature)) {
        ::unlink(file.c_str());
        return fail("the package of version " + newest.version + " is refused: its signature does not match");
    }
    if (stop_ || !runPackage(file))
        return fail("the package of version " + newest.version + " could not be started");
    log(LogInfo, "Updater: installing version " + newest.version);
    if (callbacks_.requestShutdown)
        callbacks_.requestShutdown();
}

bool Updater::fetch(const std::string& url, std::string* body, const std::string& file, std::string* unsaved) {
    std::string caFile;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        caFile = caFile_;
    }
    // A proxy that asks for a login gets the user's answer once.
    for (int attempt = 0; attempt < 2 && !stop_; ++attempt) {
        // Closes and flushes the file on each way out of this pass. fclose() is not called while
        // the pointer is still null.
        std::unique_ptr<std::FILE, decltype(&std::fclose)> out(nullptr, &std::fclose);
        if (!file.empty()) {
            // The package is not executable until runPackage() changes its mode. O_CLOEXEC keeps
            // the descriptor out of child processes, where an open write descriptor would stop the
            // package from being started.
            const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (descriptor < 0) {
                if (unsaved)
                    *unsaved = std::strerror(errno);
                return false;
            }
            out.reset(::fdopen(descriptor, "wb"));
            // Only a successful fdopen() takes over the descriptor; otherwise it has to be closed
            // by hand.
            if (!out) {
                ::close(descriptor);
                return false;
            }
        } else {
            // write() appends, so what an earlier pass received must go first. A caller that names
            // no file must pass a body.
            body->clear();
        }
        Transfer transfer(*this);
        transfer.setCaFile(caFile);
        const long status = transfer.get(url, body, out.get());
        if (status == HttpOk)
            return true;
        if (status != HttpProxyAuthenticationRequired || attempt > 0 || !callbacks_.askProxyCredentials ||
            !callbacks_.askProxyCredentials())
            return false;
    }
    return false;
}

bool Updater::verifyPackage(const std::string& file, const std::string& signature) {
    std::string pem;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pem = publicKey_;
    }
    // The BIO reads straight from pem without copying it, so pem has to outlive it. An empty or
    // malformed key gives no EVP_PKEY, and the package is refused.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                  &BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
    // The key type is fixed, so a PEM of another kind fails here instead of choosing another
    // algorithm.
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        return false;
    const std::vector<unsigned char> sig = UpdateFeed::decodeSignature(signature);
    if (sig.size() != Ed25519SignatureBytes)
        return false;
    std::ifstream in(file, std::ios::binary);
    // Ed25519 is verified in a single call over the complete message, so the whole package is held
    // in memory.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // No digest is named because Ed25519 does its own hashing. The results are compared with 1
    // since a mismatch gives 0 and an error may be negative, which would count as true.
    return context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(context.get(), sig.data(), sig.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                            bytes.size()) == 1;
}

bool Updater::runPackage(const std::string& file) {
    if (::chmod(file.c_str(), 0700) != 0)
        return false;
    // The argument list wants writable characters, so the path is copied into a buffer with its
    // own terminator.
    std::vector<char> path(file.begin(), file.end());
    path.push_back('\0');
    char* arguments[] = {path.data(), nullptr};
    pid_t child = 0;
    if (::posix_spawn(&child, path.data(), nullptr, nullptr, arguments, environ) != 0)
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // The installer is not waited for, as it is meant to run on while this program shuts down;
    // cleanup() collects it if it has ended by then.
    installers_.push_back(child);
    return true;
}

int Updater::compareVersions(const std::string& a, const std::string& b) {
    std::istringstream left(a);
    std::istringstream right(b);
    // Parts are compared as numbers, and a missing one counts as 0: "1.10" is above "1.9", "2"
    // equals "2.0", and "1.2" is below "1.2.1". Reading the last part sets the end of the stream,
    // so the loop stops once both texts are used up.
    while (left.good() || right.good()) {
        unsigned long x = 0;
        unsigned long y = 0;
        std::string part;
        if (std::getline(left, part, '.'))
            x = std::strtoul(part.c_str(), nullptr, 10);
        if (std::getline(right, part, '.'))
            y = std::strtoul(part.c_str(), nullptr, 10);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

}  // namespace platform
