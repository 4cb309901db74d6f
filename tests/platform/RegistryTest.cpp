/*
 * Tests platform::Registry, which keeps each hive as a text file of keys and typed values, by
 * writing through its calls and checking both what later reads answer and what lies on disk. Some
 * tests place a file by hand at hivePath() and let the registry meet it. Two callbacks make its
 * inner work visible: setLog for what it reports and setWritten for what it saves; both are
 * global, so a test that sets one takes it away again. The rest covers writers at work together,
 * as threads and as processes, and how often an unchanged file is opened.
 */
#include "platform/KnownFolders.h"
#include "platform/Registry.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using platform::Hive;
using platform::Registry;

namespace {

const std::string kKey = "Software\\Movaro\\Lumbra";

// The registry's log lines, kept while a LogRecorder lives.
class LogRecorder {
public:
    LogRecorder() {
        // Lines of an earlier recorder are still in the static store, so they are dropped before
        // the callback is set.
        clear();
        Registry::setLog(&record);
    }
    ~LogRecorder() { Registry::setLog(nullptr); }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    // Returns a copy made under the lock, so the caller can walk it while more lines come in.
    static std::vector<std::string> lines() {
        std::lock_guard<std::mutex> guard(mutex());
        return store();
    }
    static void clear() {
        std::lock_guard<std::mutex> guard(mutex());
        store().clear();
    }

private:
    static void record(int, const std::string& text) {
        std::lock_guard<std::mutex> guard(mutex());
        store().push_back(text);
    }
    static std::mutex& mutex() {
        static std::mutex instance;
        return instance;
    }
    // Made at first use; each caller must hold mutex() while it uses the reference.
    static std::vector<std::string>& store() {
        static std::vector<std::string> instance;
        return instance;
    }
};

// What is at a path: the kind of entry, its permissions and, for a file, its bytes.
struct PathState {
    std::filesystem::file_type type = std::filesystem::file_type::none;
    std::filesystem::perms permissions = std::filesystem::perms::none;
    std::string bytes;

    // Two states are equal only if type, permissions and bytes all agree, which is how a test
    // shows that a refused hive was left untouched.
    bool operator==(const PathState& other) const {
        return type == other.type && permissions == other.permissions && bytes == other.bytes;
    }
};

PathState pathState(const std::string& path) {
    std::error_code ignored;
    // symlink_status describes a link itself and not its target, so a hive replaced by a plain
    // file would show as a changed type. With the error code passed in, a failed lookup does not
    // throw, and a missing path gives the type not_found.
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, ignored);
    PathState state{status.type(), status.permissions(), std::string()};
    // Only a regular file is read: reading a named pipe could wait for a writer, and a folder has
    // no bytes to give.
    if (status.type() == std::filesystem::file_type::regular)
        state.bytes = testsupport::readFile(path);
    return state;
}

// Sets the file's modification time back an hour, as a hive's is that no
// process changed in the last moments.
void age(const std::string& path) {
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
}

}  // namespace

TEST(RegistryTest, MissingHiveReadsAsAbsentWithoutMakingFiles) {
    EXPECT_FALSE(Registry::readDword(Hive::CurrentUser, kKey, "LogLevel"));
    EXPECT_FALSE(Registry::readString(Hive::CurrentUser, kKey, "PipeName"));
    // Deleting what is not there counts as success, but must not create the hive either: the
    // config folder itself has to be absent afterwards.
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
        // Everything is written before anything is read back, so each value must also survive the
        // later rewrites of the same file. The texts include a NUL, given with the length 10, and
        // bytes beyond ASCII.
        const std::string name = "Value" + std::to_string(i);
        ASSERT_TRUE(Registry::writeString(Hive::CurrentUser, kKey, name, texts[i]));
        // The binary values reuse the names under a key of their own, because under one key the
        // second write would replace the first.
        ASSERT_TRUE(Registry::writeBinary(Hive::CurrentUser, kKey + "\\Binary", name, texts[i]));
    }
    ASSERT_TRUE(Registry::writeDword(Hive::CurrentUser, kKey, "Zero", 0));
    // The largest value has every bit set, so it would come back wrong if it passed through a
    // signed or narrower number.
    ASSERT_TRUE(Registry::writeDword(Hive::CurrentUser, kKey, "Max", 0xFFFFFFFFu));
    // The key name holds a bracket, quotes and a line break, the very characters that shape a
    // key's line in the file.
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
    // The text "5" is not converted to a number: a read of the wrong type answers as if the value
    // were missing, and the value itself stays.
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
    // The write uses another spelling of both key and value. It must change the existing value, so
    // the first spelling then reads 0; a second entry beside it would leave the 1 in place.
    ASSERT_TRUE(Registry::writeDword(Hive::CurrentUser, "software\\MOVARO\\lumbra", "TRAYICONVISIBLE", 0));
    EXPECT_EQ(Registry::readDword(Hive::CurrentUser, kKey, "TrayIconVisible"), 0u);

    // The same key in the other hive, and a key below this one, must not answer with this value.
    EXPECT_FALSE(Registry::readDword(Hive::LocalMachine, kKey, "TrayIconVisible"));
    EXPECT_FALSE(Registry::readDword(Hive::CurrentUser, kKey + "\\Music", "TrayIconVisible"));
}

TEST(RegistryTest, DeleteRemovesOnlyThatValue) {
    ASSERT_TRUE(Registry::writeString(Hive::CurrentUser, kKey, "A", "1"));
    ASSERT_TRUE(Registry::writeString(Hive::CurrentUser, kKey, "B", "2"));
    // The lower-case name finds "A". The later deletes, of a value already gone and of a key that
    // never was, still answer true.
    EXPECT_TRUE(Registry::deleteValue(Hive::CurrentUser, kKey, "a"));
    EXPECT_FALSE(Registry::readString(Hive::CurrentUser, kKey, "A"));
    EXPECT_EQ(Registry::readString(Hive::CurrentUser, kKey, "B"), "2");
    EXPECT_TRUE(Registry::deleteValue(Hive::CurrentUser, kKey, "A"));
    EXPECT_TRUE(Registry::deleteValue(Hive::CurrentUser, "No\\Such\\Key", "A"));
}

namespace {

// The writes told to the listener: the path and the bytes it then held.
std::vector<std::pair<std::string, std::string>>& toldWrites() {
    static std::vector<std::pair<std::string, std::string>> told;
    return told;
}

}  // namespace

TEST(RegistryTest, EachSavedChangeIsToldWithTheBytesItLeft) {
    toldWrites().clear();
    Registry::setWritten([](const std::string& path, const std::string& bytes) {
        toldWrites().emplace_back(path, bytes);
    });
    const std::string user = Registry::hivePath(Hive::CurrentUser);
    const std::string machine = Registry::hivePath(Hive::LocalMachine);
    // Built next to the calls, with the file read straight after each saving one, because the next
    // save replaces those bytes. Three entries result: the user's hive, the machine's, and the
    // user's again.
    std::vector<std::pair<std::string, std::string>> expected;
    ASSERT_TRUE(Registry::writeString(Hive::CurrentUser, kKey, "A", "1"));
    expected.emplace_back(user, testsupport::readFile(user));
    // Unchanged: nothing saved, nothing told.
    ASSERT_TRUE(Registry::writeString(Hive::CurrentUser, kKey, "A", "1"));
    // There is no such value, so the delete answers true but saves nothing and adds no entry.
    ASSERT_TRUE(Registry::deleteValue(Hive::CurrentUser, kKey, "Missing"));
    ASSERT_TRUE(Registry::writeDword(Hive::LocalMachine, kKey, "B", 2));
    expected.emplace_back(machine, testsupport::readFile(machine));
    ASSERT_TRUE(Registry::deleteValue(Hive::CurrentUser, kKey, "A"));
    expected.emplace_back(user, testsupport::readFile(user));
    Registry::setWritten(nullptr);
    // This write does change the hive, but the callback is gone, so the list must stay at three.
    ASSERT_TRUE(Registry::writeString(Hive::CurrentUser, kKey, "A", "3"));
    EXPECT_EQ(expected, toldWrites());
}

TEST(RegistryTest, HiveIsPrivateAndNoTemporaryFileRemains) {
    ASSERT_TRUE(Registry::writeString(Hive::CurrentUser, kKey, "PipeName", "MovaroTavrino"));
    struct stat info {};
    ASSERT_EQ(::stat(Registry::hivePath(Hive::CurrentUser).c_str(), &info), 0);
    // The hive may be read and written by its owner alone; the mask leaves out the file type bits.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    std::vector<std::string> names;
    DIR* dir = ::opendir(platform::KnownFolders::config().c_str());
    ASSERT_NE(dir, nullptr);
    while (dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.')
            names.push_back(entry->d_name);
    ::closedir(dir);
    // readdir gives the names in no fixed order, so they are sorted before the comparison. The
    // lock file stays beside the hive after the write.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"CurrentUser.lock", "CurrentUser.reg"}));
}

TEST(RegistryTest, ADamagedLineCostsOnlyItsValue) {
    // In the file itself each backslash of the key name is doubled, and C++ doubles it once more
    // here. Of the six lines below the key, the first and the last are sound: dword:0000002a is
    // 42, while dword:2a has two digits instead of eight. The bad lines lie between them, so
    // "Text" also shows that reading goes on after damage.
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
    // One bad byte drops the whole value: the readable 01 in front of zz is not handed out alone.
    EXPECT_FALSE(Registry::readBinary(Hive::CurrentUser, kKey, "Hex"));
    EXPECT_EQ(Registry::readString(Hive::CurrentUser, kKey, "Text"), "fine");
}

// Each write changes one value in a file that holds them all, so a writer that started from an
// outdated copy would wipe out what another had just saved. 8 threads with 20 values each must
// leave 160.
TEST(RegistryTest, ConcurrentWritersLoseNoValue) {
    constexpr int kThreads = 8;
    constexpr int kValuesEach = 20;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, since the loop changes it while the threads run.
        threads.emplace_back([t] {
            for (int i = 0; i < kValuesEach; ++i)
                Registry::writeDword(Hive::CurrentUser, kKey, "T" + std::to_string(t) + "V" + std::to_string(i),
                                     static_cast<uint32_t>(t * 1000 + i));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Each number tells its writer: T3V7 must hold 3 * 1000 + 7 = 3007, so a value saved under
    // another's name would show.
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kValuesEach; ++i)
            EXPECT_EQ(Registry::readDword(Hive::CurrentUser, kKey, "T" + std::to_string(t) + "V" + std::to_string(i)),
                      static_cast<uint32_t>(t * 1000 + i));
}

// Every state a hive's file may be found in, with what a read and a change
// answer, what the file holds afterwards and what is logged. A hive that
// cannot be read is left as it is: reads answer absent, every change fails,
// and the one line that says so is logged once.
TEST(RegistryTest, EachStateOfTheHiveAnswersAndLogsAsItShould) {
    const std::string held = "[Software\\\\Movaro\\\\Lumbra]\n\"Language\"=\"de\"\n\n"
                             "[Software\\\\Movaro\\\\Lumbra\\\\Music]\n\"IsOnboardingFlowShown\"=dword:00000001\n\n";
    // A NUL byte before the music key's line, and a line of that key that
    // cannot be read: neither may give its values to the key before it.
    std::string withNul = held;
    withNul.insert(withNul.find("[Software\\\\Movaro\\\\Lumbra\\\\Music]"), 1, '\0');
    std::string brokenKeyLine = held;
    brokenKeyLine.erase(brokenKeyLine.find("Music]") + 5, 1);
    std::string tooLarge = held;
    // Filled with line breaks to 4194305 bytes, one over 4 MiB. The values at the top are still
    // sound, so the size alone is the reason for the refusal.
    tooLarge.resize(4 * 1024 * 1024 + 1, '\n');
    // One state of the hive and what should follow from it. place() creates the state at path;
    // language and flag are what the first reads answer, with nullopt for absent. changed says
    // whether a write succeeds; where it is false, the entry at path must be exactly as before.
    // Each logged text need only be part of its line, but the number and order of the lines must
    // match.
    struct Case {
        const char* name;
        Hive hive;
        std::function<void(const std::string& path)> place;
        // The language read, and the music key's flag.
        std::optional<std::string> language;
        std::optional<uint32_t> flag;
        bool changed;
        // The lines naming the file, in order.
        std::vector<std::string> logged;
        // The bytes a change keeps aside; none when it keeps nothing.
        std::optional<std::string> keptAside = std::nullopt;
        // Only holds where the file permissions bind the test.
        bool needsPermissions = false;
    } cases[] = {
        {"missing", Hive::CurrentUser, [](const std::string&) {}, std::nullopt, std::nullopt, true, {}},
        {"holding two values", Hive::CurrentUser, [&](const std::string& path) { testsupport::writeFile(path, held); },
         "de", 1u, true, {}},
        {"mode 000", Hive::CurrentUser,
         [&](const std::string& path) {
             // The contents go in first, as the file cannot be opened for writing by an ordinary
             // user once its mode is 000.
             testsupport::writeFile(path, held);
             std::filesystem::permissions(path, std::filesystem::perms::none);
         },
         std::nullopt, std::nullopt, false, {"is left as it is: it cannot be opened: Permission denied"}, std::nullopt,
         true},
        {"the machine's hive, mode 000", Hive::LocalMachine,
         [&](const std::string& path) {
             testsupport::writeFile(path, held);
             std::filesystem::permissions(path, std::filesystem::perms::none);
         },
         std::nullopt, std::nullopt, false, {"is left as it is: it cannot be opened: Permission denied"}, std::nullopt,
         true},
        {"a folder", Hive::CurrentUser,
         [](const std::string& path) { std::filesystem::create_directories(path + "/inside"); }, std::nullopt,
         std::nullopt, false, {"is left as it is: it is a folder, not a file"}},
        {"a named pipe", Hive::CurrentUser, [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         std::nullopt, std::nullopt, false, {"is left as it is: it is a named pipe, not a file"}},
        {"a link loop", Hive::CurrentUser,
         [](const std::string& path) {
             // Each link points to the other, so following either never reaches a file.
             std::filesystem::create_symlink(path + ".other", path);
             std::filesystem::create_symlink(path, path + ".other");
         },
         std::nullopt, std::nullopt, false,
         {"is left as it is: it cannot be reached: Too many levels of symbolic links"}},
        {"a link to a file", Hive::CurrentUser,
         [&](const std::string& path) {
             testsupport::writeFile(path + ".target", held);
             // The link holds only the target's file name. A relative link is resolved from the
             // folder it lies in, and the target is in that same folder.
             std::filesystem::create_symlink(std::filesystem::path(path + ".target").filename(), path);
         },
         "de", 1u, true, {}},
        {"larger than any hive", Hive::CurrentUser,
         [&](const std::string& path) { testsupport::writeFile(path, tooLarge); }, std::nullopt, std::nullopt, false,
         {"is left as it is: it holds " + std::to_string(tooLarge.size()) + " bytes, more than any registry hive"}},
        {"holding a NUL byte", Hive::CurrentUser, [&](const std::string& path) { testsupport::writeFile(path, withNul); },
         "de", 1u, true,
         {"is damaged: it holds 1 NUL byte, which no hive holds, and is read without them",
          "could not be read whole and was kept as"},
         withNul},
        {"with a key line that cannot be read", Hive::CurrentUser,
         [&](const std::string& path) { testsupport::writeFile(path, brokenKeyLine); }, "de", std::nullopt, true,
         {"is damaged: 2 lines of it cannot be read (the first is line 4)", "could not be read whole and was kept as"},
         brokenKeyLine},
    };
    // A trial run with nothing to do: its result tells whether the cases that rest on file modes
    // can mean anything here.
    const bool permissionsBind = testsupport::asOrdinaryUser([] {});
    LogRecorder recorder;
    int index = 0;
    for (const Case& c : cases) {
        if (c.needsPermissions && !permissionsBind) {
            std::cout << "skipped \"" << c.name << "\": run as root, and the right to pass over file permissions "
                      << "cannot be dropped\n";
            continue;
        }
        testsupport::ScopedEnvironment environment;
        // Each case that runs gets a root of its own, so no hive, lock or kept copy of one case is
        // met by the next. The variable must be set before hivePath() is asked, since the path
        // depends on it.
        environment.set("MOVARO_ROOT", testsupport::rootPath("case" + std::to_string(index++)));
        const std::string path = Registry::hivePath(c.hive);
        // mkfifo and create_symlink do not make missing parent folders.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        c.place(path);
        // Taken after place() and before the first registry call, so that any difference later is
        // the registry's doing.
        const PathState before = pathState(path);
        std::optional<std::string> language;
        std::optional<uint32_t> flag;
        bool written = false;
        LogRecorder::clear();
        // Only registry calls run inside; their answers go into locals and are checked after it.
        // The reads come before the write, so a damaged hive is first reported as damaged and
        // then, at the change, as kept aside.
        testsupport::asOrdinaryUser([&] {
            language = Registry::readString(c.hive, kKey, "Language");
            flag = Registry::readDword(c.hive, kKey + "\\Music", "IsOnboardingFlowShown");
            written = Registry::writeString(c.hive, kKey, "k", "v");
            // Neither a second read nor a second change logs the state again.
            Registry::readString(c.hive, kKey, "Language");
            Registry::writeString(c.hive, kKey, "k", "v2");
        });
        EXPECT_EQ(language, c.language) << c.name;
        EXPECT_EQ(flag, c.flag) << c.name;
        EXPECT_EQ(written, c.changed) << c.name;
        const PathState after = pathState(path);
        if (c.changed) {
            // A change must succeed for later writes too, so the second value is the one found,
            // and it must not alter what could be read before.
            EXPECT_EQ(Registry::readString(c.hive, kKey, "k"), "v2") << c.name;
            EXPECT_EQ(Registry::readString(c.hive, kKey, "Language"), c.language) << c.name;
            EXPECT_EQ(Registry::readDword(c.hive, kKey + "\\Music", "IsOnboardingFlowShown"), c.flag) << c.name;
            // A missing hive becomes a regular file; otherwise the type stays, so a link is still
            // a link after the write.
            EXPECT_EQ(after.type, before.type == std::filesystem::file_type::not_found ? std::filesystem::file_type::regular
                                                                                      : before.type)
                << c.name;
        } else {
            EXPECT_TRUE(after == before) << c.name;
        }
        // The damaged bytes are copied to ".corrupt" when a change is about to replace them. A
        // hive that was merely refused is not replaced and gets no such copy.
        EXPECT_EQ(std::filesystem::exists(path + ".corrupt"), c.keptAside.has_value()) << c.name;
        if (c.keptAside) {
            EXPECT_TRUE(testsupport::readFile(path + ".corrupt") == *c.keptAside) << c.name;
        }
        // The first change leaves a sound hive, so the second finds nothing to keep and must not
        // make another copy.
        EXPECT_FALSE(std::filesystem::exists(path + ".corrupt.1")) << c.name;

        // Lines that do not name this hive's path are left out of the count.
        std::vector<std::string> naming;
        for (const std::string& line : LogRecorder::lines())
            if (line.find(path) != std::string::npos)
                naming.push_back(line);
        EXPECT_EQ(naming.size(), c.logged.size()) << c.name << ": " << (naming.empty() ? "" : naming.front());
        // A wrong number of lines has only been noted by EXPECT_EQ, and the test goes on, so the
        // loop stops at the shorter list instead of reading past its end.
        for (std::size_t i = 0; i < std::min(naming.size(), c.logged.size()); ++i)
            EXPECT_NE(naming[i].find(c.logged[i]), std::string::npos) << c.name << ": " << naming[i];
    }
}

// A write through a link replaces the file the link points to; the link stays.
TEST(RegistryTest, AWriteThroughALinkWritesTheFileItPointsTo) {
    const std::string path = Registry::hivePath(Hive::CurrentUser);
    // The target lies outside the config folder, so the new contents must reach another folder and
    // not just another name beside the link.
    const std::string target = testsupport::rootPath("elsewhere/CurrentUser.reg");
    testsupport::writeFile(target, "[Software\\\\Movaro\\\\Lumbra]\n\"Language\"=\"de\"\n\n");
    std::filesystem::create_directories(platform::KnownFolders::config());
    std::filesystem::create_symlink(target, path);
    ASSERT_TRUE(Registry::writeString(Hive::CurrentUser, kKey, "PipeName", "MovaroTavrino"));
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    // The new value joins the existing key after "Language" and before the blank line that closes
    // the key, and the old value is kept.
    EXPECT_EQ(testsupport::readFile(target),
              "[Software\\\\Movaro\\\\Lumbra]\n\"Language\"=\"de\"\n\"PipeName\"=\"MovaroTavrino\"\n\n");
}

// How many times a file was opened while a counter lives.
class OpenCounter {
public:
    // The watch starts here, so opens made earlier by the test's own setup do not count.
    // IN_NONBLOCK is needed by opens(), which reads until nothing is left.
    explicit OpenCounter(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0)
            ::inotify_add_watch(fd_, path.c_str(), IN_OPEN);
    }
    ~OpenCounter() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;

    bool watching() const { return fd_ >= 0; }

    // Adds the events that have arrived since the last call to the running total and returns that
    // total. An empty queue makes the read fail at once instead of waiting, which ends the outer
    // loop.
    int opens() {
        // Aligned for inotify_event, because the bytes are read through a pointer of that type.
        alignas(inotify_event) char buffer[4096];
        ssize_t got;
        while ((got = ::read(fd_, buffer, sizeof buffer)) > 0)
            for (ssize_t at = 0; at < got; at += static_cast<ssize_t>(sizeof(inotify_event)) +
                                               reinterpret_cast<inotify_event*>(buffer + at)->len)
                ++opens_;
        return opens_;
    }

private:
    int fd_;
    int opens_ = 0;
};

// Every read and change used to read and parse the whole hive: an unchanged
// hive is read once, and another writer's change is seen at the next read.
TEST(RegistryTest, AnUnchangedHiveIsReadOnce) {
    ASSERT_TRUE(Registry::writeString(Hive::CurrentUser, kKey, "Language", "de"));
    const std::string path = Registry::hivePath(Hive::CurrentUser);
    // The write above has just touched the file. It is given an older time before the counter
    // starts, so that the test looks at a hive that has been at rest and not at one that may still
    // be changing.
    age(path);
    OpenCounter counter(path);
    ASSERT_TRUE(counter.watching());
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(Registry::readString(Hive::CurrentUser, kKey, "Language"), "de");
        // Written as it is: nothing to write.
        ASSERT_TRUE(Registry::writeString(Hive::CurrentUser, kKey, "Language", "de"));
    }
    // 50 reads and 50 writes of the value already there may open the file once between them.
    EXPECT_LE(counter.opens(), 1);

    // Another writer, in place and to the same size.
    testsupport::writeFile(path, "[Software\\\\Movaro\\\\Lumbra]\n\"Language\"=\"fr\"\n\n");
    // "fr" is as long as "de", so the size cannot give the change away; the reading kept in memory
    // must still be dropped and the file read again.
    EXPECT_EQ(Registry::readString(Hive::CurrentUser, kKey, "Language"), "fr");
}

// Processes of the program write the same hive at once, each keeping its own
// reading: every value of each must be in the hive at the end.
TEST(RegistryTest, ProcessesWritingAtOnceLoseNothing) {
    constexpr int kProcesses = 3;
    constexpr int kValuesEach = 40;
    // Saved before the fork, so the hive already has contents that each child must carry along,
    // and whatever reading the parent keeps is inherited by all three.
    ASSERT_TRUE(Registry::writeString(Hive::CurrentUser, kKey, "Language", "de"));
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            bool ok = true;
            for (int i = 0; i < kValuesEach; ++i) {
                const std::string name = "P" + std::to_string(p) + "V" + std::to_string(i);
                // The call stands before "&& ok", so it is made even after an earlier failure, and
                // one false answer still keeps ok false.
                ok = Registry::writeDword(Hive::CurrentUser, kKey, name, static_cast<uint32_t>(i)) && ok;
                // A child must see its own value at once, even while the others are saving theirs.
                ok = Registry::readDword(Hive::CurrentUser, kKey, name) == static_cast<uint32_t>(i) && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child reports through its exit code: 0 only if every write and read-back went well.
        // The children leave with _exit, so they do not run on into the rest of the tests or the
        // exit handlers copied from the parent.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The parent wrote none of the children's values, so these reads also show that it notices
    // what other processes saved: 3 * 40 = 120 numbers beside the first text.
    EXPECT_EQ(Registry::readString(Hive::CurrentUser, kKey, "Language"), "de");
    for (int p = 0; p < kProcesses; ++p)
        for (int i = 0; i < kValuesEach; ++i)
            EXPECT_EQ(Registry::readDword(Hive::CurrentUser, kKey, "P" + std::to_string(p) + "V" + std::to_string(i)),
                      static_cast<uint32_t>(i));
}
