#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/core/noncopyable.hpp>

#include "platform/Registry.h"
#include "toolkit/FileSystemObserver.h"

class PipeLogSettingsMessageHandler;

namespace platform {
namespace ui {
class Window;
}
}  // namespace platform

// The one store of everything the client is configured by: the fixed names
// the program and the sync service agree on, the registry values under
// "Software\Movaro\Lumbra" of the current user (and the supported languages
// under the local machine), the keys of the shared configuration file with
// their defaults and limits, the folders and files the program uses, the
// log-on start, proxy credentials held in memory while the user has not
// asked to remember them, the user's language choice, and the log-settings
// channel of the options dialog.
//
// A watcher thread observes the program-data folder and forgets the cached
// log level whenever a file there changes, so that an edited "logLevel" takes
// effect without a restart. Nothing else is cached: every other value is read
// afresh at each call, from any thread.
class Settings : private boost::noncopyable, public MovaroWinToolkit::FileSystemObserverDelegate {
public:
    static Settings& instance();

    // The program uses instance(); a store of its own watches the folders of
    // the moment it is made.
    Settings();
    ~Settings() override;

    // Fixed names.
    std::string getPipeName() const;
    std::wstring getClientMutexName() const;
    std::string getBundleId() const;
    // The token that registers the program with the crash-report service,
    // also the key of the page bridge's DecodeAuthentication; a setting with
    // a built-in default, never to be logged.
    std::string getCrashReportAppId();
    std::string getCrashUploadURL();
    // The running program's version, "%d.%d.%d.%d".
    std::string getAppVersion() const;

    // Paths. The program-data folder is made when missing; when it cannot
    // be, the configuration and language files fall back to their bare names
    // and the other paths are empty.
    std::string getConfigFilePath() const;
    std::string getLanguageFilePath() const;
    std::string getMinidumpsPath() const;
    // "crashDumpFilesPath" when present (even empty), else the Minidumps folder.
    std::string getCrashDumpFilesPath();
    // The web views' cache, one folder per user below the program-data folder.
    std::wstring getCEFCachePath() const;
    std::string getJSAPIFolderPath() const;
    std::string getUninstallShortcutPath() const;

    // Keys of the configuration file, with their defaults and limits.
    std::string getMainPageURL();
    std::string getCheckStatusURL();
    bool isCheckStatusDisabled();
    bool isVerboseHttpLoggingForMusic();
    bool isSleepDisabled();
    bool isIgnoreActiveClientBgSyncCommands();
    // 0 Fatal to 5 Debug; anything else reads as 4. Cached until the
    // program-data folder changes.
    int getLogLevel();
    int getMaxCrashDumpFilesCount();
    int getCrashReportRequestTimeout();

    // Registry access. A value of another type than asked for reads as absent.
    bool readRegistryStringFrom(platform::Hive root, const std::string& keyPath, const std::string& valueName,
                                std::string& value);
    bool readRegistryDWORDFrom(const std::string& keyPath, const std::string& valueName, uint32_t& value);
    bool writeRegistryStringTo(const std::string& valueName, const std::string& keyPath, const std::string& value);
    bool writeRegistryDWORDTo(const std::string& valueName, const std::string& keyPath, uint32_t value);
    bool deleteRegistryValueFrom(const std::string& keyPath, const std::string& valueName);
    // The same on the settings key.
    bool readRegistryString(const std::string& valueName, std::string& value);
    bool readMachineRegistryString(const std::string& valueName, std::string& value);
    bool readRegistryDWORD(const std::string& valueName, uint32_t& value);
    bool writeRegistryString(const std::string& valueName, const std::string& value);
    bool writeRegistryDWORD(const std::string& valueName, uint32_t value);
    bool deleteRegistryValue(const std::string& valueName);

    // Registry values with their defaults and rules.
    std::string getCrashReportUserName();
    std::string getCrashReportUserEmail();
    std::string getUpdateURL();
    std::string getCustomProxyURL();
    std::string getCustomProxyURLWebView();
    // 0 none, 1 the system's settings, 2 the custom proxy; other values read as 0.
    uint32_t getProxyMode();
    uint32_t getProxyModeWebView();
    uint32_t getCustomProxyPort();
    uint32_t getCustomProxyPortWebView();
    // 0 ask, 1 send without asking, 2 never send; other values read as 0.
    uint32_t getCrashReportDialogChoice();
    // Seconds since 1970; text that is not a number reads as 0. A negative
    // time is not written.
    int64_t getUpgradeLastCheckTime();
    void setUpgradeLastCheckTime(int64_t time);

    // Proxy credentials: protected in the registry while "Remember..." is set,
    // otherwise held in memory and handed out once by the next getter.
    bool isRememberProxyCredentials();
    std::string getProxyLogin();
    std::string getProxyPassword();
    void setProxyLogin(const std::string& login);
    void setProxyPassword(const std::string& password);
    std::wstring getProxyLoginWebView();
    std::wstring getProxyPasswordWebView();
    void setProxyLoginWebView(const std::wstring& login);
    void setProxyPasswordWebView(const std::wstring& password);
    void clearProxyCredentials();
    void clearProxyCredentialsWebView();

    // The language file: one LANGID in decimal, no line break. A stored 0
    // means that no language has been chosen yet.
    bool getLanguageFromConfigFile(uint16_t& languageId);
    void saveLanguageToConfigFile(uint16_t languageId);
    // The language file's choice (0 included), else "Language", else 1024.
    uint16_t getLanguage();
    std::vector<uint16_t> getSupportedLanguages();
    static std::vector<uint16_t> getDefaultSupportedLanguages();

    // Starts the client with "/autorun" at log-on, or stops doing so.
    void setAutorun(bool on);

    // The LogSettings channel to the sync service, for the options dialog,
    // which hears of answers (WM_APP + 12) and of the channel's end (WM_APP + 13).
    bool connectLogSettingsChannel(platform::ui::Window* window);
    void requestLogSettings();
    void setKeepLogs(bool keep);
    std::optional<bool> getKeepLogs();
    // Ends and forgets the channel when it was opened for the window (the
    // store then has none); a channel opened since for another window stays.
    void closeLogSettingsChannel(const platform::ui::Window* window);

    void onFileSystemChanged(MovaroWinToolkit::FileSystemObserver* observer) override;
    // The program is ending: the folder is watched no more and the cached
    // log level stays as it is. The destructor no longer waits for the
    // kernel to let the watch go.
    void stopWatching();

    // The "Do not ask again" answers of the proxy-authorization dialogs
    // (true: closed with that button, false: closed with OK), empty until
    // asked; and whether no service proxy request has yet been answered
    // with the remembered credentials.
    std::atomic<std::optional<bool>> serviceProxyAuthDoNotAsk{std::nullopt};
    std::atomic<std::optional<bool>> webViewProxyAuthDoNotAsk{std::nullopt};
    std::atomic<bool> serviceProxyAuthFirstRequest{true};

    static constexpr const char* ProductName = "Movaro Lumbra";
    static constexpr const char* SettingsKeyPath = "Software\\Movaro\\Lumbra";
    static constexpr const char* RunKeyPath = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    static constexpr const char* ProgramDataFolderName = "MovaroLumbra";
    static constexpr const char* LanguageFileName = "movaro_lumbra_language.txt";
    static constexpr const char* ConfigFileName = "movaro_lumbra_config.xml";
    static constexpr const char* LocalPagesFolderName = "JSAPI";
    static constexpr const char* LocalMainPage = "/en.lproj/MainPage.html";
    static constexpr const char* LocalMainPageKeyword = "local";
    static constexpr const char* MinidumpsFolderName = "Minidumps";
    static constexpr const char* CEFCacheFolderName = "CEFCache";

    // Value names under the settings key.
    static constexpr const char* LanguageValue = "Language";
    static constexpr const char* ChromiumDebuggerPortValue = "ChromiumDebuggerPort";
    static constexpr const char* TrayIconVisibleValue = "TrayIconVisible";
    static constexpr const char* CrashReportDialogChoiceValue = "CrashReportDialogChoice";
    static constexpr const char* CrashReportUserNameValue = "CrashReportUserName";
    static constexpr const char* CrashReportUserEmailValue = "CrashReportUserEmail";
    static constexpr const char* CrashReportAppIdValue = "CrashReportAppId";
    static constexpr const char* CrashUploadURLValue = "CrashUploadURL";
    static constexpr const char* UpdateURLValue = "UpdateURL";
    static constexpr const char* ProxyModeValue = "ProxyMode";
    static constexpr const char* CustomProxyURLValue = "CustomProxyURL";
    static constexpr const char* CustomProxyPortValue = "CustomProxyPort";
    static constexpr const char* ProxyLoginValue = "ProxyLogin";
    static constexpr const char* ProxyPasswordValue = "ProxyPassword";
    static constexpr const char* RememberProxyCredentialsValue = "RememberProxyCredentials";
    static constexpr const char* ProxyModeWebViewValue = "ProxyModeWebView";
    static constexpr const char* CustomProxyURLWebViewValue = "CustomProxyURLWebView";
    static constexpr const char* CustomProxyPortWebViewValue = "CustomProxyPortWebView";
    static constexpr const char* ProxyLoginWebViewValue = "ProxyLoginWebView";
    static constexpr const char* ProxyPasswordWebViewValue = "ProxyPasswordWebView";
    static constexpr const char* RememberProxyCredentialsWebViewValue = "RememberProxyCredentialsWebView";
    static constexpr const char* UpgradeLastCheckTimeValue = "UpgradeLastCheckTime";
    static constexpr const char* UseOnlineLoginFormForMusicValue = "UseOnlineLoginFormForMusic";
    // Under the local machine.
    static constexpr const char* SupportedLanguagesValue = "SupportedLanguages";

    // Keys of the configuration file.
    static constexpr const char* MainPageURLKey = "mainPageURL";
    static constexpr const char* CheckStatusURLKey = "checkStatusURL";
    static constexpr const char* CheckStatusDisabledKey = "checkStatusDisabled";
    static constexpr const char* LogLevelKey = "logLevel";
    static constexpr const char* VerboseHttpLoggingForMusicKey = "verboseHttpLoggingForMusic";
    static constexpr const char* SleepDisabledKey = "sleepDisabled";
    static constexpr const char* IgnoreActiveClientBgSyncCommandsKey = "ignoreActiveClientBgSyncCommands";
    static constexpr const char* CrashDumpFilesPathKey = "crashDumpFilesPath";
    static constexpr const char* MaxCrashDumpFilesCountKey = "maxCrashDumpFilesCount";
    static constexpr const char* CrashReportRequestTimeoutKey = "crashReportRequestTimeout";

    // Defaults that the readers of the registry values apply.
    static constexpr uint32_t DefaultChromiumDebuggerPort = 0;
    static constexpr uint32_t DefaultProxyMode = 0;
    static constexpr uint32_t DefaultCustomProxyPort = 8080;
    static constexpr uint32_t DefaultCustomProxyPortWebView = 80;
    static constexpr uint32_t DefaultUseOnlineLoginFormForMusic = 1;
    static constexpr uint16_t DefaultLanguage = 1024;
    static constexpr int DefaultLogLevel = 4;
    static constexpr int DefaultMaxCrashDumpFilesCount = 10;
    static constexpr int DefaultCrashReportRequestTimeout = 30;
    static constexpr const char* DefaultMainPageURL = "https://app.movaro.com/client/app";
    static constexpr const char* DefaultCheckStatusURL = "https://app.movaro.com/v1/client/blocklist.json";
    static constexpr const char* DefaultUpdateURL =
        "https://static.movaro.com/content/rss/client/brenvoke/movaro-lumbra-update.xml";
    static constexpr const char* DefaultCrashReportAppId = "2ynbhv0molrt03nnls5rc98f53fls2p";
    static constexpr const char* DefaultCrashUploadURL =
        "https://crashreports.movaro.com/api/2/apps/2e64179c51d687e94babbe7ef9c2a8f5/crashes/upload";

    // The posted messages of the log-settings channel.
    static constexpr unsigned LogSettingsReadyMessage = 0x800C;
    static constexpr unsigned LogSettingsLostMessage = 0x800D;

private:
    // The program-data folder, made when missing; empty when it cannot be.
    std::string programDataFolder() const;
    std::string registryStringOr(const char* valueName, const std::string& fallback);
    uint32_t registryModeOr0(const char* valueName);
    bool isRemembered(const char* rememberValue);
    void setCredential(const char* rememberValue, const char* valueName, std::optional<std::string>& memory,
                       const std::string& text);
    std::string getCredential(const char* rememberValue, const char* valueName, std::optional<std::string>& memory);

    // The in-memory credentials and the log-settings channel.
    std::mutex mutex_;
    // Shared, so that destroying the store needs no knowledge of the channel.
    std::shared_ptr<PipeLogSettingsMessageHandler> logSettingsChannel_;
    const platform::ui::Window* logSettingsWindow_ = nullptr;
    std::optional<std::string> serviceProxyLogin_;
    std::optional<std::string> serviceProxyPassword_;
    // The web-view pair, kept as UTF-8.
    std::optional<std::string> webViewProxyLogin_;
    std::optional<std::string> webViewProxyPassword_;

    // The cached log level; the generation counts the changes seen, so that a
    // read racing with a change does not cache the older value.
    std::mutex logLevelMutex_;
    std::optional<int> cachedLogLevel_;
    uint64_t logLevelGeneration_ = 0;

    // Last, so that it goes first: its thread calls into the members above.
    std::unique_ptr<MovaroWinToolkit::FileSystemObserver> watcher_;
};
