#include "platform/KnownFolders.h"
#include "platform/Registry.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

using platform::Hive;
using platform::Registry;

namespace {

const std::string kKey = "Software\\Movaro\\Lumbra";

}  // namespace

TEST(RegistryTest, MissingHiveReadsAsAbsentWithoutMakingFiles) {
    EXPECT_FALSE(Registry::readDword(Hive::CurrentUser, kKey, "LogLevel"));
    EXPECT_FALSE(Registry::readString(Hive::CurrentUser, kKey, "PipeName"));
    EXPECT_TRUE(Registry::deleteValue(Hive::CurrentUser, kKey, "PipeName"));
    struct stat info {};
    EXPECT_NE(::stat(platform::KnownFolders::config().c_str(), &info), 0);
}

TEST(RegistryTest, ValuesComeBackByteForByte) {
    // Texts that would break a line-based file unless escaped.
    const std::vector<std::string> texts = {
        "",
        "MovaroTavrino",
        "quote \" backslash \\ bracket ] end",
        "two\nlines\r\nand a tab\t",
        "Gr\xC3\xBC\xC3\x9F" "e \xE2\x99\xAA",
        std::string("nul\0inside", 10),
    };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string name = "Value" + std::to_string(i);
        ASSERT_TRUE(Registry::writeString(Hive::CurrentUser, kKey, name, texts[i]));
        ASSERT_TRUE(Registry::writeBinary(Hive::CurrentUser, kKey + "\\Binary", name, texts[i]));
    }
    ASSERT_TRUE(Registry::writeDword(Hive::CurrentUser, kKey, "Zero", 0));
    ASSERT_TRUE(Registry::writeDword(Hive::CurrentUser, kKey, "Max", 0xFFFFFFFFu));
    ASSERT_TRUE(Registry::writeString(Hive::CurrentUser, "Odd ] \"key\"\nname", "x", "y"));

    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string name = "Value" + std::to_string(i);
        EXPECT_EQ(Registry::readString(Hive::CurrentUser, kKey, name), texts[i]) << i;
        EXPECT_EQ(Registry::readBinary(Hive::CurrentUser, kKey + "\\Binary", name), texts[i]) << i;
    }
    EXPECT_EQ(Registry::readDword(Hive::CurrentUser, kKey, "Zero"), 0u);
    EXPECT_EQ(Registry::readDword(Hive::CurrentUser, kKey, "Max"), 0xFFFFFFFFu);
    EXPECT_EQ(Registry::readString(Hive::CurrentUser, "Odd ] \"key\"\nname", "x"), "y");
}

TEST(RegistryTest, AValueOfAnotherTypeReadsAsAbsent) {
    ASSERT_TRUE(Registry::writeString(Hive::CurrentUser, kKey, "LogLevel", "5"));
    EXPECT_FALSE(Registry::readDword(Hive::CurrentUser, kKey, "LogLevel"));
    EXPECT_FALSE(Registry::readBinary(Hive::CurrentUser, kKey, "LogLevel"));
    EXPECT_EQ(Registry::readString(Hive::CurrentUser, kKey, "LogLevel"), "5");

    // Rewriting with another type replaces the value rather than adding one.
    ASSERT_TRUE(Registry::writeDword(Hive::CurrentUser, kKey, "LogLevel", 5));
    EXPECT_EQ(Registry::readDword(Hive::CurrentUser, kKey, "LogLevel"), 5u);
    EXPECT_FALSE(Registry::readString(Hive::CurrentUser, kKey, "LogLevel"));
}

TEST(RegistryTest, NamesIgnoreCaseAndHivesAreSeparate) {
    ASSERT_TRUE(Registry::writeDword(Hive::CurrentUser, kKey, "TrayIconVisible", 1));
    EXPECT_EQ(Registry::readDword(Hive::CurrentUser, "SOFTWARE\\movaro\\LUMBRA", "trayiconvisible"), 1u);
    ASSERT_TRUE(Registry::writeDword(Hive::CurrentUser, "software\\MOVARO\\lumbra", "TRAYICONVISIBLE", 0));
    EXPECT_EQ(Registry::readDword(Hive::CurrentUser, kKey, "TrayIconVisible"), 0u);

    EXPECT_FALSE(Registry::readDword(Hive::LocalMachine, kKey, "TrayIconVisible"));
    EXPECT_FALSE(Registry::readDword(Hive::CurrentUser, kKey + "\\Music", "TrayIconVisible"));
}

TEST(RegistryTest, DeleteRemovesOnlyThatValue) {
    ASSERT_TRUE(Registry::writeString(Hive::CurrentUser, kKey, "A", "1"));
    ASSERT_TRUE(Registry::writeString(Hive::CurrentUser, kKey, "B", "2"));
    EXPECT_TRUE(Registry::deleteValue(Hive::CurrentUser, kKey, "a"));
    EXPECT_FALSE(Registry::readString(Hive::CurrentUser, kKey, "A"));
    EXPECT_EQ(Registry::readString(Hive::CurrentUser, kKey, "B"), "2");
    EXPECT_TRUE(Registry::deleteValue(Hive::CurrentUser, kKey, "A"));
    EXPECT_TRUE(Registry::deleteValue(Hive::CurrentUser, "No\\Such\\Key", "A"));
}

TEST(RegistryTest, HiveIsPrivateAndNoTemporaryFileRemains) {
    ASSERT_TRUE(Registry::writeString(Hive::CurrentUser, kKey, "PipeName", "MovaroTavrino"));
    struct stat info {};
    ASSERT_EQ(::stat(Registry::hivePath(Hive::CurrentUser).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    std::vector<std::string> names;
    DIR* dir = ::opendir(platform::KnownFolders::config().c_str());
    ASSERT_NE(dir, nullptr);
    while (dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.')
            names.push_back(entry->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"CurrentUser.lock", "CurrentUser.reg"}));
}

TEST(RegistryTest, ADamagedLineCostsOnlyItsValue) {
    testsupport::writeFile(Registry::hivePath(Hive::CurrentUser),
                           "[Software\\\\Movaro\\\\Lumbra]\n"
                           "\"Good\"=dword:0000002a\n"
                           "\"Short\"=dword:2a\n"
                           "\"Broken\"=\"no end quote\n"
                           "garbage line\n"
                           "\"Hex\"=hex:01,zz\n"
                           "\"Text\"=\"fine\"\n");
    EXPECT_EQ(Registry::readDword(Hive::CurrentUser, kKey, "Good"), 42u);
    EXPECT_FALSE(Registry::readDword(Hive::CurrentUser, kKey, "Short"));
    EXPECT_FALSE(Registry::readString(Hive::CurrentUser, kKey, "Broken"));
    EXPECT_FALSE(Registry::readBinary(Hive::CurrentUser, kKey, "Hex"));
    EXPECT_EQ(Registry::readString(Hive::CurrentUser, kKey, "Text"), "fine");
}

TEST(RegistryTest, ConcurrentWritersLoseNoValue) {
    constexpr int kThreads = 8;
    constexpr int kValuesEach = 20;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kValuesEach; ++i)
                Registry::writeDword(Hive::CurrentUser, kKey, "T" + std::to_string(t) + "V" + std::to_string(i),
                                     static_cast<uint32_t>(t * 1000 + i));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kValuesEach; ++i)
            EXPECT_EQ(Registry::readDword(Hive::CurrentUser, kKey, "T" + std::to_string(t) + "V" + std::to_string(i)),
                      static_cast<uint32_t>(t * 1000 + i));
}
