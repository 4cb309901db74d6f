#include "settings/TavrinoConfig.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "tests/support/TestSupport.h"

namespace {

class TavrinoConfigTest : public testing::Test {
protected:
    std::string path = testsupport::rootPath("config/movaro_lumbra_config.xml");

    void SetUp() override { std::filesystem::create_directories(testsupport::rootPath("config")); }

    void writeConfig(const std::string& body) {
        testsupport::writeFile(path, "<?xml version=\"1.0\"?>\n<tavrinoConfig>" + body + "</tavrinoConfig>\n");
    }
};

TEST_F(TavrinoConfigTest, ReadingAMissingFileAnswersAbsentAndCreatesNothing) {
    TavrinoConfig config(path);
    EXPECT_FALSE(config.getString("logLevel"));
    EXPECT_FALSE(config.getInt("logLevel"));
    EXPECT_FALSE(config.getBool("logLevel"));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(TavrinoConfigTest, WritesTheDocumentInItsFixedForm) {
    TavrinoConfig config(path);
    ASSERT_TRUE(config.setString("logLevel", "5"));
    ASSERT_TRUE(config.setString("music.user_info", "a<b&\"c\"", "userStore"));
    EXPECT_EQ(testsupport::readFile(path),
              "<?xml version=\"1.0\"?>\n"
              "<tavrinoConfig>\n"
              "\t<logLevel value=\"5\" />\n"
              "\t<userStore>\n"
              "\t\t<music.user_info value=\"a&lt;b&amp;&quot;c&quot;\" />\n"
              "\t</userStore>\n"
              "</tavrinoConfig>\n");
    EXPECT_EQ(config.getString("music.user_info", "userStore"), "a<b&\"c\"");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(TavrinoConfigTest, SectionsAndKeysAreLookedUpAsTheFileHasThem) {
    writeConfig(
        "<logLevel value=\"3\"/><noValue/><empty value=\"\"/>"
        "<twice value=\"first\"/><twice value=\"second\"/>"
        "<userStore><inSection value=\"s\"/></userStore>");
    TavrinoConfig config(path);
    EXPECT_EQ(config.getString("noValue"), std::nullopt);
    EXPECT_EQ(config.getString("empty"), "");
    EXPECT_EQ(config.getString("twice"), "first");
    EXPECT_EQ(config.getString("inSection", "userStore"), "s");
    EXPECT_EQ(config.getString("inSection"), std::nullopt);
    // A section that does not exist falls back to the root.
    EXPECT_EQ(config.getString("logLevel", "missingSection"), "3");
    // The root's own name selects the root.
    EXPECT_EQ(config.getString("logLevel", "tavrinoConfig"), "3");

    ASSERT_TRUE(config.setString("twice", "updated"));
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(path.c_str()));
    pugi::xml_node root = document.child("tavrinoConfig");
    EXPECT_STREQ(root.child("twice").attribute("value").value(), "updated");
    EXPECT_STREQ(root.child("twice").next_sibling("twice").attribute("value").value(), "second");
}

TEST_F(TavrinoConfigTest, AWriteKeepsWhatOtherWritersPutInTheFile) {
    testsupport::writeFile(path,
                           "<?xml version=\"1.0\"?>\n"
                           "<tavrinoConfig build=\"7\"><serviceKey value=\"1\" extra=\"x\"><child/></serviceKey>"
                           "</tavrinoConfig>");
    TavrinoConfig config(path);
    ASSERT_TRUE(config.setString("newKey", "v", "newSection"));
    std::string text = testsupport::readFile(path);
    EXPECT_NE(text.find("<tavrinoConfig build=\"7\">"), std::string::npos);
    EXPECT_NE(text.find("<serviceKey value=\"1\" extra=\"x\">"), std::string::npos);
    EXPECT_NE(text.find("<child />"), std::string::npos);
    EXPECT_EQ(config.getString("newKey", "newSection"), "v");
}

TEST_F(TavrinoConfigTest, NumbersReadAsStrtolDoes) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"12abc", 12}, {"abc", 0}, {"", 0}, {"  -7", -7}, {"+5", 5},
        {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}, {"0x10", 0},
    };
    TavrinoConfig config(path);
    for (const Case& c : cases) {
        ASSERT_TRUE(config.setString("number", c.text));
        EXPECT_EQ(config.getInt("number"), c.expected) << '"' << c.text << '"';
    }
}

TEST_F(TavrinoConfigTest, FlagsAreTrueOnlyForTheirFirstCharacter) {
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {
        {"1", true}, {"t", true}, {"True", true}, {"y", true}, {"Yes", true},
        {"0", false}, {"f", false}, {"false", false}, {"no", false}, {"", false}, {" yes", false},
    };
    TavrinoConfig config(path);
    for (const Case& c : cases) {
        ASSERT_TRUE(config.setString("flag", c.text));
        EXPECT_EQ(config.getBool("flag"), c.expected) << '"' << c.text << '"';
    }
}

TEST_F(TavrinoConfigTest, RemovingAKey) {
    writeConfig("<userStore><k value=\"1\"/></userStore>");
    TavrinoConfig config(path);
    const std::string before = testsupport::readFile(path);
    EXPECT_FALSE(config.removeKey("other", "userStore"));
    EXPECT_EQ(testsupport::readFile(path), before);

    EXPECT_TRUE(config.removeKey("k", "userStore"));
    EXPECT_FALSE(config.getString("k", "userStore"));
    EXPECT_FALSE(config.removeKey("k", "userStore"));
}

TEST_F(TavrinoConfigTest, NamesThatAreNotXmlNamesAreRefused) {
    const char* invalid[] = {"", "1abc", "-a", ".a", "a b", "a<b", "a/b", "x:y", "a\"b", "a>b", "a&b", "é", "a\nb"};
    TavrinoConfig config(path);
    for (const char* name : invalid) {
        EXPECT_FALSE(config.setString(name, "v")) << name;
        if (*name) {
            EXPECT_FALSE(config.setString("key", "v", name)) << name;
        }
        EXPECT_FALSE(config.removeKey(name)) << name;
        EXPECT_FALSE(config.getString(name)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(path));

    for (const char* name : {"music.user_info", "_private", "a-b_c.d9", "Z"}) {
        EXPECT_TRUE(config.setString(name, "v", "userStore")) << name;
        EXPECT_EQ(config.getString(name, "userStore"), "v") << name;
    }
}

TEST_F(TavrinoConfigTest, AnUnreadableFileIsMovedAsideBeforeTheFirstWrite) {
    testsupport::writeFile(path, "<tavrinoConfig><broken");
    TavrinoConfig config(path);
    // Reading neither repairs nor moves it.
    EXPECT_FALSE(config.getString("broken"));
    EXPECT_FALSE(std::filesystem::exists(path + ".corrupt"));

    ASSERT_TRUE(config.setString("logLevel", "2"));
    EXPECT_EQ(testsupport::readFile(path + ".corrupt"), "<tavrinoConfig><broken");
    EXPECT_EQ(config.getInt("logLevel"), 2);

    // A second broken file never replaces the first one kept.
    testsupport::writeFile(path, "not xml at all");
    ASSERT_TRUE(config.setString("logLevel", "3"));
    EXPECT_EQ(testsupport::readFile(path + ".corrupt"), "<tavrinoConfig><broken");
    EXPECT_EQ(testsupport::readFile(path + ".corrupt.1"), "not xml at all");
    EXPECT_EQ(config.getInt("logLevel"), 3);
}

TEST_F(TavrinoConfigTest, AnEmptyFileCountsAsMissing) {
    testsupport::writeFile(path, "");
    TavrinoConfig config(path);
    ASSERT_TRUE(config.setString("k", "v"));
    EXPECT_FALSE(std::filesystem::exists(path + ".corrupt"));
    EXPECT_EQ(config.getString("k"), "v");
}

// Starts the second writer program; its process id, or -1.
pid_t startWriter(const std::string& path, const std::string& prefix, int count) {
    std::vector<std::string> arguments{MOVARO_CONFIG_WRITER, path, prefix, std::to_string(count)};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    return ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

int exitCode(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Two processes each write their own keys over and over; every key of both
// must be in the file at the end.
TEST_F(TavrinoConfigTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int KeysPerProcess = 150;
    pid_t first = startWriter(path, "first", KeysPerProcess);
    pid_t second = startWriter(path, "second", KeysPerProcess);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(exitCode(first), 0);
    EXPECT_EQ(exitCode(second), 0);

    TavrinoConfig config(path);
    for (int i = 0; i < KeysPerProcess; ++i) {
        EXPECT_EQ(config.getString("first" + std::to_string(i), "shared"), std::to_string(i));
        EXPECT_EQ(config.getString("second" + std::to_string(i), "shared"), std::to_string(i));
    }
    EXPECT_FALSE(std::filesystem::exists(path + ".corrupt"));
}

}  // namespace
