#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

enum class Hive { CurrentUser, LocalMachine };

// Typed values under backslash-separated key paths ("Software\\Movaro\\Lumbra"),
// in the way the program used the Windows registry. Each hive is one file in
// KnownFolders::config() ("CurrentUser.reg", "LocalMachine.reg"), mode 0600,
// shared by the program's processes.
//
// A hive is read once and kept until its file changes (another inode, size or
// time), so that another process's change is seen at the next call. A change
// reads the hive under an exclusive lock on "<hive>.lock", does its one change
// and, when the value changed, writes a temporary file that then replaces the
// hive, so a reader never sees half a file; a hive that is a symbolic link
// keeps its link and the file it points to is replaced.
//
// A missing hive reads as empty. A hive that cannot be read (no permission, a
// folder or a named pipe in its place, larger than any hive, a read error) is
// left as it is: every value reads as absent and every change fails. A hive
// with lines that cannot be read or with NUL bytes is read for what it holds,
// and the first change keeps it beside the new one ("<hive>.corrupt", then
// ".corrupt.1" and on). Each of these states is logged once, when a call
// first meets it; any other failed change logs why.
//
// Key paths and value names compare without regard to ASCII case, as on
// Windows. A value read as another type than it was written reads as absent:
// a string never reads as a number.
class Registry {
public:
    static std::optional<uint32_t> readDword(Hive hive, const std::string& keyPath, const std::string& valueName);
    // UTF-8 text.
    static std::optional<std::string> readString(Hive hive, const std::string& keyPath, const std::string& valueName);
    static std::optional<std::string> readBinary(Hive hive, const std::string& keyPath, const std::string& valueName);

    // Creates the key when missing; false when the hive cannot be written. A
    // value written as it already is leaves the file untouched.
    static bool writeDword(Hive hive, const std::string& keyPath, const std::string& valueName, uint32_t value);
    static bool writeString(Hive hive, const std::string& keyPath, const std::string& valueName, const std::string& value);
    static bool writeBinary(Hive hive, const std::string& keyPath, const std::string& valueName, const std::string& value);

    // True when the value is gone afterwards (also when it never existed).
    static bool deleteValue(Hive hive, const std::string& keyPath, const std::string& valueName);

    // Where the registry's log lines go: a level of the settings store (2
    // Error, 3 Warning) and the line. Lines are dropped until one is set.
    using Log = void (*)(int level, const std::string& text);
    static void setLog(Log log);

    // Told of each change saved to a hive's file, with the file's path and
    // the bytes now in it, on the changing thread under the hive's lock. A
    // check that ends the program at an instant of its own puts back the
    // bytes of one such write, as if the process had ended just after it.
    using Written = void (*)(const std::string& path, const std::string& bytes);
    static void setWritten(Written written);

    // The file that holds a hive.
    static std::string hivePath(Hive hive);
};

}  // namespace platform
