/*
 * Checks which log files are copied next to a crash dump and how the copies end up. Unlike the
 * store tests this one works on the real file system: logs are laid down in the program data
 * folder, and CrashLogsGenerator copies them to a target through CrashFileIOPosix. The selection
 * goes by name alone, not by file time, so the names of the logs decide which ones are taken.
 */
#include "diagnostics/CrashLogsGenerator.h"

#include "diagnostics/CrashFileIOPosix.h"
#include "platform/KnownFolders.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

using testsupport::rootPath;

TEST(CrashLogsGeneratorTest, CopiesTheTwoLogsWhoseNamesSortLast) {
    struct Case {
        const char* description;
        std::vector<std::string> logs;  // a trailing "/" makes a folder
        bool folderExists;
        bool result;
        std::vector<std::string> copied;
    };
    // Capitals sort before small letters in byte order, giving B, a, c and so the last two "a.log"
    // and "c.log"; ignoring case would pick "B.log" and "c.log". A missing log folder counts as
    // success with nothing copied. A folder among the chosen two fails the call, but "a.log" is
    // still copied.
    const Case cases[] = {
        {"three logs", {"C.log", "A.log", "B.log"}, true, true, {"B.log", "C.log"}},
        {"byte order, not case", {"a.log", "B.log", "c.log"}, true, true, {"a.log", "c.log"}},
        {"one log", {"only.log"}, true, true, {"only.log"}},
        {"empty folder", {}, true, true, {}},
        {"no folder", {}, false, true, {}},
        {"a folder among the last two", {"a.log", "z/"}, true, false, {"a.log"}},
    };
    for (const Case& item : cases) {
        const std::string logs = platform::KnownFolders::programData(true) + "/MovaroLumbra/Logs";
        // Every case uses the same two folders, so leftovers of the one before would change both
        // the selection and the list of copies.
        std::filesystem::remove_all(platform::KnownFolders::programData());
        std::filesystem::remove_all(rootPath("target"));
        if (item.folderExists)
            std::filesystem::create_directories(logs);
        for (const std::string& name : item.logs) {
            if (name.back() == '/')
                std::filesystem::create_directories(logs + "/" + name);
            else
                testsupport::writeFile(logs + "/" + name, "log " + name);
        }
        std::filesystem::create_directories(rootPath("target"));

        CrashFileIOPosix io;
        CrashLogsGenerator generator(&io);
        EXPECT_EQ(item.result, generator.generateLogs(rootPath("target"))) << item.description;
        std::vector<std::string> copied;
        io.listFolder(rootPath("target"), &copied);
        EXPECT_EQ(item.copied, copied) << item.description;
        for (const std::string& name : copied) {
            EXPECT_EQ("log " + name, testsupport::readFile(rootPath("target/" + name)));
            struct stat facts {};
            ASSERT_EQ(0, ::stat(rootPath("target/" + name).c_str(), &facts));
            // The copies must be readable by the owner only, whatever rights the logs were created
            // with.
            EXPECT_EQ(0600u, facts.st_mode & 0777) << item.description << ": " << name;
        }
    }
}

TEST(CrashLogsGeneratorTest, SelectsFromEitherEnd) {
    for (const char* name : {"4", "1", "3", "2"})
        testsupport::writeFile(rootPath("logs/") + name, "");
    CrashFileIOPosix io;
    CrashLogsGenerator generator(&io);
    // The flag chooses the end to take from, first names for true and last names for false; the
    // result is in ascending order both ways. Asking for 9 of 4 files returns all 4, and a missing
    // folder gives an empty list.
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3"}), generator.selectFiles(rootPath("logs"), 3, true));
    EXPECT_EQ((std::vector<std::string>{"2", "3", "4"}), generator.selectFiles(rootPath("logs"), 3, false));
    EXPECT_EQ(4u, generator.selectFiles(rootPath("logs"), 9, false).size());
    EXPECT_TRUE(generator.selectFiles(rootPath("missing"), 2, false).empty());
}
