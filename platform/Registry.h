#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

enum class Hive { CurrentUser, LocalMachine };

// Typed values under backslash-separated key paths ("Software\\Movaro\\Lumbra"),
// in the way the program used the Windows registry. Each hive is one file in
// KnownFolders::config() ("CurrentUser.reg", "LocalMachine.reg"), mode 0600.
// Every call reads or rewrites the whole file under a lock (shared to read,
// exclusive to write); a write goes to a temporary file that then replaces the
// hive, so a reader never sees half a file.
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

    // Creates the key when missing; false when the hive cannot be written.
    static bool writeDword(Hive hive, const std::string& keyPath, const std::string& valueName, uint32_t value);
    static bool writeString(Hive hive, const std::string& keyPath, const std::string& valueName, const std::string& value);
    static bool writeBinary(Hive hive, const std::string& keyPath, const std::string& valueName, const std::string& value);

    // True when the value is gone afterwards (also when it never existed).
    static bool deleteValue(Hive hive, const std::string& keyPath, const std::string& valueName);

    // The file that holds a hive.
    static std::string hivePath(Hive hive);
};

}  // namespace platform
