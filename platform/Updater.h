#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace platform {

// The record the proxy callback fills: UTF-16 strings in fields of 4096
// characters including the terminating 0, at fixed offsets.
struct UpdaterProxySettings {
    static constexpr size_t FieldLength = 4096;
    char16_t proxyServer[FieldLength];
    uint32_t reserved;
    char16_t userName[FieldLength];
    char16_t password[FieldLength];
    int32_t mode;  // 0 none, 1 system settings, 2 manual
    char16_t autoConfigUrl[FieldLength];
    uint32_t connectionFlags;
    uint32_t autoDiscoveryFlags;
    char16_t bypassList[FieldLength];

    // Copies the text into the field, cut to fit with its terminating 0.
    static void copy(char16_t (&field)[FieldLength], const std::u16string& text);
};

// The program's updater: reads an appcast feed over verified HTTPS (libcurl,
// pugixml), offers a newer version, downloads its package, checks the
// package's Ed25519 signature against the program's public key (OpenSSL)
// and runs it, with no shell, before asking the program to quit. A feed
// or package that fails a check is refused and logged.
//
// The feed: an RSS channel whose items carry an <enclosure> with the
// attributes url, sparkle:version and sparkle:edSignature (the Base64
// signature of the package's bytes); the highest version wins.
//
// Set up once (the setters, then init), checks run on the updater's own
// thread, one at a time; the callbacks are called there. cleanup stops and
// joins it. Thread-safe.
class Updater {
public:
    struct Callbacks {
        std::function<void()> applyUiLanguage;
        std::function<void(UpdaterProxySettings*)> getProxySettings;
        // Asks the user for the proxy's credentials; true when given.
        std::function<bool()> askProxyCredentials;
        std::function<void()> requestShutdown;
    };

    // What the check found, for the update window.
    struct Offer {
        std::string version;
        std::string title;
    };
    // The update window, shown by the program on its UI thread; called on
    // the updater's thread and answered there.
    struct Window {
        // True to install the offered version.
        std::function<bool(const Offer&)> offerUpdate;
        std::function<void()> showUpToDate;
        std::function<void(const std::string& message)> showError;
    };
    // Log lines at the levels of the settings store (0 to 5; 5 Debug).
    using Log = std::function<void(int level, const std::string& text)>;

    Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;
    ~Updater();

    // The process's updater.
    static Updater& instance();

    void setAppcastUrl(const std::string& url);
    std::string appcastUrl() const;
    void setLogLevel(int level);
    // The program's running version ("1.2.3.4") and public key (PEM).
    void setCurrentVersion(const std::string& version);
    void setPublicKey(const std::string& pem);
    // A CA bundle to trust instead of the system's; empty for the system's.
    void setCaFile(const std::string& path);
    void setWindow(Window window);
    void setLog(Log log);
    // Where packages are downloaded (a folder of the program's own).
    void setDownloadFolder(const std::string& folder);

    // The locale code names the language of the updater's own texts.
    void init(Callbacks callbacks, const std::u16string& localeCode);
    bool initialized() const;

    // Starts a check with the update window unless one is running.
    void checkUpdateWithUi();
    // True while a check with its window runs.
    bool isWindowOpened() const;
    // Ends a running check and waits for it; installers it started that
    // have ended are reaped, and no other child of the program.
    void cleanup();

    // -1, 0 or 1 as the dotted version a is below, equal to or above b.
    static int compareVersions(const std::string& a, const std::string& b);

private:
    class Transfer;

    void runCheck();
    // Into the body, or into the file when one is named; why the file could
    // not be made goes to unsaved, which stays empty for a failed transfer.
    bool fetch(const std::string& url, std::string* body, const std::string& file, std::string* unsaved = nullptr);
    bool verifyPackage(const std::string& file, const std::string& signature);
    bool runPackage(const std::string& file);
    void log(int level, const std::string& text) const;

    mutable std::mutex mutex_;
    std::string appcastUrl_;
    int logLevel_ = 3;
    std::string currentVersion_;
    std::string publicKey_;
    std::string caFile_;
    std::string downloadFolder_;
    Window window_;
    Log log_;
    Callbacks callbacks_;
    std::u16string localeCode_;
    bool initialized_ = false;
    std::vector<pid_t> installers_;

    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

}  // namespace platform
