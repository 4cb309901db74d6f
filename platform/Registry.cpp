#include "platform/Registry.h"

#include "platform/AtomicFile.h"
#include "platform/FailureLog.h"
#include "platform/KnownFolders.h"
#include "platform/RegistryCache.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int LevelError = 2;
constexpr int LevelWarning = 3;

std::atomic<Registry::Log> installedLog{nullptr};
std::atomic<Registry::Written> installedWritten{nullptr};

void log(int level, const std::string& text) {
    if (Registry::Log sink = installedLog.load())
        sink(level, text);
}

const char* hiveName(Hive hive) {
    return hive == Hive::LocalMachine ? "LocalMachine" : "CurrentUser";
}

// The hive's lock file, held with flock for the length of one change.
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
            const int error = errno;
            ::close(fd_);
            fd_ = -1;
            errno = error;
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

std::string lockPath(Hive hive) {
    std::string folder = KnownFolders::config(true);
    return folder.empty() ? std::string() : folder + "/" + hiveName(hive) + ".lock";
}

// The failures of the hives' files already logged by this process.
FailureLog& loggedFailures() {
    static FailureLog failures;
    return failures;
}

std::string errnoText(const std::string& what) {
    return what + std::strerror(errno);
}

// Says once what state the hive is in when it is neither a readable one nor
// a missing one. Called without the lock: the logger may read settings.
void announce(const std::string& path, const RegistryReading& reading) {
    if (reading.state == RegistryReading::State::Failed)
        log(LevelError, "Registry: " + path + " is left as it is: " + reading.failure +
                            "; its values read as absent and changes to it fail");
    else if (reading.state == RegistryReading::State::Damaged)
        log(LevelWarning, "Registry: " + path + " is damaged: " + reading.failure +
                              "; it is read for what it holds, and the first change keeps it aside as it is");
}

// Gives the written file a modification time later than the one it replaced,
// to the nanosecond: two versions of a hive written in the same tick of the
// file system's clock, of one size and (the old inode freed) one inode, are
// then still told apart by the process that keeps the last reading.
void stampAfter(const std::string& file, const RegistryReading& replaced) {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    int64_t stamp = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    if (replaced.identified && stamp <= replaced.identity.modifiedNs)
        stamp = replaced.identity.modifiedNs + 1;
    timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(stamp / 1000000000), static_cast<long>(stamp % 1000000000)}};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

struct Saved {
    // Why nothing was saved; empty when the contents were.
    std::string failure;
    // Where the damaged file was kept; empty when it was not.
    std::string keptAs;
};

// Saves the contents over the hive read as the reading, through its links,
// keeping a damaged file aside first; keeps the reading of what was written.
Saved save(const std::string& path, const RegistryReading& replaced, RegistryContents contents) {
    const std::string text = RegistryFormat::serialize(contents);
    if (text.size() > RegistryReading::MaxFileSize)
        return {"the change would make it " + std::to_string(text.size()) + " bytes, more than any registry hive (at most " +
                    std::to_string(RegistryReading::MaxFileSize) + ")",
                std::string()};
    const std::string target = StoreFile::linkTarget(path);
    if (target.empty())
        return {errnoText("its symbolic link cannot be followed: "), std::string()};
    StoreFile::Kept kept;
    if (replaced.state == RegistryReading::State::Damaged) {
        kept = StoreFile::keepAside(target);
        if (kept.path.empty())
            return {errnoText("it cannot be read whole and cannot be kept aside: "), std::string()};
    }
    bool opened = false;
    if (!AtomicFile::write(target, text, 0600, &opened)) {
        Saved failed{errnoText(opened ? "it cannot be saved: " : "no file can be made beside it: "), std::string()};
        if (!kept.path.empty())
            StoreFile::putBack(kept, target);
        return failed;
    }
    stampAfter(target, replaced);
    if (Registry::Written written = installedWritten.load())
        written(target, text);
    auto written = std::make_shared<RegistryReading>();
    written->state = text.empty() ? RegistryReading::State::Missing : RegistryReading::State::Loaded;
    written->contents = std::move(contents);
    if (StoreFile::identify(path, written->identity)) {
        written->identified = true;
        RegistryCache::instance().keep(path, std::move(written));
    }
    return {std::string(), kept.path};
}

const RegistryValue* findValue(const RegistryContents& contents, const std::string& keyPath,
                               const std::string& valueName) {
    const RegistryKey* key = contents.findKey(keyPath);
    if (!key)
        return nullptr;
    for (const RegistryValue& value : key->values)
        if (RegistryFormat::sameName(value.name, valueName))
            return &value;
    return nullptr;
}

std::optional<RegistryValue> read(Hive hive, const std::string& keyPath, const std::string& valueName,
                                  RegistryValueType type) {
    const std::string path = Registry::hivePath(hive);
    std::shared_ptr<const RegistryReading> reading = RegistryCache::instance().reading(path);
    if (loggedFailures().note(path, reading->failure))
        announce(path, *reading);
    const RegistryValue* value = findValue(reading->contents, keyPath, valueName);
    if (!value || value->type != type)
        return std::nullopt;
    return *value;
}

// Whether an edit changed the contents.
using Edit = std::function<bool(RegistryContents&)>;

// Reads the hive under its lock, edits what it holds and saves it when the
// edit changed it; true when the value is as asked afterwards. Logs why not.
bool change(Hive hive, const std::string& valueName, const Edit& edit) {
    const std::string path = Registry::hivePath(hive);
    std::shared_ptr<const RegistryReading> reading;
    bool news = false;
    Saved saved;
    {
        const std::string lockFile = lockPath(hive);
        HiveLock lock(lockFile, LOCK_EX);
        if (lockFile.empty()) {
            saved.failure = "its folder cannot be made";
        } else if (!lock.held()) {
            saved.failure = errnoText("its lock " + lockFile + " cannot be taken: ");
        } else {
            reading = RegistryCache::instance().reading(path);
            news = loggedFailures().note(path, reading->failure);
            RegistryContents contents = reading->contents;
            if (reading->state != RegistryReading::State::Failed && edit(contents))
                saved = save(path, *reading, std::move(contents));
        }
    }
    if (news)
        announce(path, *reading);
    if (!saved.keptAs.empty())
        log(LevelWarning, "Registry: " + path + " could not be read whole and was kept as " + saved.keptAs);
    if (!saved.failure.empty())
        log(LevelError, "Registry: " + valueName + " not written to " + path + ": " + saved.failure);
    return reading && reading->state != RegistryReading::State::Failed && saved.failure.empty();
}

bool write(Hive hive, const std::string& keyPath, RegistryValue written) {
    const std::string valueName = written.name;
    return change(hive, valueName, [&](RegistryContents& contents) {
        RegistryKey* key = contents.findKey(keyPath);
        if (!key) {
            contents.keys.push_back(RegistryKey{keyPath, {}});
            key = &contents.keys.back();
        }
        for (RegistryValue& value : key->values) {
            if (RegistryFormat::sameName(value.name, written.name)) {
                written.name = value.name;
                if (value == written)
                    return false;
                value = std::move(written);
                return true;
            }
        }
        key->values.push_back(std::move(written));
        return true;
    });
}

}  // namespace

void Registry::setLog(Log log) {
    installedLog.store(log);
}

void Registry::setWritten(Written written) {
    installedWritten.store(written);
}

std::string Registry::hivePath(Hive hive) {
    return KnownFolders::config() + "/" + hiveName(hive) + ".reg";
}

std::optional<uint32_t> Registry::readDword(Hive hive, const std::string& keyPath, const std::string& valueName) {
    std::optional<RegistryValue> value = read(hive, keyPath, valueName, RegistryValueType::Dword);
    return value ? std::optional<uint32_t>(value->number) : std::nullopt;
}

std::optional<std::string> Registry::readString(Hive hive, const std::string& keyPath, const std::string& valueName) {
    std::optional<RegistryValue> found = read(hive, keyPath, valueName, RegistryValueType::String);
    return found ? std::optional<std::string>(found->data) : std::nullopt;
}

std::optional<std::string> Registry::readBinary(Hive hive, const std::string& keyPath, const std::string& valueName) {
    std::optional<RegistryValue> found = read(hive, keyPath, valueName, RegistryValueType::Binary);
    return found ? std::optional<std::string>(found->data) : std::nullopt;
}

bool Registry::writeDword(Hive hive, const std::string& keyPath, const std::string& valueName, uint32_t value) {
    return write(hive, keyPath, RegistryValue{valueName, RegistryValueType::Dword, std::string(), value});
}

bool Registry::writeString(Hive hive, const std::string& keyPath, const std::string& valueName, const std::string& value) {
    return write(hive, keyPath, RegistryValue{valueName, RegistryValueType::String, value, 0});
}

bool Registry::writeBinary(Hive hive, const std::string& keyPath, const std::string& valueName, const std::string& value) {
    return write(hive, keyPath, RegistryValue{valueName, RegistryValueType::Binary, value, 0});
}

bool Registry::deleteValue(Hive hive, const std::string& keyPath, const std::string& valueName) {
    // A value of no hive is gone already: nothing is made for it.
    struct stat info {};
    if (::lstat(hivePath(hive).c_str(), &info) != 0 && errno == ENOENT)
        return true;
    return change(hive, valueName, [&](RegistryContents& contents) {
        RegistryKey* key = contents.findKey(keyPath);
        if (!key)
            return false;
        for (auto it = key->values.begin(); it != key->values.end(); ++it) {
            if (RegistryFormat::sameName(it->name, valueName)) {
                key->values.erase(it);
                return true;
            }
        }
        return false;
    });
}

}  // namespace platform
