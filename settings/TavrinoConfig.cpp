#include "settings/TavrinoConfig.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Why the mutex was not taken: its lock file cannot be opened or locked.
std::string lockFailure() {
    return std::string("its lock cannot be taken: ") + std::strerror(errno);
}

// The results of a read that failed before the content was seen.
bool readFailed(pugi::xml_parse_status status) {
    return status == pugi::status_io_error || status == pugi::status_out_of_memory ||
           status == pugi::status_internal_error;
}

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

TavrinoConfig::LoadResult TavrinoConfig::load(pugi::xml_document& document, pugi::xml_node& root,
                                              std::string& failure) const {
    LoadResult result = LoadResult::Loaded;
    std::error_code error;
    const bool exists = std::filesystem::exists(filePath_, error);
    const bool regular = exists && !error && std::filesystem::is_regular_file(filePath_, error);
    const bool empty = regular && !error && std::filesystem::file_size(filePath_, error) == 0;
    if (error) {
        failure = error.message();
        result = LoadResult::Failed;
    } else if (exists && !regular) {
        failure = "it is no file";
        result = LoadResult::Failed;
    } else if (!exists || empty) {
        result = LoadResult::Missing;
    } else {
        const pugi::xml_parse_result parsed = document.load_file(filePath_.c_str());
        if (!parsed) {
            document.reset();
            if (parsed.status == pugi::status_file_not_found) {
                result = LoadResult::Missing;
            } else if (readFailed(parsed.status)) {
                // Says nothing of the file's content.
                result = LoadResult::Failed;
                failure = parsed.status == pugi::status_io_error        ? std::strerror(errno)
                          : parsed.status == pugi::status_out_of_memory ? "not enough memory"
                                                                        : parsed.description();
            } else {
                result = LoadResult::Unreadable;
            }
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

std::string TavrinoConfig::save(const pugi::xml_document& document) const {
    std::ostringstream text;
    document.save(text, "\t", pugi::format_default, pugi::encoding_utf8);
    // A replaced file keeps its permissions; a new one is the user's alone.
    struct stat existing {};
    mode_t mode = ::stat(filePath_.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0600;
    bool opened = false;
    if (platform::AtomicFile::write(filePath_, text.str(), mode, &opened))
        return std::string();
    return std::string(opened ? "it cannot be saved: " : "no file can be made beside it: ") + std::strerror(errno);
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
    std::string failure;
    load(document, root, failure);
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
    std::string failure;
    std::string movedTo;
    {
        ConfigLock lock;
        const std::string lockFailed = lock.locked() ? std::string() : lockFailure();
        pugi::xml_document document;
        pugi::xml_node root;
        if (!lockFailed.empty()) {
            failure = lockFailed;
        } else {
            const LoadResult loaded = load(document, root, failure);
            if (loaded == LoadResult::Failed) {
                failure = "it cannot be read: " + failure;
            } else if (loaded == LoadResult::Unreadable) {
                movedTo = moveAside();
                if (movedTo.empty())
                    failure = std::string("it cannot be parsed and cannot be moved aside: ") + std::strerror(errno);
            }
        }
        if (failure.empty()) {
            pugi::xml_node sectionNode = selectSection(root, section, true);
            pugi::xml_node keyNode = sectionNode.child(key.c_str());
            if (!keyNode)
                keyNode = sectionNode.append_child(key.c_str());
            pugi::xml_attribute attribute = keyNode.attribute(ValueAttributeName);
            if (!attribute)
                attribute = keyNode.append_attribute(ValueAttributeName);
            failure = attribute.set_value(value.c_str()) ? save(document) : "no memory to hold the value";
        }
    }
    // Logged only once the mutex is free: the logger reads the log level
    // from the configuration file.
    if (!movedTo.empty())
        logWarningFormat("TavrinoConfig::setString: %s could not be read and was moved to %s", filePath_.c_str(),
                         movedTo.c_str());
    if (!failure.empty()) {
        logErrorFormat("TavrinoConfig::setString: %s not written to %s: %s", key.c_str(), filePath_.c_str(),
                       failure.c_str());
        return false;
    }
    return true;
}

bool TavrinoConfig::removeKey(const std::string& key, const std::string& section) {
    if (!isValidName(key))
        return false;
    std::string failure;
    bool removed = false;
    {
        ConfigLock lock;
        const std::string lockFailed = lock.locked() ? std::string() : lockFailure();
        pugi::xml_document document;
        pugi::xml_node root;
        if (!lockFailed.empty()) {
            failure = lockFailed;
        } else if (load(document, root, failure) == LoadResult::Failed) {
            failure = "it cannot be read: " + failure;
        } else {
            pugi::xml_node sectionNode = selectSection(root, section, false);
            pugi::xml_node keyNode = sectionNode.child(key.c_str());
            removed = keyNode && sectionNode.remove_child(keyNode);
            if (removed)
                failure = save(document);
        }
    }
    if (!failure.empty()) {
        logErrorFormat("TavrinoConfig::removeKey: %s not removed from %s: %s", key.c_str(), filePath_.c_str(),
                       failure.c_str());
        return false;
    }
    return removed;
}
