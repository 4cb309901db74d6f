#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class RegistryValueType { Dword, String, Binary };

struct RegistryValue {
    std::string name;
    RegistryValueType type = RegistryValueType::String;
    std::string data;
    uint32_t number = 0;

    bool operator==(const RegistryValue& other) const {
        return name == other.name && type == other.type && data == other.data && number == other.number;
    }
};

struct RegistryKey {
    std::string name;
    std::vector<RegistryValue> values;
};

// A hive's keys in the order of its file.
struct RegistryContents {
    std::vector<RegistryKey> keys;

    // Names compare without regard to ASCII case.
    RegistryKey* findKey(const std::string& keyPath);
    const RegistryKey* findKey(const std::string& keyPath) const;
};

// What a hive's file held, read line by line.
struct RegistryParse {
    RegistryContents contents;
    // Why the file is not wholly what a hive is written as: NUL bytes, which
    // no written hive holds and which are left out, and lines that cannot be
    // read, which are skipped. Empty for an undamaged file.
    std::string damage;
};

// The text form of a hive: each key a line "[name]", then one line per value
// ("\"name\"=dword:0000002a", "\"name\"=\"text\"", "\"name\"=hex:01,02"), a
// blank line after each key. Names and texts are escaped so that each entry
// stays on its line.
class RegistryFormat {
public:
    // A damaged line costs its entry only; the values after a key line that
    // cannot be read belong to no key known, and are left out rather than
    // given to the key before it.
    static RegistryParse parse(const std::string& bytes);
    static std::string serialize(const RegistryContents& contents);

    static bool sameName(const std::string& a, const std::string& b);
};

}  // namespace platform
