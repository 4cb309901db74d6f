#include "settings/TavrinoConfig.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "platform/NamedMutex.h"
#include "settings/ConfigFileReader.h"
#include "tests/peers/FakeSyncService.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/TestSupport.h"
#include "toolkit/LogRoute.h"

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

// What is at a path, as far as the configuration file's tests care: the
// kind of entry, its permissions and, for a file, its bytes.
struct PathState {
    std::filesystem::file_type type = std::filesystem::file_type::none;
    std::filesystem::perms permissions = std::filesystem::perms::none;
    std::string bytes;

    bool operator==(const PathState& other) const {
        return type == other.type && permissions == other.permissions && bytes == other.bytes;
    }
};

PathState pathState(const std::string& path) {
    std::error_code ignored;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, ignored);
    PathState state{status.type(), status.permissions(), std::string()};
    if (status.type() == std::filesystem::file_type::regular)
        state.bytes = testsupport::readFile(path);
    return state;
}

// The lines logged so far that name the text, in order. Lines come in the
// order they were logged: once a marker logged now is in, every line logged
// before it is.
std::vector<std::string> linesNaming(testpeers::FakeSyncService& service, const std::string& text) {
    const std::string marker = "end of the lines naming " + text;
    logErrorFormat("%s", marker.c_str());
    std::vector<std::string> naming;
    const bool ended = testsupport::waitFor([&] {
        naming.clear();
        bool markerIn = false;
        for (const testpeers::FakeSyncService::LogLine& line : service.logLines()) {
            if (line.text.find(marker) != std::string::npos)
                markerIn = true;
            else if (line.text.find(text) != std::string::npos)
                naming.push_back(line.text);
        }
        return markerIn;
    });
    EXPECT_TRUE(ended) << "the marker never arrived: " << marker;
    return naming;
}

// Every state a configuration file may be found in, with what a read and a
// change answer, what the file holds afterwards and what is logged. A file
// that cannot be read is left as it is: getters answer absent, every change
// fails, and the one line that says so is logged once.
TEST_F(TavrinoConfigTest, EachStateOfTheFileAnswersAndLogsAsItShould) {
    testpeers::FakeSyncService service;
    ASSERT_TRUE(service.start());
    const std::string settings = "<?xml version=\"1.0\"?>\n<tavrinoConfig><first value=\"1\"/>";
    const std::string held = settings + "<logLevel value=\"4\"/></tavrinoConfig>\n";
    std::string withNul = settings;
    withNul.push_back('\0');
    withNul += "<logLevel value=\"4\"/></tavrinoConfig>\n";
    std::string tooLarge = held;
    tooLarge.resize(ConfigFileReader::MaxFileSize + 1, '\n');
    const std::string large(200000, 'x');
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> place;
        std::optional<std::string> logLevel;
        bool changed;
        // The lines naming the file, in order.
        std::vector<std::string> logged;
        // A change over a file read only in part keeps the file as it was.
        bool keptAside = false;
        std::size_t memoryLimit = SIZE_MAX;
        // Only holds where the file permissions bind the test.
        bool needsPermissions = false;
    } cases[] = {
        {"missing", [](const std::string&) {}, std::nullopt, true, {}},
        {"holding two settings", [&](const std::string& path) { testsupport::writeFile(path, held); }, "4", true, {}},
        {"mode 000",
         [&](const std::string& path) {
             testsupport::writeFile(path, held);
             std::filesystem::permissions(path, std::filesystem::perms::none);
         },
         std::nullopt, false, {"is left as it is: it cannot be opened: Permission denied"}, false, SIZE_MAX, true},
        {"a folder", [](const std::string& path) { std::filesystem::create_directories(path + "/inside"); },
         std::nullopt, false, {"is left as it is: it is a folder, not a file"}},
        {"a named pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, std::nullopt,
         false, {"is left as it is: it is a named pipe, not a file"}},
        {"a link loop",
         [](const std::string& path) {
             std::filesystem::create_symlink(path + ".other", path);
             std::filesystem::create_symlink(path, path + ".other");
         },
         std::nullopt, false, {"is left as it is: it cannot be reached: Too many levels of symbolic links"}},
        {"a link to a file",
         [&](const std::string& path) {
             testsupport::writeFile(path + ".target", held);
             std::filesystem::create_symlink(std::filesystem::path(path + ".target").filename(), path);
         },
         "4", true, {}},
        {"larger than any configuration file", [&](const std::string& path) { testsupport::writeFile(path, tooLarge); },
         std::nullopt, false, {"is left as it is: it holds " + std::to_string(tooLarge.size()) + " bytes, more than any configuration file"}},
        {"holding a NUL byte", [&](const std::string& path) { testsupport::writeFile(path, withNul); }, "4", true,
         {"holds 1 NUL byte, which no XML document may hold, and is read without them",
          "could not be read whole and was kept as"},
         true},
        {"read without the memory it needs",
         [&](const std::string& path) {
             testsupport::writeFile(path, settings + "<big value=\"" + large + "\"/></tavrinoConfig>");
         },
         std::nullopt, false, {"is left as it is: it cannot be read: not enough memory"}, false, large.size()},
    };
    const bool permissionsBind = testsupport::asOrdinaryUser([] {});
    int index = 0;
    for (const Case& c : cases) {
        if (c.needsPermissions && !permissionsBind) {
            std::cout << "skipped \"" << c.name << "\": run as root, and the right to pass over file permissions "
                      << "cannot be dropped\n";
            continue;
        }
        const std::string path = testsupport::rootPath("config/" + std::to_string(index++) + "/config.xml");
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        c.place(path);
        const PathState before = pathState(path);
        std::optional<std::string> read;
        bool written = false;
        testsupport::asOrdinaryUser([&] {
            ScarceMemory memory(c.memoryLimit);
            TavrinoConfig config(path);
            read = config.getString("logLevel");
            written = config.setString("k", "v");
            // Neither a second read nor a second change logs the state again.
            config.getString("logLevel");
            config.setString("k", "v");
        });
        EXPECT_EQ(read, c.logLevel) << c.name;
        EXPECT_EQ(written, c.changed) << c.name;
        const PathState after = pathState(path);
        if (c.changed) {
            TavrinoConfig config(path);
            EXPECT_EQ(config.getString("k"), "v") << c.name;
            EXPECT_EQ(config.getString("logLevel"), c.logLevel) << c.name;
            EXPECT_EQ(after.type, before.type == std::filesystem::file_type::not_found ? std::filesystem::file_type::regular
                                                                                      : before.type)
                << c.name;
        } else {
            EXPECT_TRUE(after == before) << c.name;
        }
        EXPECT_EQ(std::filesystem::exists(path + ".corrupt"), c.keptAside) << c.name;
        if (c.keptAside) {
            EXPECT_EQ(testsupport::readFile(path + ".corrupt"), withNul) << c.name;
        }

        const std::vector<std::string> naming = linesNaming(service, path);
        EXPECT_EQ(naming.size(), c.logged.size()) << c.name << ": " << (naming.empty() ? "" : naming.front());
        for (std::size_t i = 0; i < std::min(naming.size(), c.logged.size()); ++i)
            EXPECT_NE(naming[i].find(c.logged[i]), std::string::npos) << c.name << ": " << naming[i];
    }
}

// A lock that cannot be taken (a folder in the place of its file) leaves the
// file as it is: getters answer absent and say once why, naming the lock, and
// each change fails with the same reason. Once the lock is free, the file
// reads again.
TEST_F(TavrinoConfigTest, ALockThatCannotBeTakenIsNamedOnceAndFailsEveryChange) {
    testpeers::FakeSyncService service;
    ASSERT_TRUE(service.start());
    writeConfig("<logLevel value=\"4\"/>");
    const std::string lock = platform::NamedMutex(TavrinoConfig::MutexName).path();
    std::filesystem::create_directories(lock + "/inside");
    TavrinoConfig config(path);
    EXPECT_EQ(config.getString("logLevel"), std::nullopt);
    EXPECT_EQ(config.getString("logLevel"), std::nullopt);
    EXPECT_FALSE(config.setString("k", "v"));
    const std::string reason = "its lock " + lock + " cannot be taken: Is a directory";
    const std::vector<std::string> naming = linesNaming(service, path);
    ASSERT_EQ(naming.size(), 2u);
    EXPECT_NE(naming[0].find(path + " is left as it is: " + reason), std::string::npos) << naming[0];
    EXPECT_NE(naming[1].find("k not written to " + path + ": " + reason), std::string::npos) << naming[1];

    std::filesystem::remove_all(lock);
    EXPECT_EQ(config.getString("logLevel"), "4");
    EXPECT_TRUE(config.setString("k", "v"));
}

// The settings store reads every key through a new object: the file is read
// once and kept until it changes, and a change behind the reader's back is
// seen at the next read.
TEST_F(TavrinoConfigTest, AnUnchangedFileIsReadOnce) {
    const auto written = [this](const char* level) {
        writeConfig(std::string("<logLevel value=\"") + level + "\"/>");
    };
    written("4");
    EXPECT_EQ(TavrinoConfig(path).getInt("logLevel"), 4);
    // Rewritten at once, in place and to the same size: its times may not
    // have moved, so a file changed moments ago is never taken as unchanged.
    written("5");
    EXPECT_EQ(TavrinoConfig(path).getInt("logLevel"), 5);

    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
    EXPECT_EQ(TavrinoConfig(path).getInt("logLevel"), 5);
    {
        // No document can be parsed now; what is answered was read before.
        ScarceMemory memory(1);
        EXPECT_EQ(TavrinoConfig(path).getInt("logLevel"), 5);
        const std::string other = testsupport::rootPath("config/other.xml");
        testsupport::writeFile(other, testsupport::readFile(path));
        EXPECT_FALSE(TavrinoConfig(other).getInt("logLevel"));
    }
    written("6");
    EXPECT_EQ(TavrinoConfig(path).getInt("logLevel"), 6);
}

// A change that would make the file larger than any configuration file would
// leave a file no later reading takes: it is refused, and the file kept.
TEST_F(TavrinoConfigTest, AChangePastTheSizeBoundIsRefused) {
    writeConfig("<logLevel value=\"4\"/>");
    const std::string before = testsupport::readFile(path);
    TavrinoConfig config(path);
    EXPECT_FALSE(config.setString("page.value", std::string(ConfigFileReader::MaxFileSize, 'x')));
    EXPECT_TRUE(testsupport::readFile(path) == before);
    EXPECT_TRUE(config.setString("page.value", "short"));
    EXPECT_EQ(config.getInt("logLevel"), 4);
}

// A file the reader takes is one the writer can save: one of small elements
// just below the size bound grows past it when indented, and is then saved
// without indentation.
TEST_F(TavrinoConfigTest, AFileJustBelowTheSizeBoundCanBeChanged) {
    std::string body;
    for (int i = 0; body.size() < ConfigFileReader::MaxFileSize - 1024; ++i)
        body += "<e" + std::to_string(i % 1000) + "/>";
    writeConfig(body + "<logLevel value=\"4\"/>");
    ASSERT_LE(std::filesystem::file_size(path), ConfigFileReader::MaxFileSize);
    TavrinoConfig config(path);
    ASSERT_EQ(config.getInt("logLevel"), 4);
    EXPECT_TRUE(config.setString("k", "v"));
    EXPECT_LE(std::filesystem::file_size(path), ConfigFileReader::MaxFileSize);
    EXPECT_EQ(config.getString("k"), "v");
    EXPECT_EQ(config.getInt("logLevel"), 4);
    EXPECT_TRUE(config.setString("k", "w"));
    EXPECT_EQ(config.getString("k"), "w");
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
