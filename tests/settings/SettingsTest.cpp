/*
 * Checks what Settings answers against what its stores hold: the XML configuration file, the
 * language file, the registry and, for logging, a fake service on the named pipe. Tests usually
 * put a value in place by another route, such as TavrinoConfig or Registry, and read it back
 * through a getter, so the stored name and form are pinned along with the rule. Several tests
 * begin by expecting defaults, so they need stores that hold no values from an earlier test.
 * Changes made by other threads or over the pipe show up late and are polled for with waitFor.
 */
#include "settings/Settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/KnownFolders.h"
#include "platform/Registry.h"
#include "settings/RegionalSettings.h"
#include "settings/TavrinoConfig.h"
#include "tests/peers/FakeSyncService.h"
#include "tests/support/PipeLogRoute.h"
#include "tests/support/TestSupport.h"
#include "toolkit/WinToolkit.h"

namespace {

using platform::Hive;
using platform::Registry;

const char* const Key = Settings::SettingsKeyPath;

// The root is asked for at each call instead of being kept in a constant, so nothing depends on it
// during static initialisation.
std::string programData() {
    return testsupport::rootPath("ProgramData/MovaroLumbra");
}

// GoogleTest builds a new fixture for each test, so nothing held inside the Settings object, such
// as a cached level or a credential in memory, carries over to the next one.
class SettingsTest : public testing::Test {
protected:
    Settings settings;

    // Each call opens the same file through a new object, so a change reaches the Settings under
    // test by way of the file alone.
    TavrinoConfig config() { return TavrinoConfig(settings.getConfigFilePath()); }
};

// The expected names are spelled out here, not taken from the constants behind the getters, so
// changing such a name by accident fails the test.
TEST_F(SettingsTest, FixedNamesAndPaths) {
    EXPECT_EQ(settings.getPipeName(), "\\\\.\\pipe\\MovaroTavrino");
    EXPECT_EQ(settings.getClientMutexName(), L"Xjkzhr\\ehbzobyMajktg-4GMD7U03-NT73-27E4-2908-1M9WQL2GR2AL");
    EXPECT_EQ(settings.getBundleId(), "com.movaro.MovaroLumbra");
    EXPECT_EQ(settings.getConfigFilePath(), programData() + "/movaro_lumbra_config.xml");
    EXPECT_EQ(settings.getLanguageFilePath(), programData() + "/movaro_lumbra_language.txt");
    EXPECT_EQ(settings.getMinidumpsPath(), programData() + "/Minidumps");
    EXPECT_TRUE(std::filesystem::is_directory(programData()));
    // Asking for the minidumps path only names the folder; the getter must not create it, while
    // the data folder above it must already exist.
    EXPECT_FALSE(std::filesystem::exists(settings.getMinidumpsPath()));
    EXPECT_EQ(settings.getJSAPIFolderPath(), platform::KnownFolders::executableFolder() + "/JSAPI");
    EXPECT_EQ(settings.getAppVersion(), "1.0.0.0");

    // The last part of the cache path is left open: rfind at position 0 tests that the path starts
    // with the folder, and the size check that something follows the slash.
    std::string cache = MovaroWinToolkit::Utf16ToUtf8(settings.getCEFCachePath());
    EXPECT_EQ(cache.rfind(programData() + "/CEFCache/", 0), 0u) << cache;
    EXPECT_GT(cache.size(), (programData() + "/CEFCache/").size());

    // The UI language belongs to a thread, so it is changed on a thread of its own and the test's
    // thread keeps its language. The same object is asked twice, which shows that the shortcut's
    // name is chosen at each call: German for 1031, English for 1033. The join keeps the captured
    // fixture alive until the thread is done.
    std::thread([this] {
        RegionalSettings::setThreadUILanguage(1031);
        EXPECT_EQ(settings.getUninstallShortcutPath(),
                  testsupport::rootPath("LocalAppData/applications/Movaro Lumbra/Movaro Lumbra deinstallieren.lnk"));
        RegionalSettings::setThreadUILanguage(1033);
        EXPECT_EQ(settings.getUninstallShortcutPath(),
                  testsupport::rootPath("LocalAppData/applications/Movaro Lumbra/Uninstall Movaro Lumbra.lnk"));
    }).join();
}

// One table covers getters of three result types by comparing them all as text.
TEST_F(SettingsTest, ConfigurationKeysTakeTheirDefaultsAndLimits) {
    using Getter = std::function<std::string(Settings&)>;
    // These adapters wrap a pointer to a member function in a Getter that returns a string:
    // numbers go through to_string, flags become "true" or "false".
    auto number = [](int (Settings::*getter)()) {
        return Getter([getter](Settings& s) { return std::to_string((s.*getter)()); });
    };
    auto text = [](std::string (Settings::*getter)()) {
        return Getter([getter](Settings& s) { return (s.*getter)(); });
    };
    auto flag = [](bool (Settings::*getter)()) {
        return Getter([getter](Settings& s) { return std::string((s.*getter)() ? "true" : "false"); });
    };
    const std::string jsapi = settings.getJSAPIFolderPath();
    // Similar keys differ in their limits. A stored "0" is a valid dump count but makes the
    // timeout fall back to 30. An empty page address gives the default, while an empty dump path
    // stays empty. Only the exact text "local" selects the bundled page; "Local" is returned as it
    // stands.
    struct Case {
        const char* key;
        const char* stored;  // nullptr: no such key
        Getter get;
        std::string expected;
    } cases[] = {
        {"maxCrashDumpFilesCount", nullptr, number(&Settings::getMaxCrashDumpFilesCount), "10"},
        {"maxCrashDumpFilesCount", "0", number(&Settings::getMaxCrashDumpFilesCount), "0"},
        {"maxCrashDumpFilesCount", "-3", number(&Settings::getMaxCrashDumpFilesCount), "10"},
        {"maxCrashDumpFilesCount", "25", number(&Settings::getMaxCrashDumpFilesCount), "25"},
        {"crashReportRequestTimeout", nullptr, number(&Settings::getCrashReportRequestTimeout), "30"},
        {"crashReportRequestTimeout", "0", number(&Settings::getCrashReportRequestTimeout), "30"},
        {"crashReportRequestTimeout", "-1", number(&Settings::getCrashReportRequestTimeout), "30"},
        {"crashReportRequestTimeout", "5", number(&Settings::getCrashReportRequestTimeout), "5"},
        {"mainPageURL", nullptr, text(&Settings::getMainPageURL), Settings::DefaultMainPageURL},
        {"mainPageURL", "", text(&Settings::getMainPageURL), Settings::DefaultMainPageURL},
        {"mainPageURL", "local", text(&Settings::getMainPageURL), jsapi + "/en.lproj/MainPage.html"},
        {"mainPageURL", "Local", text(&Settings::getMainPageURL), "Local"},
        {"mainPageURL", "https://example.test/p", text(&Settings::getMainPageURL), "https://example.test/p"},
        {"checkStatusURL", nullptr, text(&Settings::getCheckStatusURL), Settings::DefaultCheckStatusURL},
        {"checkStatusURL", "", text(&Settings::getCheckStatusURL), Settings::DefaultCheckStatusURL},
        {"crashDumpFilesPath", nullptr, text(&Settings::getCrashDumpFilesPath), programData() + "/Minidumps"},
        {"crashDumpFilesPath", "", text(&Settings::getCrashDumpFilesPath), ""},
        {"crashDumpFilesPath", "/dumps", text(&Settings::getCrashDumpFilesPath), "/dumps"},
        {"checkStatusDisabled", nullptr, flag(&Settings::isCheckStatusDisabled), "false"},
        {"checkStatusDisabled", "yes", flag(&Settings::isCheckStatusDisabled), "true"},
        {"verboseHttpLoggingForMusic", "1", flag(&Settings::isVerboseHttpLoggingForMusic), "true"},
        {"sleepDisabled", "true", flag(&Settings::isSleepDisabled), "true"},
        {"ignoreActiveClientBgSyncCommands", "0", flag(&Settings::isIgnoreActiveClientBgSyncCommands), "false"},
    };
    for (const Case& c : cases) {
        // Rows share one file, so a row without a value must remove what the row before it stored.
        // The result of removeKey is ignored because it is false when the key was not there.
        if (c.stored)
            ASSERT_TRUE(config().setString(c.key, c.stored));
        else
            config().removeKey(c.key);
        EXPECT_EQ(c.get(settings), c.expected) << c.key << " = " << (c.stored ? c.stored : "(absent)");
    }
}

// Out of range gives the default and not the nearest limit: 7 reads as 4, not 5, and -1 as 4, not
// 0. "2x" reads as 2 because the leading digits count.
TEST(SettingsLogLevelTest, ALevelOutsideZeroToFiveReadsAsFour) {
    struct Case {
        const char* stored;
        int expected;
    } cases[] = {{nullptr, 4}, {"0", 0}, {"5", 5}, {"7", 4}, {"-1", 4}, {"2x", 2}};
    for (const Case& c : cases) {
        // A store of its own each time: the level is cached.
        Settings settings;
        TavrinoConfig config(settings.getConfigFilePath());
        // The value is in place before getLogLevel is first asked.
        if (c.stored)
            ASSERT_TRUE(config.setString("logLevel", c.stored));
        else
            config.removeKey("logLevel");
        EXPECT_EQ(settings.getLogLevel(), c.expected) << (c.stored ? c.stored : "(absent)");
    }
}

// The level is cached, so an edit is seen only after a while and has to be polled for. The levels
// 2, 5 and 1 all differ from the default 4, so falling back to the default cannot pass for
// noticing the edit.
TEST_F(SettingsTest, AnEditedLogLevelTakesEffectWithoutARestart) {
    ASSERT_TRUE(config().setString("logLevel", "2"));
    ASSERT_TRUE(testsupport::waitFor([&] { return settings.getLogLevel() == 2; }));
    ASSERT_TRUE(config().setString("logLevel", "5"));
    EXPECT_TRUE(testsupport::waitFor([&] { return settings.getLogLevel() == 5; }));
    // An edit in place, as a text editor may make it.
    testsupport::writeFile(settings.getConfigFilePath(),
                           "<?xml version=\"1.0\"?>\n<tavrinoConfig><logLevel value=\"1\"/></tavrinoConfig>\n");
    EXPECT_TRUE(testsupport::waitFor([&] { return settings.getLogLevel() == 1; }));
}

TEST_F(SettingsTest, RegistryValuesTakeTheirDefaultsAndRules) {
    // These expectations come before any write, so they show the defaults.
    EXPECT_EQ(settings.getProxyMode(), 0u);
    EXPECT_EQ(settings.getCustomProxyPort(), 8080u);
    EXPECT_EQ(settings.getCustomProxyPortWebView(), 80u);
    EXPECT_EQ(settings.getUpdateURL(), Settings::DefaultUpdateURL);
    EXPECT_EQ(settings.getCrashReportUserName(), "");

    // Each value here tests range or type. Mode 7 is out of range and reads as 0, while 2 is kept
    // for the web view. The port stored as text is not converted and gives 8080, while the DWORD
    // 3129 is taken. A DWORD under UpdateURL likewise gives the default address.
    Registry::writeDword(Hive::CurrentUser, Key, "ProxyMode", 7);
    Registry::writeDword(Hive::CurrentUser, Key, "ProxyModeWebView", 2);
    Registry::writeString(Hive::CurrentUser, Key, "CustomProxyPort", "3128");
    Registry::writeDword(Hive::CurrentUser, Key, "CustomProxyPortWebView", 3129);
    Registry::writeDword(Hive::CurrentUser, Key, "CrashReportDialogChoice", 3);
    Registry::writeDword(Hive::CurrentUser, Key, "UpdateURL", 1);
    EXPECT_EQ(settings.getProxyMode(), 0u);
    EXPECT_EQ(settings.getProxyModeWebView(), 2u);
    EXPECT_EQ(settings.getCustomProxyPort(), 8080u);
    EXPECT_EQ(settings.getCustomProxyPortWebView(), 3129u);
    EXPECT_EQ(settings.getCrashReportDialogChoice(), 0u);
    EXPECT_EQ(settings.getUpdateURL(), Settings::DefaultUpdateURL);
    // The value exists but is text, so the read fails and must leave the caller's variable alone;
    // 42 shows that it did.
    uint32_t number = 42;
    EXPECT_FALSE(settings.readRegistryDWORD("CustomProxyPort", number));
    EXPECT_EQ(number, 42u);
}

TEST_F(SettingsTest, TheCrashReportTokenIsASettingWithABuiltInDefault) {
    // The default is checked by its shape alone: 31 characters, all lower-case letters or digits.
    const std::string token = settings.getCrashReportAppId();
    ASSERT_EQ(token.size(), 31u);
    EXPECT_EQ(token.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos);
    EXPECT_EQ(settings.getCrashUploadURL().find("https://"), 0u);

    // A stored value takes the place of the default at the next read of the same object. It need
    // not have the default's shape, as "othertoken" has only 10 characters.
    ASSERT_TRUE(settings.writeRegistryString("CrashReportAppId", "othertoken"));
    ASSERT_TRUE(settings.writeRegistryString("CrashUploadURL", "https://127.0.0.1:1/upload"));
    EXPECT_EQ(settings.getCrashReportAppId(), "othertoken");
    EXPECT_EQ(settings.getCrashUploadURL(), "https://127.0.0.1:1/upload");
}

// The whole text must be a number, unlike the log level: "12abc" gives 0, not 12. The last row
// does not fit in an int64_t and gives 0 too, not the largest value.
TEST_F(SettingsTest, UpgradeLastCheckTimeIsADecimalText) {
    struct Case {
        const char* stored;
        int64_t expected;
    } cases[] = {{"1700000000", 1700000000}, {"abc", 0}, {"12abc", 0}, {"", 0}, {"-5", -5},
                 {"99999999999999999999", 0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(settings.writeRegistryString("UpgradeLastCheckTime", c.stored));
        EXPECT_EQ(settings.getUpgradeLastCheckTime(), c.expected) << c.stored;
    }
    // This number needs more than 32 bits, so it would not survive being cut to a DWORD.
    settings.setUpgradeLastCheckTime(1234567890123);
    EXPECT_EQ(Registry::readString(Hive::CurrentUser, Key, "UpgradeLastCheckTime"), "1234567890123");
    // The setter ignores a negative time and the earlier value stays, although a negative text
    // already stored is read as it is.
    settings.setUpgradeLastCheckTime(-1);
    EXPECT_EQ(settings.getUpgradeLastCheckTime(), 1234567890123);
}

// A file whose content is refused counts as no file, and the registry is asked next; 1024 is the
// answer when neither helps. The file's "0" is accepted and beats the registry's 1036, but a 0 in
// the registry gives 1024. "1033\n" is refused for its line end, and 70000 does not fit in 16
// bits. 1049 is a proper number that is still not accepted.
TEST_F(SettingsTest, TheLanguageComesFromTheFileThenTheRegistry) {
    struct Case {
        const char* file;  // nullptr: no language file
        std::optional<uint32_t> registry;
        uint16_t expected;
    } cases[] = {
        {nullptr, std::nullopt, 1024}, {nullptr, 1036u, 1036}, {nullptr, 0u, 1024},
        {"0", 1036u, 0},               {"1031", 1036u, 1031},  {"+1031", std::nullopt, 1031},
        {"1033\n", 1036u, 1036},       {"", 1036u, 1036},      {"1049", std::nullopt, 1024},
        {"-1", std::nullopt, 1024},    {"70000", 1036u, 1036}, {"abc", std::nullopt, 1024},
    };
    for (const Case& c : cases) {
        // Both sources are reset for each row, since the previous row may have left a file or a
        // registry value that would answer instead.
        std::filesystem::remove(settings.getLanguageFilePath());
        if (c.file)
            testsupport::writeFile(settings.getLanguageFilePath(), c.file);
        if (c.registry)
            settings.writeRegistryDWORD("Language", *c.registry);
        else
            settings.deleteRegistryValue("Language");
        EXPECT_EQ(settings.getLanguage(), c.expected) << (c.file ? c.file : "(no file)");
    }

    settings.saveLanguageToConfigFile(2064);
    EXPECT_EQ(testsupport::readFile(settings.getLanguageFilePath()), "2064");
    // Starting from 1 shows that the call itself filled in 2064.
    uint16_t languageId = 1;
    EXPECT_TRUE(settings.getLanguageFromConfigFile(languageId));
    EXPECT_EQ(languageId, 2064);
}

TEST_F(SettingsTest, TheLanguageFileIsReplacedWholeNotRewrittenInPlace) {
    const std::string path = settings.getLanguageFilePath();
    testsupport::writeFile(path, "1031");
    // The mode is set explicitly so that the check after the save shows the replacement taking
    // over the old file's permissions.
    ASSERT_EQ(0, ::chmod(path.c_str(), 0640));
    // A reader that opened the file before the save reads the old content
    // whole: the save never truncates the file it reads.
    std::ifstream reader(path, std::ios::binary);
    ASSERT_TRUE(reader.is_open());
    settings.saveLanguageToConfigFile(2064);
    // The content is first read here, after the save. The open stream still refers to the old
    // file, so it gives "1031", while opening the path again gives "2064".
    EXPECT_EQ(std::string("1031"), std::string(std::istreambuf_iterator<char>(reader), {}));
    EXPECT_EQ("2064", testsupport::readFile(path));
    struct stat info {};
    ASSERT_EQ(0, ::stat(path.c_str(), &info));
    EXPECT_EQ(0640u, info.st_mode & 0777);
    // Nothing left beside it.
    int entries = 0;
    // Counts the names that begin with the language file's name, which would include a temporary
    // file named after it. One means only the file itself is there.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        entries += entry.path().filename().string().rfind(Settings::LanguageFileName, 0) == 0;
    EXPECT_EQ(1, entries);
}

TEST_F(SettingsTest, SupportedLanguagesKeepKnownNumbersInTheirOrder) {
    EXPECT_TRUE(settings.getSupportedLanguages().empty());
    // The list is read from the machine's hive, not the user's.
    ASSERT_TRUE(Registry::writeString(Hive::LocalMachine, Key, "SupportedLanguages",
                                      "1033;;abc;1036;-5;70000;1049;+3084;1033;12x"));
    // The empty item, "abc", -5, 70000, 1049 and "12x" are dropped one by one without spoiling the
    // rest. "+3084" is read as 3084, and the second 1033 stays, so duplicates are not merged.
    EXPECT_EQ(settings.getSupportedLanguages(), (std::vector<uint16_t>{1033, 1036, 3084, 1033}));

    std::vector<uint16_t> defaults = Settings::getDefaultSupportedLanguages();
    ASSERT_EQ(defaults.size(), 32u);
    EXPECT_EQ(defaults.front(), 1031);
    EXPECT_EQ(defaults.back(), 3084);
}

// The remember flag is not set here, so the login lives only in memory: the registry has no value,
// the first read returns it and the second is empty. Calling the getter just to look would
// therefore use the credential up.
TEST_F(SettingsTest, ACredentialNotRememberedIsHandedOutOnce) {
    settings.setProxyLogin("user");
    settings.setProxyPassword("pass");
    EXPECT_FALSE(Registry::readString(Hive::CurrentUser, Key, "ProxyLogin"));
    EXPECT_EQ(settings.getProxyLogin(), "user");
    EXPECT_EQ(settings.getProxyLogin(), "");
    EXPECT_EQ(settings.getProxyPassword(), "pass");

    // The web view's getters and setters take wide strings, and characters outside ASCII must come
    // back unchanged.
    settings.setProxyLoginWebView(L"ünïcode");
    EXPECT_EQ(settings.getProxyLoginWebView(), L"ünïcode");
    EXPECT_EQ(settings.getProxyLoginWebView(), L"");
}

TEST_F(SettingsTest, ARememberedCredentialIsKeptProtected) {
    // Only the web view's flag is set, and the other stays false: the two kinds of credentials are
    // remembered independently.
    ASSERT_TRUE(settings.writeRegistryDWORD("RememberProxyCredentialsWebView", 1));
    EXPECT_FALSE(settings.isRememberProxyCredentials());
    settings.setProxyPasswordWebView(L"s3cret");
    std::optional<std::string> stored = Registry::readString(Hive::CurrentUser, Key, "ProxyPasswordWebView");
    ASSERT_TRUE(stored);
    // The registry must not hold the password in clear text.
    EXPECT_EQ(stored->find("s3cret"), std::string::npos);
    // Read twice on purpose: a remembered credential is not used up by the first read.
    EXPECT_EQ(settings.getProxyPasswordWebView(), L"s3cret");
    EXPECT_EQ(settings.getProxyPasswordWebView(), L"s3cret");

    // With the flag cleared and nothing in memory, the stored value answers.
    ASSERT_TRUE(settings.writeRegistryDWORD("RememberProxyCredentials", 1));
    settings.setProxyLogin("kept");
    // The flag governs how a credential is saved, not whether a stored one is read, so clearing it
    // does not hide the login.
    ASSERT_TRUE(settings.isRememberProxyCredentials());
    ASSERT_TRUE(settings.writeRegistryDWORD("RememberProxyCredentials", 0));
    EXPECT_EQ(settings.getProxyLogin(), "kept");

    // Clearing must delete the stored value as well; the flag alone would leave the login
    // readable, as the lines above show.
    settings.clearProxyCredentials();
    EXPECT_EQ(Registry::readDword(Hive::CurrentUser, Key, "RememberProxyCredentials"), 0u);
    EXPECT_FALSE(Registry::readString(Hive::CurrentUser, Key, "ProxyLogin"));
    EXPECT_EQ(settings.getProxyLogin(), "");

    settings.clearProxyCredentialsWebView();
    EXPECT_FALSE(Registry::readString(Hive::CurrentUser, Key, "ProxyPasswordWebView"));
    EXPECT_EQ(settings.getProxyPasswordWebView(), L"");
}

TEST_F(SettingsTest, AutorunStartsTheProgramAtLogOn) {
    // The option lives in two places, a registry value and a desktop entry, and both must appear
    // and disappear together.
    const std::string entry = testsupport::rootPath("Config/autostart/com.movaro.MovaroLumbra.desktop");
    settings.setAutorun(true);
    // The link resolves to the running test program, which is the program that setAutorun is
    // expected to enter.
    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(Registry::readString(Hive::CurrentUser, Settings::RunKeyPath, "Movaro Lumbra"),
              "\"" + program + "\" /autorun");
    std::string desktop = testsupport::readFile(entry);
    EXPECT_NE(desktop.find("[Desktop Entry]\n"), std::string::npos);
    // The line breaks on both sides make this match the whole Exec line, so nothing may follow the
    // argument.
    EXPECT_NE(desktop.find("\nExec=\"" + program + "\" /autorun\n"), std::string::npos) << desktop;

    settings.setAutorun(false);
    EXPECT_FALSE(Registry::readString(Hive::CurrentUser, Settings::RunKeyPath, "Movaro Lumbra"));
    EXPECT_FALSE(std::filesystem::exists(entry));
}

// An entry that cannot be written or removed (a folder in its place) is
// said, naming it and why: log-on would otherwise do other than the option.
TEST_F(SettingsTest, AnAutostartEntryThatCannotBeChangedIsSaid) {
    // Log lines reach the test through this service, so it must be running and the pipe logger
    // ready before the first change is tried.
    testpeers::FakeSyncService service(settings.getPipeName());
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(testsupport::waitForPipeLogger());
    const std::string entry = testsupport::rootPath("Config/autostart/com.movaro.MovaroLumbra.desktop");
    // A folder at the entry's path stops a file from being written there, and the folder inside it
    // stops the removal, so both directions fail.
    std::filesystem::create_directories(entry + "/inside");
    // Lines arrive some time after they are logged, so the whole list is searched again until the
    // text turns up or the wait ends.
    const auto said = [&service](const std::string& text) {
        return testsupport::waitFor([&] {
            for (const testpeers::FakeSyncService::LogLine& line : service.logLines()) {
                if (line.text.find(text) != std::string::npos)
                    return true;
            }
            return false;
        });
    };
    settings.setAutorun(true);
    EXPECT_TRUE(said("Settings::setAutorun: " + entry + " not written: Is a directory"));
    settings.setAutorun(false);
    EXPECT_TRUE(said("Settings::setAutorun: " + entry + " not removed: Directory not empty"));
}

TEST_F(SettingsTest, TheLogSettingsChannelAsksTheServiceAndSetsKeepLogs) {
    // With no service listening the connection fails, and the setting stays unknown, which is
    // different from false.
    EXPECT_FALSE(settings.connectLogSettingsChannel(nullptr));
    EXPECT_EQ(settings.getKeepLogs(), std::nullopt);

    testpeers::FakeSyncService service(settings.getPipeName());
    service.setKeepLogs(true);
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(settings.connectLogSettingsChannel(nullptr));
    // The answer comes back later over the channel, so the test waits for a value to exist before
    // comparing it.
    settings.requestLogSettings();
    ASSERT_TRUE(testsupport::waitFor([&] { return settings.getKeepLogs().has_value(); }));
    EXPECT_EQ(settings.getKeepLogs(), true);

    settings.setKeepLogs(false);
    // Comparing with an optional that holds false keeps "unknown" from passing as "off". The
    // service is then checked without waiting, which relies on it having taken the value by the
    // time the getter shows it.
    ASSERT_TRUE(testsupport::waitFor([&] { return settings.getKeepLogs() == std::optional<bool>(false); }));
    EXPECT_FALSE(service.keepLogs());
}

}  // namespace
