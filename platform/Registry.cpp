#include "platform/Registry.h"

#include "platform/AtomicFile.h"
#include "platform/KnownFolders.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

enum class ValueType { Dword, String, Binary };

struct Value {
    std::string name;
    ValueType type = ValueType::String;
    std::string data;
    uint32_t number = 0;
};

struct Key {
    std::string name;
    std::vector<Value> values;
};

using HiveContents = std::vector<Key>;

bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

const char* hiveName(Hive hive) {
    return hive == Hive::LocalMachine ? "LocalMachine" : "CurrentUser";
}

// Names and strings are written between quotes or brackets with "\\", the
// quote, "]" and control characters escaped, so that every entry stays on its line.
std::string escape(const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"' || c == ']') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7f) {
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

// The byte that two hexadecimal digits at position stand for; -1 when they do not.
int hexByte(const std::string& text, std::size_t position) {
    if (position + 2 > text.size() || !std::isxdigit(static_cast<unsigned char>(text[position])) ||
        !std::isxdigit(static_cast<unsigned char>(text[position + 1])))
        return -1;
    return std::stoi(text.substr(position, 2), nullptr, 16);
}

// Reads an escaped text from position up to the unescaped terminator; false
// when the terminator is missing or an escape is malformed.
bool unescape(const std::string& line, std::size_t& position, char terminator, std::string& out) {
    while (position < line.size()) {
        char c = line[position++];
        if (c == terminator)
            return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (position >= line.size())
            return false;
        char next = line[position++];
        if (next != 'x') {
            out += next;
            continue;
        }
        int byte = hexByte(line, position);
        if (byte < 0)
            return false;
        out += static_cast<char>(byte);
        position += 2;
    }
    return false;
}

bool parseValue(const std::string& line, Value& value) {
    std::size_t position = 1;
    if (!unescape(line, position, '"', value.name) || line.compare(position, 1, "=") != 0)
        return false;
    ++position;
    if (line.compare(position, 6, "dword:") == 0) {
        std::string digits = line.substr(position + 6);
        if (digits.size() != 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        value.type = ValueType::Dword;
        value.number = static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
        return true;
    }
    if (line.compare(position, 4, "hex:") == 0) {
        value.type = ValueType::Binary;
        for (std::size_t i = position + 4; i < line.size(); i += 3) {
            int byte = hexByte(line, i);
            if (byte < 0 || (i + 2 < line.size() && line[i + 2] != ','))
                return false;
            value.data += static_cast<char>(byte);
        }
        return true;
    }
    if (line.compare(position, 1, "\"") == 0) {
        ++position;
        value.type = ValueType::String;
        return unescape(line, position, '"', value.data) && position == line.size();
    }
    return false;
}

// Lines that cannot be read are skipped: a damaged entry costs that entry only.
HiveContents parse(std::istream& in) {
    HiveContents hive;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() >= 2 && line.front() == '[') {
            Key key;
            std::size_t position = 1;
            if (unescape(line, position, ']', key.name) && position == line.size())
                hive.push_back(std::move(key));
            continue;
        }
        if (line.empty() || line.front() != '"' || hive.empty())
            continue;
        Value value;
        if (parseValue(line, value))
            hive.back().values.push_back(std::move(value));
    }
    return hive;
}

std::string serialize(const HiveContents& hive) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (const Key& key : hive) {
        out += "[" + escape(key.name) + "]\n";
        for (const Value& value : key.values) {
            out += "\"" + escape(value.name) + "\"=";
            if (value.type == ValueType::Dword) {
                char buffer[16];
                std::snprintf(buffer, sizeof(buffer), "dword:%08x", value.number);
                out += buffer;
            } else if (value.type == ValueType::Binary) {
                out += "hex:";
                for (std::size_t i = 0; i < value.data.size(); ++i) {
                    unsigned char u = static_cast<unsigned char>(value.data[i]);
                    if (i > 0)
                        out += ',';
                    out += hex[u >> 4];
                    out += hex[u & 0xf];
                }
            } else {
                out += "\"" + escape(value.data) + "\"";
            }
            out += "\n";
        }
        out += "\n";
    }
    return out;
}

// The hive's lock file, held with flock for the length of one operation.
class HiveLock {
public:
    HiveLock(const std::string& path, int operation) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0)
            return;
        int result;
        do {
            result = ::flock(fd_, operation);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~HiveLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    HiveLock(const HiveLock&) = delete;
    HiveLock& operator=(const HiveLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

std::string lockPath(Hive hive, bool create) {
    std::string folder = KnownFolders::config(create);
    return folder.empty() ? std::string() : folder + "/" + hiveName(hive) + ".lock";
}

HiveContents load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return in ? parse(in) : HiveContents();
}

Key* findKey(HiveContents& hive, const std::string& keyPath) {
    for (Key& key : hive)
        if (sameName(key.name, keyPath))
            return &key;
    return nullptr;
}

std::optional<Value> read(Hive hive, const std::string& keyPath, const std::string& valueName, ValueType type) {
    std::string path = Registry::hivePath(hive);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    HiveLock lock(lockPath(hive, false), LOCK_SH);
    if (!lock.held())
        return std::nullopt;
    HiveContents contents = load(path);
    Key* key = findKey(contents, keyPath);
    if (!key)
        return std::nullopt;
    for (const Value& value : key->values)
        if (sameName(value.name, valueName))
            return value.type == type ? std::optional<Value>(value) : std::nullopt;
    return std::nullopt;
}

bool write(Hive hive, const std::string& keyPath, Value written) {
    std::string lockFile = lockPath(hive, true);
    if (lockFile.empty())
        return false;
    HiveLock lock(lockFile, LOCK_EX);
    if (!lock.held())
        return false;
    std::string path = Registry::hivePath(hive);
    HiveContents contents = load(path);
    Key* key = findKey(contents, keyPath);
    if (!key) {
        contents.push_back(Key{keyPath, {}});
        key = &contents.back();
    }
    bool found = false;
    for (Value& value : key->values) {
        if (sameName(value.name, written.name)) {
            written.name = value.name;
            value = std::move(written);
            found = true;
            break;
        }
    }
    if (!found)
        key->values.push_back(std::move(written));
    return AtomicFile::write(path, serialize(contents));
}

}  // namespace

std::string Registry::hivePath(Hive hive) {
    return KnownFolders::config() + "/" + hiveName(hive) + ".reg";
}

std::optional<uint32_t> Registry::readDword(Hive hive, const std::string& keyPath, const std::string& valueName) {
    std::optional<Value> value = read(hive, keyPath, valueName, ValueType::Dword);
    return value ? std::optional<uint32_t>(value->number) : std::nullopt;
}

std::optional<std::string> Registry::readString(Hive hive, const std::string& keyPath, const std::string& valueName) {
    std::optional<Value> found = read(hive, keyPath, valueName, ValueType::String);
    return found ? std::optional<std::string>(found->data) : std::nullopt;
}

std::optional<std::string> Registry::readBinary(Hive hive, const std::string& keyPath, const std::string& valueName) {
    std::optional<Value> found = read(hive, keyPath, valueName, ValueType::Binary);
    return found ? std::optional<std::string>(found->data) : std::nullopt;
}

bool Registry::writeDword(Hive hive, const std::string& keyPath, const std::string& valueName, uint32_t value) {
    return write(hive, keyPath, Value{valueName, ValueType::Dword, std::string(), value});
}

bool Registry::writeString(Hive hive, const std::string& keyPath, const std::string& valueName, const std::string& value) {
    return write(hive, keyPath, Value{valueName, ValueType::String, value, 0});
}

bool Registry::writeBinary(Hive hive, const std::string& keyPath, const std::string& valueName, const std::string& value) {
    return write(hive, keyPath, Value{valueName, ValueType::Binary, value, 0});
}

bool Registry::deleteValue(Hive hive, const std::string& keyPath, const std::string& valueName) {
    std::string path = hivePath(hive);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return errno == ENOENT;
    HiveLock lock(lockPath(hive, true), LOCK_EX);
    if (!lock.held())
        return false;
    HiveContents contents = load(path);
    Key* key = findKey(contents, keyPath);
    if (!key)
        return true;
    for (auto it = key->values.begin(); it != key->values.end(); ++it) {
        if (sameName(it->name, valueName)) {
            key->values.erase(it);
            return AtomicFile::write(path, serialize(contents));
        }
    }
    return true;
}

}  // namespace platform
