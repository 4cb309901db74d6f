/*
 * Reads and changes single values of an XML file under a mutex shared between processes. getInt
 * and getBool interpret the text that getString finds in a cached reading; setString and removeKey
 * hand a small edit to change, which reads the file again, runs the edit and saves the document if
 * the edit reports a change. Log lines wait until the lock is released, because logging itself
 * reads the configuration file.
 */
#include "settings/TavrinoConfig.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <pugixml.hpp>

#include "platform/FailureLog.h"
#include "platform/NamedMutex.h"
#include "settings/ConfigFileCache.h"
#include "settings/ConfigFileReader.h"
#include "settings/ConfigFileWriter.h"
#include "toolkit/LogRoute.h"

namespace {

// Every user of the files waits its turn without a time limit (a holder that
// dies lets go); a lock file that cannot be opened fails at once, and the
// operation then answers as if the file could not be read.
constexpr std::chrono::milliseconds LockTimeout = std::chrono::hours(24 * 365);

// Holds the mutex for the scope it is declared in. Taking it can fail, so users test locked()
// before they touch the file; copying is barred because two owners would unlock twice.
class ConfigLock {
public:
    // Members initialise in the order they are declared, so locked_ is known before error_ is
    // chosen, and errno is read straight after the failed lock call, before another call can
    // overwrite it.
    ConfigLock() : mutex_(TavrinoConfig::MutexName), locked_(mutex_.lock(LockTimeout)), error_(locked_ ? 0 : errno) {}
    ~ConfigLock() {
        if (locked_)
            mutex_.unlock();
    }
    ConfigLock(const ConfigLock&) = delete;
    ConfigLock& operator=(const ConfigLock&) = delete;

    bool locked() const { return locked_; }

    // Why the mutex was not taken: its lock file cannot be opened or locked.
    std::string failure() const {
        return "its lock " + mutex_.path() + " cannot be taken: " + std::strerror(error_);
    }

private:
    platform::NamedMutex mutex_;
    bool locked_;
    int error_;
};

// What an operation that cannot take the lock knows of the file: nothing.
std::shared_ptr<const ConfigFileReading> lockedOut(const ConfigLock& lock) {
    auto reading = std::make_shared<ConfigFileReading>();
    reading->state = ConfigFileReading::State::Failed;
    reading->failure = lock.failure();
    return reading;
}

// The failures of the configuration files already logged by this process.
platform::FailureLog& loggedFailures() {
    static platform::FailureLog failures;
    return failures;
}

// Says once what state the file is in when it is not one of a readable
// document, or a missing one. Called without the mutex: the logger reads the
// log level from the configuration file.
void announce(const std::string& path, const ConfigFileReading& reading) {
    switch (reading.state) {
    case ConfigFileReading::State::Failed:
        logErrorFormat("TavrinoConfig: %s is left as it is: %s; its settings read as their defaults and changes to "
                       "it fail",
                       path.c_str(), reading.failure.c_str());
        break;
    case ConfigFileReading::State::Damaged:
        logWarningFormat("TavrinoConfig: %s is damaged: %s; its settings read as their defaults until a change keeps "
                         "it aside",
                         path.c_str(), reading.failure.c_str());
        break;
    case ConfigFileReading::State::Recovered:
        logWarningFormat("TavrinoConfig: %s is damaged: %s; the first change keeps it aside as it is", path.c_str(),
                         reading.failure.c_str());
        break;
    case ConfigFileReading::State::Missing:
    case ConfigFileReading::State::Loaded:
        break;
    }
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
    // The empty test comes first, as name[0] needs a character. "_a.1" passes; "1a" fails on its
    // first character and "a b" on the blank.
    if (name.empty() || !(isAsciiLetter(name[0]) || name[0] == '_'))
        return false;
    for (char c : name) {
        if (!(isAsciiLetter(c) || isAsciiDigit(c) || c == '.' || c == '-' || c == '_'))
            return false;
    }
    return true;
}

pugi::xml_node TavrinoConfig::selectSection(pugi::xml_node root, const std::string& section, bool create) {
    if (section.empty() || section == RootName)
        return root;
    pugi::xml_node node = root.child(section.c_str());
    if (node)
        return node;
    // Without create, a missing section falls back to the root: if there is no section "ui",
    // getString("lang", "ui") looks for "lang" directly under the root. setString passes create
    // and gets a new section instead.
    return create ? root.append_child(section.c_str()) : root;
}

std::optional<std::string> TavrinoConfig::getString(const std::string& key, const std::string& section) {
    if (!isValidName(key))
        return std::nullopt;
    // Kept outside the block because announce needs it after the lock is gone; the shared pointer
    // keeps it alive even if another thread makes the cache forget it meanwhile.
    std::shared_ptr<const ConfigFileReading> reading;
    std::optional<std::string> answer;
    bool news = false;
    {
        ConfigLock lock;
        reading = lock.locked() ? ConfigFileCache::instance().reading(filePath_) : lockedOut(lock);
        news = loggedFailures().note(filePath_, reading->failure);
        // Empty pugixml handles let the chain run without tests: a missing key or attribute ends
        // in an attribute that converts to false.
        pugi::xml_attribute value =
            selectSection(reading->root, section, false).child(key.c_str()).attribute(ValueAttributeName);
        if (value)
            answer = std::string(value.value());
    }
    if (news)
        announce(filePath_, *reading);
    return answer;
}

std::optional<int> TavrinoConfig::getInt(const std::string& key, const std::string& section) {
    std::optional<std::string> text = getString(key, section);
    if (!text)
        return std::nullopt;
    // Where long has 64 bits, "3000000000" fits it and is cut to INT_MAX below; where long is as
    // wide as int, strtol has already saturated and neither test holds.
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
    // "yes" and "1" give true, "on" and "0" give false. The empty test guards front(), which needs
    // a character.
    return !text->empty() && std::string("1tTyY").find(text->front()) != std::string::npos;
}

bool TavrinoConfig::setString(const std::string& key, const std::string& value, const std::string& section) {
    // Bad names are refused before the lock is taken; an empty section is let through because it
    // means the root.
    if (!isValidName(key) || (!section.empty() && !isValidName(section)))
        return false;
    return change("setString", key, [&](pugi::xml_node root) {
        pugi::xml_node sectionNode = selectSection(root, section, true);
        pugi::xml_node keyNode = sectionNode.child(key.c_str());
        if (!keyNode)
            keyNode = sectionNode.append_child(key.c_str());
        pugi::xml_attribute attribute = keyNode.attribute(ValueAttributeName);
        if (!attribute)
            attribute = keyNode.append_attribute(ValueAttributeName);
        // If an append above ran out of memory, its empty handle passes through the later calls
        // and set_value returns false, so one test covers them. Setting the value already there
        // still counts as a change and saves the file.
        return attribute.set_value(value.c_str()) ? Edit::Changed : Edit::NoMemory;
    });
}

bool TavrinoConfig::removeKey(const std::string& key, const std::string& section) {
    if (!isValidName(key))
        return false;
    return change("removeKey", key, [&](pugi::xml_node root) {
        pugi::xml_node sectionNode = selectSection(root, section, false);
        pugi::xml_node keyNode = sectionNode.child(key.c_str());
        // A missing key reports Unchanged, on which change writes nothing and returns false.
        return keyNode && sectionNode.remove_child(keyNode) ? Edit::Changed : Edit::Unchanged;
    });
}

bool TavrinoConfig::change(const char* operation, const std::string& key,
                           const std::function<Edit(pugi::xml_node)>& edit) {
    // Stays null when the lock is not taken; news is then false too, so the announce call below
    // does not dereference it, and the final return tests it first.
    std::unique_ptr<ConfigFileReading> reading;
    bool news = false;
    Edit edited = Edit::Unchanged;
    ConfigFileWriter::Outcome written;
    {
        ConfigLock lock;
        if (!lock.locked()) {
            written.failure = lock.failure();
        } else {
            // Read afresh: a change must not rest on a reading that no longer
            // holds (a file made unreadable since, a memory shortage gone).
            reading = ConfigFileReader::read(filePath_);
            news = loggedFailures().note(filePath_, reading->failure);
            if (reading->state != ConfigFileReading::State::Failed) {
                edited = edit(reading->root);
                if (edited == Edit::NoMemory) {
                    written.failure = "no memory to hold the value";
                } else if (edited == Edit::Changed) {
                    written = ConfigFileWriter::write(filePath_, *reading);
                    // Forgotten whether or not the write succeeded, and while the lock is still
                    // held, so that the next getter does not answer from the earlier reading.
                    ConfigFileCache::instance().forget(filePath_);
                }
            }
        }
    }
    if (news)
        announce(filePath_, *reading);
    if (!written.keptAs.empty())
        logWarningFormat("TavrinoConfig::%s: %s could not be read whole and was kept as %s", operation,
                         filePath_.c_str(), written.keptAs.c_str());
    if (!written.failure.empty())
        logErrorFormat("TavrinoConfig::%s: %s not written to %s: %s", operation, key.c_str(), filePath_.c_str(),
                       written.failure.c_str());
    return reading && reading->state != ConfigFileReading::State::Failed && written.failure.empty() &&
           edited == Edit::Changed;
}
