/*
 * Gathers the client's configuration from several stores and applies defaults and limits to it.
 * Getters read the configuration file, the registry, the language file or the system folders at
 * each call; the log level alone is cached, until the folder watcher reports a change. Proxy
 * credentials pass through one shared setter and one shared getter, which choose between registry
 * and memory by a remember flag, so the flag must be written before the credentials it is meant
 * for. The constructor starts the watcher and connects logging to the store.
 */
#include "settings/Settings.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/AtomicFile.h"
#include "platform/AutostartEntry.h"
#include "platform/Environment.h"
#include "platform/KnownFolders.h"
#include "platform/Protect.h"
#include "servicelink/ServicePipe.h"
#include "settings/LanguageHelper.h"
#include "settings/RegionalSettings.h"
#include "settings/TavrinoConfig.h"
#include "toolkit/LogRoute.h"
#include "toolkit/SystemInfo.h"
#include "toolkit/WholeNumber.h"
#include "toolkit/WinToolkit.h"

namespace {

constexpr const wchar_t* ClientMutexName = L"Xjkzhr\\ehbzobyMajktg-4GMD7U03-NT73-27E4-2908-1M9WQL2GR2AL";
constexpr const char* BundleId = "com.movaro.MovaroLumbra";

// Reads one key of the configuration file, which the sync service writes too:
// each read sees the file as it is now (it is parsed again only when it
// changed since the process last read it).
TavrinoConfig configFile(const Settings& settings) {
    return TavrinoConfig(settings.getConfigFilePath());
}

// The language file's reading: a whole number up to 65535 with an optional
// sign, a minus negating modulo 65536; anything else (a line break included)
// fails.
bool parseLanguageId(const std::string& text, uint16_t& languageId) {
    int64_t number = 0;
    if (!MovaroWinToolkit::WholeNumber::parse(text, -65535, 65535, number))
        return false;
    // The range check above keeps the sum between 1 and 65535 for negative input: -1 becomes 65535
    // and -65535 becomes 1.
    languageId = static_cast<uint16_t>(number < 0 ? (65536 + number) % 65536 : number);
    return true;
}

// The uninstall shortcut's name in each language of the user interface.
std::string uninstallShortcutName(uint16_t uiLanguage) {
    // Whole LANGIDs are compared, not primary languages: 1031 gets the German name, while Austrian
    // German, 3079, gets the English one.
    switch (uiLanguage) {
    case 1031: return "Movaro Lumbra deinstallieren.lnk";
    case 1036: return "Désinstaller Movaro Lumbra.lnk";
    case 1040: return "Disinstalla Movaro Lumbra.lnk";
    case 1041: return "Movaro Lumbra のアンインストール.lnk";
    case 1042: return "Movaro Lumbra 제거.lnk";
    case 2052: return "卸载 Movaro Lumbra.lnk";
    case 3082: return "Desinstalar Movaro Lumbra.lnk";
    case 1028: return "解除安裝 Movaro Lumbra.lnk";
    default: return "Uninstall Movaro Lumbra.lnk";
    }
}

// The account name of the real user id from the password database, or USER when the lookup fails
// or finds no entry. Both can be missing, so callers have to expect an empty string.
std::string userName() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf() answers -1 when the system states no size, hence the fixed size for that case.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r() returns 0 even when no entry exists, so found has to be tested as well. pw_name
    // points into buffer and is copied into the returned string before the buffer goes.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return platform::environmentVariable("USER");
}

}  // namespace

Settings& Settings::instance() {
    static Settings settings;
    return settings;
}

Settings::Settings() {
    // Stored before start(), because onFileSystemChanged() compares the reporting observer with
    // watcher_ and ignores one that is not there yet.
    watcher_ = std::make_unique<MovaroWinToolkit::FileSystemObserver>(getConfigFilePath(), this);
    watcher_->start();
    // The lambda looks up instance() when it is called and does not capture this, so the level
    // comes from the shared store even when a separate store is constructed later or destroyed.
    LogRoute::setLevelSource([] { return instance().getLogLevel(); });
    // The registry and the data protection lie below the log route: their
    // lines go there once the store is made.
    const auto toLogRoute = [](int level, const std::string& text) {
        // Only two levels come out: anything up to LogLevelError is written as an error, and
        // everything above it as a warning. A smaller number is more severe.
        LogRoute::write(text, level <= LogLevelError ? LogLevelError : LogLevelWarning);
    };
    platform::Registry::setLog(toLogRoute);
    platform::Protect::setLog(toLogRoute);
}

Settings::~Settings() = default;

std::string Settings::getPipeName() const {
    return ServicePipeName;
}

std::wstring Settings::getClientMutexName() const {
    return ClientMutexName;
}

std::string Settings::getBundleId() const {
    return BundleId;
}

std::string Settings::getCrashReportAppId() {
    return registryStringOr(CrashReportAppIdValue, DefaultCrashReportAppId);
}

std::string Settings::getCrashUploadURL() {
    return registryStringOr(CrashUploadURLValue, DefaultCrashUploadURL);
}

std::string Settings::getAppVersion() const {
    return SystemInfo::GetModuleVersion();
}

// Run by each of the path getters that need the folder, so a folder removed while the program runs
// is made again the next time such a path is asked for.
std::string Settings::programDataFolder() const {
    std::string base = platform::KnownFolders::programData(true);
    if (base.empty())
        return std::string();
    std::string folder = base + "/" + ProgramDataFolderName;
    return platform::KnownFolders::createFolder(folder) ? folder : std::string();
}

std::string Settings::getConfigFilePath() const {
    std::string folder = programDataFolder();
    // A bare name is relative, so without the folder the file is looked for in the working
    // directory.
    return folder.empty() ? std::string(ConfigFileName) : folder + "/" + ConfigFileName;
}

std::string Settings::getLanguageFilePath() const {
    std::string folder = programDataFolder();
    return folder.empty() ? std::string(LanguageFileName) : folder + "/" + LanguageFileName;
}

std::string Settings::getMinidumpsPath() const {
    std::string folder = programDataFolder();
    return folder.empty() ? std::string() : folder + "/" + MinidumpsFolderName;
}

std::string Settings::getCrashDumpFilesPath() {
    std::optional<std::string> path = configFile(*this).getString(CrashDumpFilesPathKey);
    // Only a missing key leads to the Minidumps folder; an empty path in the file is passed on as
    // it is, unlike the empty URLs below.
    return path ? *path : getMinidumpsPath();
}

std::wstring Settings::getCEFCachePath() const {
    std::string folder = programDataFolder();
    std::string user = userName();
    if (folder.empty() || user.empty())
        return std::wstring();
    // Both separators are replaced so that the user name stays a single folder name: corp\anna
    // becomes corp.anna instead of adding a level or pointing elsewhere.
    std::replace(user.begin(), user.end(), '/', '.');
    std::replace(user.begin(), user.end(), '\\', '.');
    return MovaroWinToolkit::Utf8ToUtf16(folder + "/" + CEFCacheFolderName + "/" + user);
}

std::string Settings::getJSAPIFolderPath() const {
    return platform::KnownFolders::executableFolder() + "/" + LocalPagesFolderName;
}

// The file name follows the UI language of the calling thread, so two threads with different
// languages get different paths.
std::string Settings::getUninstallShortcutPath() const {
    std::string programs = platform::KnownFolders::localAppData();
    if (programs.empty())
        return std::string();
    return programs + "/applications/" + ProductName + "/" +
           uninstallShortcutName(RegionalSettings::threadUILanguage());
}

std::string Settings::getMainPageURL() {
    std::optional<std::string> url = configFile(*this).getString(MainPageURLKey);
    if (!url || url->empty())
        return DefaultMainPageURL;
    // The keyword is compared exactly, case included. It yields a plain file path without a
    // scheme: a program in /opt/lumbra gives /opt/lumbra/JSAPI/en.lproj/MainPage.html.
    if (*url == LocalMainPageKeyword)
        return getJSAPIFolderPath() + LocalMainPage;
    return *url;
}

std::string Settings::getCheckStatusURL() {
    std::optional<std::string> url = configFile(*this).getString(CheckStatusURLKey);
    return !url || url->empty() ? std::string(DefaultCheckStatusURL) : *url;
}

bool Settings::isCheckStatusDisabled() {
    return configFile(*this).getBool(CheckStatusDisabledKey).value_or(false);
}

bool Settings::isVerboseHttpLoggingForMusic() {
    return configFile(*this).getBool(VerboseHttpLoggingForMusicKey).value_or(false);
}

bool Settings::isSleepDisabled() {
    return configFile(*this).getBool(SleepDisabledKey).value_or(false);
}

bool Settings::isIgnoreActiveClientBgSyncCommands() {
    return configFile(*this).getBool(IgnoreActiveClientBgSyncCommandsKey).value_or(false);
}

// Works in three steps: look at the cache under the lock, read the file without it, then take the
// lock again to store the result. The file is read unlocked so that the watcher thread and other
// readers of the level do not wait for it.
int Settings::getLogLevel() {
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(logLevelMutex_);
        if (cachedLogLevel_)
            return *cachedLogLevel_;
        generation = logLevelGeneration_;
    }
    int level = configFile(*this).getInt(LogLevelKey).value_or(DefaultLogLevel);
    if (level < 0 || level > 5)
        level = DefaultLogLevel;
    std::lock_guard<std::mutex> lock(logLevelMutex_);
    // If a change arrived during the read, the level may come from the old file. A read begun at
    // generation 7 that finds 8 here still returns its level but leaves the cache empty, so the
    // next call reads the file again.
    if (generation == logLevelGeneration_)
        cachedLogLevel_ = level;
    return level;
}

int Settings::getMaxCrashDumpFilesCount() {
    int count = configFile(*this).getInt(MaxCrashDumpFilesCountKey).value_or(DefaultMaxCrashDumpFilesCount);
    // Zero is a valid count and is kept; only a negative number gives the default of 10.
    return count < 0 ? DefaultMaxCrashDumpFilesCount : count;
}

int Settings::getCrashReportRequestTimeout() {
    int seconds = configFile(*this).getInt(CrashReportRequestTimeoutKey).value_or(DefaultCrashReportRequestTimeout);
    // Here zero is replaced too, so the result is at least 1: both 0 and -5 give 30 seconds.
    return seconds <= 0 ? DefaultCrashReportRequestTimeout : seconds;
}

void Settings::stopWatching() {
    if (watcher_)
        watcher_->stop();
}

void Settings::onFileSystemChanged(MovaroWinToolkit::FileSystemObserver* observer) {
    if (observer != watcher_.get())
        return;
    // The reset and the count belong together under one lock. The reset alone would let a
    // getLogLevel() that is still reading the file put the old level back afterwards.
    std::lock_guard<std::mutex> lock(logLevelMutex_);
    cachedLogLevel_.reset();
    ++logLevelGeneration_;
}

// When the value is absent, the output argument is left untouched. Callers rely on this by filling
// it with a default first. The DWORD reader below follows the same rule.
bool Settings::readRegistryStringFrom(platform::Hive root, const std::string& keyPath, const std::string& valueName,
                                      std::string& value) {
    std::optional<std::string> stored = platform::Registry::readString(root, keyPath, valueName);
    if (!stored)
        return false;
    value = *stored;
    return true;
}

// DWORDs are read from the current user only; the string reader is the one that takes a hive.
bool Settings::readRegistryDWORDFrom(const std::string& keyPath, const std::string& valueName, uint32_t& value) {
    std::optional<uint32_t> stored = platform::Registry::readDword(platform::Hive::CurrentUser, keyPath, valueName);
    if (!stored)
        return false;
    value = *stored;
    return true;
}

// The writers take the value name first and the key path second, the reverse of the readers and of
// deleteRegistryValueFrom(). Both are strings, so the compiler does not notice a swap.
bool Settings::writeRegistryStringTo(const std::string& valueName, const std::string& keyPath,
                                     const std::string& value) {
    return platform::Registry::writeString(platform::Hive::CurrentUser, keyPath, valueName, value);
}

bool Settings::writeRegistryDWORDTo(const std::string& valueName, const std::string& keyPath, uint32_t value) {
    return platform::Registry::writeDword(platform::Hive::CurrentUser, keyPath, valueName, value);
}

bool Settings::deleteRegistryValueFrom(const std::string& keyPath, const std::string& valueName) {
    return platform::Registry::deleteValue(platform::Hive::CurrentUser, keyPath, valueName);
}

bool Settings::readRegistryString(const std::string& valueName, std::string& value) {
    return readRegistryStringFrom(platform::Hive::CurrentUser, SettingsKeyPath, valueName, value);
}

bool Settings::readMachineRegistryString(const std::string& valueName, std::string& value) {
    return readRegistryStringFrom(platform::Hive::LocalMachine, SettingsKeyPath, valueName, value);
}

bool Settings::readRegistryDWORD(const std::string& valueName, uint32_t& value) {
    return readRegistryDWORDFrom(SettingsKeyPath, valueName, value);
}

bool Settings::writeRegistryString(const std::string& valueName, const std::string& value) {
    return writeRegistryStringTo(valueName, SettingsKeyPath, value);
}

bool Settings::writeRegistryDWORD(const std::string& valueName, uint32_t value) {
    return writeRegistryDWORDTo(valueName, SettingsKeyPath, value);
}

bool Settings::deleteRegistryValue(const std::string& valueName) {
    return deleteRegistryValueFrom(SettingsKeyPath, valueName);
}

// The fallback is for a missing value only. An empty string that is stored comes back empty, so an
// empty UpdateURL is not replaced by the default address.
std::string Settings::registryStringOr(const char* valueName, const std::string& fallback) {
    std::string value;
    return readRegistryString(valueName, value) ? value : fallback;
}

// Shared by the three-way options, whose values are 0, 1 and 2. A missing value and one out of
// range, such as 7, both give 0.
uint32_t Settings::registryModeOr0(const char* valueName) {
    uint32_t value = 0;
    return readRegistryDWORD(valueName, value) && value <= 2 ? value : 0;
}

std::string Settings::getCrashReportUserName() {
    return registryStringOr(CrashReportUserNameValue, std::string());
}

std::string Settings::getCrashReportUserEmail() {
    return registryStringOr(CrashReportUserEmailValue, std::string());
}

std::string Settings::getUpdateURL() {
    return registryStringOr(UpdateURLValue, DefaultUpdateURL);
}

std::string Settings::getCustomProxyURL() {
    return registryStringOr(CustomProxyURLValue, std::string());
}

std::string Settings::getCustomProxyURLWebView() {
    return registryStringOr(CustomProxyURLWebViewValue, std::string());
}

uint32_t Settings::getProxyMode() {
    return registryModeOr0(ProxyModeValue);
}

uint32_t Settings::getProxyModeWebView() {
    return registryModeOr0(ProxyModeWebViewValue);
}

uint32_t Settings::getCustomProxyPort() {
    uint32_t port = DefaultCustomProxyPort;
    // The result can be ignored: a failed read leaves the default of 8080 in port. The web-view
    // getter does the same with 80.
    readRegistryDWORD(CustomProxyPortValue, port);
    return port;
}

uint32_t Settings::getCustomProxyPortWebView() {
    uint32_t port = DefaultCustomProxyPortWebView;
    readRegistryDWORD(CustomProxyPortWebViewValue, port);
    return port;
}

uint32_t Settings::getCrashReportDialogChoice() {
    return registryModeOr0(CrashReportDialogChoiceValue);
}

int64_t Settings::getUpgradeLastCheckTime() {
    std::string text;
    int64_t time = 0;
    if (!readRegistryString(UpgradeLastCheckTimeValue, text) || !MovaroWinToolkit::WholeNumber::parse(text, time))
        return 0;
    return time;
}

// Kept as decimal text because a registry DWORD holds 32 bits and the time has 64.
void Settings::setUpgradeLastCheckTime(int64_t time) {
    if (time >= 0)
        writeRegistryString(UpgradeLastCheckTimeValue, std::to_string(time));
}

// A missing flag counts as not remembered, and any number other than 0 as remembered.
bool Settings::isRemembered(const char* rememberValue) {
    uint32_t remember = 0;
    return readRegistryDWORD(rememberValue, remember) && remember != 0;
}

bool Settings::isRememberProxyCredentials() {
    return isRemembered(RememberProxyCredentialsValue);
}

// The flag is read at the moment of the call and decides where the text goes: protected into the
// registry, or into memory as it is. Changing the flag later does not move a credential that is
// already stored.
void Settings::setCredential(const char* rememberValue, const char* valueName, std::optional<std::string>& memory,
                             const std::string& text) {
    if (isRemembered(rememberValue)) {
        std::string protectedText;
        // When protection fails nothing is written, so the plain text does not end up in the
        // registry and an earlier stored value stays.
        if (MovaroWinToolkit::ProtectString(protectedText, text))
            writeRegistryString(valueName, protectedText);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    memory = text;
}

// With the flag off, text held in memory is returned once and forgotten; the registry is the
// source in all other cases. After setProxyLogin("anna") the first getProxyLogin() gives anna, and
// the second gives what the registry holds, or an empty string.
std::string Settings::getCredential(const char* rememberValue, const char* valueName,
                                    std::optional<std::string>& memory) {
    if (!isRemembered(rememberValue)) {
        // Testing, copying and resetting happen under one lock, so that two threads cannot both
        // receive the same one-time text.
        std::lock_guard<std::mutex> lock(mutex_);
        // An empty string in memory counts as nothing held and leads on to the registry. The clear
        // methods below depend on this.
        if (memory && !memory->empty()) {
            std::string text = *memory;
            memory.reset();
            return text;
        }
    }
    std::string stored;
    std::string text;
    // A missing value and one that cannot be unprotected both give an empty string; the caller
    // cannot tell them apart.
    if (!readRegistryString(valueName, stored) || !MovaroWinToolkit::UnprotectString(text, stored))
        return std::string();
    return text;
}

std::string Settings::getProxyLogin() {
    return getCredential(RememberProxyCredentialsValue, ProxyLoginValue, serviceProxyLogin_);
}

std::string Settings::getProxyPassword() {
    return getCredential(RememberProxyCredentialsValue, ProxyPasswordValue, serviceProxyPassword_);
}

void Settings::setProxyLogin(const std::string& login) {
    setCredential(RememberProxyCredentialsValue, ProxyLoginValue, serviceProxyLogin_, login);
}

void Settings::setProxyPassword(const std::string& password) {
    setCredential(RememberProxyCredentialsValue, ProxyPasswordValue, serviceProxyPassword_, password);
}

// The web-view accessors convert between UTF-16 and UTF-8 at this border, so both credential pairs
// can share the same helpers.
std::wstring Settings::getProxyLoginWebView() {
    return MovaroWinToolkit::Utf8ToUtf16(
        getCredential(RememberProxyCredentialsWebViewValue, ProxyLoginWebViewValue, webViewProxyLogin_));
}

std::wstring Settings::getProxyPasswordWebView() {
    return MovaroWinToolkit::Utf8ToUtf16(
        getCredential(RememberProxyCredentialsWebViewValue, ProxyPasswordWebViewValue, webViewProxyPassword_));
}

void Settings::setProxyLoginWebView(const std::wstring& login) {
    setCredential(RememberProxyCredentialsWebViewValue, ProxyLoginWebViewValue, webViewProxyLogin_,
                  MovaroWinToolkit::Utf16ToUtf8(login));
}

void Settings::setProxyPasswordWebView(const std::wstring& password) {
    setCredential(RememberProxyCredentialsWebViewValue, ProxyPasswordWebViewValue, webViewProxyPassword_,
                  MovaroWinToolkit::Utf16ToUtf8(password));
}

void Settings::clearProxyCredentials() {
    // The flag goes first: while it is set, the setters below would write protected empty strings
    // to the registry instead of overwriting the text in memory.
    writeRegistryDWORD(RememberProxyCredentialsValue, 0);
    setProxyLogin(std::string());
    setProxyPassword(std::string());
    // The stored values have to go as well, because getCredential() falls back to the registry
    // even with the flag off.
    deleteRegistryValue(ProxyLoginValue);
    deleteRegistryValue(ProxyPasswordValue);
}

void Settings::clearProxyCredentialsWebView() {
    // The same order as for the service credentials, and for the same reasons.
    writeRegistryDWORD(RememberProxyCredentialsWebViewValue, 0);
    setProxyLoginWebView(std::wstring());
    setProxyPasswordWebView(std::wstring());
    deleteRegistryValue(ProxyLoginWebViewValue);
    deleteRegistryValue(ProxyPasswordWebViewValue);
}

// On failure languageId is 0, which is also a valid stored choice, so callers must go by the
// returned bool.
bool Settings::getLanguageFromConfigFile(uint16_t& languageId) {
    const char* function = "Settings::getLanguageFromConfigFile";
    languageId = 0;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(getLanguageFilePath().c_str(), "rb"), &std::fclose);
    if (!file) {
        logInfoFormat("%s: failed to open language config file. Error code=%d", function, errno);
        return false;
    }
    // fgets() reads at most 15 characters and keeps a line break, so a file holding 1031 followed
    // by a newline is refused by parseLanguageId().
    char line[16] = {};
    if (!std::fgets(line, sizeof(line), file.get())) {
        logInfoFormat("%s: failed to read data from language config file. Error code=%d", function, errno);
        return false;
    }
    file.reset();
    uint16_t number = 0;
    if (!parseLanguageId(line, number))
        return false;
    // Zero skips the table because it stands for no choice made yet; any other number must be a
    // known language.
    if (number != 0 && LanguageHelper::LanguageToLocale().count(number) == 0)
        return false;
    languageId = number;
    return true;
}

void Settings::saveLanguageToConfigFile(uint16_t languageId) {
    const char* function = "Settings::saveLanguageToConfigFile";
    const std::string path = getLanguageFilePath();
    // Replaced whole, as every other settings file is: a reader (the next
    // start, the sync service) never finds it empty or cut short. A replaced
    // file keeps its permissions; a new one gets what "wb" gave it.
    struct stat existing {};
    // The mask drops the file type and keeps the permission and special bits: 0100640 becomes
    // 0640.
    const mode_t mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    bool opened = false;
    if (!platform::AtomicFile::write(path, std::to_string(languageId), mode, &opened)) {
        // opened tells which stage failed, opening or writing, and so selects the message.
        logInfoFormat(opened ? "%s: failed to write language to config file. Error code=%d"
                             : "%s: failed to open language config file. Error code=%d",
                      function, errno);
    }
}

uint16_t Settings::getLanguage() {
    uint16_t languageId = 0;
    // A successful read ends the search even when it gives 0, so the registry value counts only
    // when the file is missing or invalid.
    if (getLanguageFromConfigFile(languageId))
        return languageId;
    uint32_t stored = 0;
    // The range is checked before narrowing: 66567 would otherwise be cut to 16 bits and pass for
    // 1031.
    if (readRegistryDWORD(LanguageValue, stored) && stored >= 1 && stored <= 65535)
        return static_cast<uint16_t>(stored);
    return DefaultLanguage;
}

std::vector<uint16_t> Settings::getSupportedLanguages() {
    std::vector<uint16_t> languages;
    std::string text;
    // A missing value gives an empty list. The built-in list of getDefaultSupportedLanguages() is
    // not used here; a caller that wants it has to ask for it.
    if (!readMachineRegistryString(SupportedLanguagesValue, text))
        return languages;
    const auto& locales = LanguageHelper::LanguageToLocale();
    for (const std::string& piece : MovaroWinToolkit::SplitString(text, ";")) {
        int64_t number = 0;
        // Pieces that are not numbers in range are skipped without ending the loop, and the limit
        // of 65535 makes the casts below lossless. The order of the text is kept, and so are
        // repeats.
        if (!MovaroWinToolkit::WholeNumber::parse(piece, 1, 65535, number))
            continue;
        if (locales.count(static_cast<uint16_t>(number)))
            languages.push_back(static_cast<uint16_t>(number));
    }
    return languages;
}

std::vector<uint16_t> Settings::getDefaultSupportedLanguages() {
    return {1031, 1033,  1034, 1036,  1041,  2057,  3081, 5129,  1042,  2052,  11274, 4105, 13322, 9226, 5130, 12298,
            4106, 15369, 2058, 6154,  15370, 10250, 20490, 18441, 8202, 1040, 2080, 4108, 2064, 13321, 1028, 3084};
}

// The desktop starts the program from its autostart entry alone, whatever
// the registry value says: an entry that cannot be written or removed is
// said, or the option would show one thing while log-on does another.
void Settings::setAutorun(bool on) {
    const char* function = "Settings::setAutorun";
    if (!on) {
        deleteRegistryValueFrom(RunKeyPath, ProductName);
        if (!platform::AutostartEntry::remove(BundleId)) {
            // Saved at once, because building the path and the message can change errno before it
            // is used.
            const int error = errno;
            logErrorFormat("%s: %s not removed: %s; the program still starts at log-on", function,
                           platform::AutostartEntry::path(BundleId).c_str(), std::strerror(error));
        }
        return;
    }
    std::string program = platform::KnownFolders::executable();
    // Without the program's path neither the registry value nor the autostart entry is touched, so
    // an earlier setting stays in force.
    if (program.empty())
        return;
    // The quotes keep a path with spaces together as one argument, apart from the /autorun switch.
    writeRegistryStringTo(ProductName, RunKeyPath, "\"" + program + "\" /autorun");
    // The registry value is what the installer and the options read back; the
    // desktop starts programs from its own autostart entries.
    if (!platform::AutostartEntry::write(program, ProductName, BundleId)) {
        const int error = errno;
        logErrorFormat("%s: %s not written: %s; the program does not start at log-on", function,
                       platform::AutostartEntry::path(BundleId).c_str(), std::strerror(error));
    }
}
