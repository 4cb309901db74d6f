#include "settings/TavrinoConfig.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "tests/peers/FakeSyncService.h"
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

// Fails pugixml's allocations from the size on, as a process short of memory
// fails its larger ones.
class ScarceMemory {
public:
    explicit ScarceMemory(std::size_t limit)
        : allocate_(pugi::get_memory_allocation_function()), deallocate_(pugi::get_memory_deallocation_function()) {
        limit_ = limit;
        pugi::set_memory_management_functions(&allocate, &std::free);
    }
    ~ScarceMemory() { pugi::set_memory_management_functions(allocate_, deallocate_); }
    ScarceMemory(const ScarceMemory&) = delete;
    ScarceMemory& operator=(const ScarceMemory&) = delete;

private:
    static void* allocate(std::size_t size) { return size >= limit_ ? nullptr : std::malloc(size); }

    static inline std::size_t limit_ = 0;
    pugi::allocation_function allocate_;
    pugi::deallocation_function deallocate_;
};

// A file that cannot be read now may be whole: it is neither moved aside nor
// replaced by a document of the one change, and the change says why it failed.
TEST_F(TavrinoConfigTest, AFileThatCannotBeReadIsLeftAsItIsAndTheChangeSaysWhy) {
    testpeers::FakeSyncService service;
    ASSERT_TRUE(service.start());
    const std::string large(200000, 'x');
    struct Case {
        const char* name;
        std::function<void()> place;
        std::size_t memoryLimit;
        const char* reason;
    } cases[] = {
        {"no memory to read it", [&] { writeConfig("<logLevel value=\"4\"/><big value=\"" + large + "\"/>"); },
         large.size(), "it cannot be read: not enough memory"},
        {"a folder in its place", [&] { std::filesystem::create_directories(path + "/inside"); }, SIZE_MAX,
         "it cannot be read: it is no file"},
    };
    for (const Case& c : cases) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
        c.place();
        const std::string before = std::filesystem::is_directory(path) ? std::string() : testsupport::readFile(path);
        bool written = false;
        {
            ScarceMemory memory(c.memoryLimit);
            written = TavrinoConfig(path).setString("k", "v");
        }
        EXPECT_FALSE(written) << c.name;
        EXPECT_FALSE(std::filesystem::exists(path + ".corrupt")) << c.name;
        if (before.empty())
            EXPECT_TRUE(std::filesystem::is_directory(path + "/inside")) << c.name;
        else
            EXPECT_EQ(before, testsupport::readFile(path)) << c.name;
        const std::string line = std::string("TavrinoConfig::setString: k not written to ") + path + ": " + c.reason;
        EXPECT_TRUE(testsupport::waitFor([&] {
            for (const testpeers::FakeSyncService::LogLine& logged : service.logLines()) {
                if (logged.text.rfind(line, 0) == 0)
                    return true;
            }
            return false;
        })) << c.name << ": " << (service.logLines().empty() ? "" : service.logLines().back().text);
    }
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
