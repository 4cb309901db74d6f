#include "settings/ConfigFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/FileDescriptor.h"
#include "settings/TavrinoConfig.h"

namespace {

// The coarsest clock of the file systems a home folder lives on (FAT keeps
// two seconds); Linux's own stamp files at the kernel's tick.
constexpr std::chrono::seconds TimestampGranularity(2);

using platform::FileDescriptor;

int64_t nanoseconds(const timespec& time) {
    return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

ConfigFileIdentity identityOf(const struct stat& info) {
    ConfigFileIdentity identity;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    identity.modifiedNs = nanoseconds(info.st_mtim);
    identity.changedNs = nanoseconds(info.st_ctim);
    return identity;
}

// Why what is at the path is not read; empty when it is a file of an
// acceptable size.
std::string refusal(const struct stat& info) {
    if (S_ISDIR(info.st_mode))
        return "it is a folder, not a file";
    if (S_ISFIFO(info.st_mode))
        return "it is a named pipe, not a file";
    if (!S_ISREG(info.st_mode))
        return "it is no regular file";
    if (static_cast<unsigned long long>(info.st_size) > ConfigFileReader::MaxFileSize)
        return "it holds " + std::to_string(info.st_size) + " bytes, more than any configuration file (at most " +
               std::to_string(ConfigFileReader::MaxFileSize) + ")";
    return std::string();
}

// Reads at most limit + 1 bytes, so that a file grown past the limit since its
// size was taken shows it; false with errno on a read error.
bool readBounded(int fd, std::size_t expected, std::size_t limit, std::string& bytes) {
    bytes.clear();
    bytes.reserve(std::min(expected, limit) + 1);
    char chunk[65536];
    while (bytes.size() <= limit) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
}

// Whether the XML reader takes the bytes for an 8-bit encoding (UTF-8, or a
// declared single-byte one): it detects UTF-16 and UTF-32 from a byte-order
// mark or from NUL bytes among the first four.
bool readAsEightBit(const std::string& bytes) {
    const auto head = bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(bytes.size(), 4));
    if (std::find(bytes.begin(), head, '\0') != head)
        return false;
    const std::string start = bytes.substr(0, 2);
    return start != "\xFE\xFF" && start != "\xFF\xFE";
}

std::string parseFailure(const pugi::xml_parse_result& parsed) {
    return std::string("it cannot be parsed: ") + parsed.description() + " at byte " + std::to_string(parsed.offset);
}

// The XML reader ends the document at a NUL byte, so one NUL in a valid file
// hides everything after it; a file of an 8-bit encoding is read again
// without them.
void parse(const std::string& bytes, ConfigFileReading& reading) {
    const pugi::xml_parse_result parsed = reading.document.load_buffer(bytes.data(), bytes.size());
    if (parsed)
        return;
    reading.document.reset();
    reading.state = ConfigFileReading::State::Failed;
    if (parsed.status == pugi::status_out_of_memory) {
        reading.failure = "it cannot be read: not enough memory";
        return;
    }
    if (parsed.status == pugi::status_io_error || parsed.status == pugi::status_internal_error) {
        reading.failure = std::string("it cannot be read: ") + parsed.description();
        return;
    }
    reading.state = ConfigFileReading::State::Damaged;
    reading.failure = parseFailure(parsed);
    const auto nuls = std::count(bytes.begin(), bytes.end(), '\0');
    if (nuls == 0 || !readAsEightBit(bytes))
        return;
    std::string kept;
    kept.reserve(bytes.size() - static_cast<std::size_t>(nuls));
    std::copy_if(bytes.begin(), bytes.end(), std::back_inserter(kept), [](char c) { return c != '\0'; });
    const pugi::xml_parse_result again = reading.document.load_buffer(kept.data(), kept.size());
    if (again) {
        reading.state = ConfigFileReading::State::Recovered;
        reading.failure = "it holds " + std::to_string(nuls) + " NUL byte" + (nuls == 1 ? "" : "s") +
                          ", which no XML document may hold, and is read without them";
        return;
    }
    reading.document.reset();
    if (again.status == pugi::status_out_of_memory) {
        reading.state = ConfigFileReading::State::Failed;
        reading.failure = "it cannot be read: not enough memory";
    }
}

void readInto(const std::string& path, ConfigFileReading& reading) {
    using State = ConfigFileReading::State;
    const auto fail = [&reading](const std::string& why) {
        reading.state = State::Failed;
        reading.failure = why;
    };
    const auto readAt = std::chrono::system_clock::now();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT)
            reading.state = State::Missing;
        else
            fail(std::string("it cannot be reached: ") + std::strerror(errno));
        return;
    }
    std::string refused = refusal(info);
    if (!refused.empty())
        return fail(refused);
    // Without O_NONBLOCK a named pipe put in the file's place since the check
    // above would hold the open until a writer came.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
        return fail(std::string("it cannot be opened: ") + std::strerror(errno));
    if (::fstat(fd.get(), &info) != 0)
        return fail(std::string("it cannot be read: ") + std::strerror(errno));
    refused = refusal(info);
    if (!refused.empty())
        return fail(refused);
    reading.identified = true;
    reading.identity = identityOf(info);
    const auto modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(reading.identity.modifiedNs)));
    reading.recentlyChanged = modified > readAt - TimestampGranularity;
    std::string bytes;
    if (!readBounded(fd.get(), static_cast<std::size_t>(info.st_size), ConfigFileReader::MaxFileSize, bytes))
        return fail(std::string("it cannot be read: ") + std::strerror(errno));
    if (bytes.size() > ConfigFileReader::MaxFileSize)
        return fail("it has grown past " + std::to_string(ConfigFileReader::MaxFileSize) +
                    " bytes, more than any configuration file");
    if (bytes.empty()) {
        reading.state = State::Missing;
        return;
    }
    reading.state = State::Loaded;
    parse(bytes, reading);
}

}  // namespace

bool ConfigFileIdentity::operator==(const ConfigFileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size && modifiedNs == other.modifiedNs &&
           changedNs == other.changedNs;
}

std::unique_ptr<ConfigFileReading> ConfigFileReader::read(const std::string& path) {
    auto reading = std::make_unique<ConfigFileReading>();
    readInto(path, *reading);
    reading->root = reading->document.child(TavrinoConfig::RootName);
    if (!reading->root)
        reading->root = reading->document.append_child(TavrinoConfig::RootName);
    return reading;
}

bool ConfigFileReader::identify(const std::string& path, ConfigFileIdentity& identity) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    identity = identityOf(info);
    return true;
}
