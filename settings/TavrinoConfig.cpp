#include "settings/TavrinoConfig.h"

#include <sys/stat.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

#include <pugixml.hpp>

#include "platform/AtomicFile.h"
#include "platform/NamedMutex.h"
#include "toolkit/LogRoute.h"

namespace {

// Every user of the files waits its turn without a time limit (a holder that
// dies lets go); a lock file that cannot be opened fails at once, and the
// operation then answers as if the file held nothing.
constexpr std::chrono::milliseconds LockTimeout = std::chrono::hours(24 * 365);

class ConfigLock {
public:
    ConfigLock() : mutex_(TavrinoConfig::MutexName), locked_(mutex_.lock(LockTimeout)) {}
    ~ConfigLock() {
        if (locked_)
            mutex_.unlock();
    }
    ConfigLock(const ConfigLock&) = delete;
    ConfigLock& operator=(const ConfigLock&) = delete;

    bool locked() const { return locked_; }

private:
    platform::NamedMutex mutex_;
    bool locked_;
};

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

TavrinoConfig::TavrinoConfig(const std::string& filePath) : filePath_(filePath) {}

TavrinoConfig::~TavrinoConfig() = default;

bool TavrinoConfig::isValidName(const std::string& name) {
    if (name.empty() || !(isAsciiLetter(name[0]) || name[0] == '_'))
        return false;
    for (char c : name) {
        if (!(isAsciiLetter(c) || isAsciiDigit(c) || c == '.' || c == '-' || c == '_'))
            return false;
    }
    return true;
}

TavrinoConfig::LoadResult TavrinoConfig::load(pugi::xml_document& document, pugi::xml_node& root) const {
    LoadResult result = LoadResult::Loaded;
    std::error_code error;
    bool exists = std::filesystem::exists(filePath_, error);
    bool empty = exists && std::filesystem::is_regular_file(filePath_, error) &&
                 std::filesystem::file_size(filePath_, error) == 0 && !error;
    if (!exists || empty) {
        result = LoadResult::Missing;
    } else {
        pugi::xml_parse_result parsed = document.load_file(filePath_.c_str());
        if (!parsed) {
            document.reset();
            result = parsed.status == pugi::status_file_not_found ? LoadResult::Missing : LoadResult::Unreadable;
        }
    }
    root = document.child(RootName);
    if (!root)
        root = document.append_child(RootName);
    return result;
}

pugi::xml_node TavrinoConfig::selectSection(pugi::xml_node root, const std::string& section, bool create) {
    if (section.empty() || section == RootName)
        return root;
    pugi::xml_node node = root.child(section.c_str());
    if (node)
        return node;
    return create ? root.append_child(section.c_str()) : root;
}

bool TavrinoConfig::save(const pugi::xml_document& document) const {
    std::ostringstream text;
    document.save(text, "\t", pugi::format_default, pugi::encoding_utf8);
    // A replaced file keeps its permissions; a new one is the user's alone.
    struct stat existing {};
    mode_t mode = ::stat(filePath_.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0600;
    return platform::AtomicFile::write(filePath_, text.str(), mode);
}

std::string TavrinoConfig::moveAside() const {
    std::error_code error;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string target = filePath_ + ".corrupt";
        if (attempt > 0)
            target += "." + std::to_string(attempt);
        if (std::filesystem::exists(target, error) || error)
            continue;
        if (::rename(filePath_.c_str(), target.c_str()) == 0)
            return target;
        return std::string();
    }
    return std::string();
}

std::optional<std::string> TavrinoConfig::getString(const std::string& key, const std::string& section) {
    if (!isValidName(key))
        return std::nullopt;
    ConfigLock lock;
    if (!lock.locked())
        return std::nullopt;
    pugi::xml_document document;
    pugi::xml_node root;
    load(document, root);
    pugi::xml_attribute value = selectSection(root, section, false).child(key.c_str()).attribute(ValueAttributeName);
    if (!value)
        return std::nullopt;
    return std::string(value.value());
}

std::optional<int> TavrinoConfig::getInt(const std::string& key, const std::string& section) {
    std::optional<std::string> text = getString(key, section);
    if (!text)
        return std::nullopt;
    long number = std::strtol(text->c_str(), nullptr, 10);
    if (number > INT_MAX)
        return INT_MAX;
    if (number < INT_MIN)
        return INT_MIN;
    return static_cast<int>(number);
}

std::optional<bool> TavrinoConfig::getBool(const std::string& key, const std::string& section) {
    std::optional<std::string> text = getString(key, section);
    if (!text)
        return std::nullopt;
    return !text->empty() && std::string("1tTyY").find(text->front()) != std::string::npos;
}

bool TavrinoConfig::setString(const std::string& key, const std::string& value, const std::string& section) {
    if (!isValidName(key) || (!section.empty() && !isValidName(section)))
        return false;
    bool saved = false;
    bool unreadable = false;
    std::string movedTo;
    {
        ConfigLock lock;
        if (!lock.locked())
            return false;
        pugi::xml_document document;
        pugi::xml_node root;
        if (load(document, root) == LoadResult::Unreadable) {
            unreadable = true;
            movedTo = moveAside();
        }
        if (!unreadable || !movedTo.empty()) {
            pugi::xml_node sectionNode = selectSection(root, section, true);
            pugi::xml_node keyNode = sectionNode.child(key.c_str());
            if (!keyNode)
                keyNode = sectionNode.append_child(key.c_str());
            pugi::xml_attribute attribute = keyNode.attribute(ValueAttributeName);
            if (!attribute)
                attribute = keyNode.append_attribute(ValueAttributeName);
            attribute.set_value(value.c_str());
            saved = save(document);
        }
    }
    // Logged only once the mutex is free: the logger reads the log level
    // from the configuration file.
    if (unreadable && movedTo.empty())
        logErrorFormat("TavrinoConfig::setString: %s cannot be read and cannot be moved aside; nothing written",
                       filePath_.c_str());
    else if (unreadable)
        logWarningFormat("TavrinoConfig::setString: %s could not be read and was moved to %s", filePath_.c_str(),
                         movedTo.c_str());
    return saved;
}

bool TavrinoConfig::removeKey(const std::string& key, const std::string& section) {
    if (!isValidName(key))
        return false;
    ConfigLock lock;
    if (!lock.locked())
        return false;
    pugi::xml_document document;
    pugi::xml_node root;
    load(document, root);
    pugi::xml_node sectionNode = selectSection(root, section, false);
    pugi::xml_node keyNode = sectionNode.child(key.c_str());
    if (!keyNode || !sectionNode.remove_child(keyNode))
        return false;
    return save(document);
}
