#include "app/LaunchArgumentSegment.h"

#include "platform/AtomicFile.h"
#include "platform/KnownFolders.h"
#include "platform/NamedMutex.h"
#include "toolkit/LogRoute.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

namespace {

// The segment's layout: a tag, the object's name in a field of 8 bytes, the
// object's length (little-endian), then the object; zeros up to the end.
constexpr char SegmentTag[4] = {'M', 'V', 'S', 'G'};
constexpr std::size_t NameOffset = 4;
constexpr std::size_t NameField = 8;
constexpr std::size_t LengthOffset = NameOffset + NameField;
constexpr std::size_t ObjectOffset = LengthOffset + 4;

// How often a second instance looks whether its argument was taken.
constexpr std::chrono::milliseconds TakenPoll{20};
constexpr std::chrono::milliseconds NoticeRetry{50};

}  // namespace

std::string LaunchArgumentSegment::path() {
    std::string folder = platform::KnownFolders::runtime(true);
    if (folder.empty())
        return std::string();
    return folder + "/" + SegmentName;
}

void LaunchArgumentSegment::remove() {
    std::string file = path();
    if (file.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

bool LaunchArgumentSegment::write(const std::string& argument) {
    std::string file = path();
    if (file.empty() || ObjectOffset + argument.size() + 1 > SegmentSize) {
        remove();
        return false;
    }
    std::string bytes(SegmentSize, '\0');
    std::memcpy(&bytes[0], SegmentTag, sizeof SegmentTag);
    std::memcpy(&bytes[NameOffset], ObjectName, std::strlen(ObjectName));
    const uint32_t length = static_cast<uint32_t>(argument.size() + 1);
    for (std::size_t i = 0; i < 4; ++i)
        bytes[LengthOffset + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    std::memcpy(&bytes[ObjectOffset], argument.data(), argument.size());
    if (!platform::AtomicFile::write(file, bytes, 0600)) {
        remove();
        return false;
    }
    return true;
}

std::optional<std::string> LaunchArgumentSegment::read(const std::string& bytes) {
    if (bytes.size() != SegmentSize || std::memcmp(bytes.data(), SegmentTag, sizeof SegmentTag) != 0)
        return std::nullopt;
    const std::string name(bytes.data() + NameOffset, strnlen(bytes.data() + NameOffset, NameField));
    if (name != ObjectName)
        return std::nullopt;
    uint32_t length = 0;
    for (std::size_t i = 0; i < 4; ++i)
        length |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[LengthOffset + i])) << (8 * i);
    if (length == 0 || length > SegmentSize - ObjectOffset)
        return std::nullopt;
    const char* object = bytes.data() + ObjectOffset;
    return std::string(object, strnlen(object, length));
}

std::string LaunchArgumentSegment::take() {
    static const char* const tag = "LaunchArgumentSegment::take";
    const std::string file = path();
    if (file.empty())
        return std::string();
    // Moved aside first: what is read is exactly what is removed, even when
    // the next hand-off renames its segment into place meanwhile.
    const std::string claimed = file + ".taken";
    std::error_code error;
    std::filesystem::rename(file, claimed, error);
    std::error_code ignored;
    if (error && error != std::errc::no_such_file_or_directory &&
        std::filesystem::is_directory(std::filesystem::symlink_status(claimed, ignored))) {
        // A folder at the claimed name (made by hand, say) would refuse every
        // later hand-off; the name is this program's own, so it goes.
        logWarningFormat("%s: removed the folder in the way of the segment", tag);
        std::filesystem::remove_all(claimed, ignored);
        std::filesystem::rename(file, claimed, error);
    }
    if (error)
        return std::string();
    std::string bytes;
    std::error_code sizeError;
    const std::uintmax_t size = std::filesystem::file_size(claimed, sizeError);
    // Only a plain file of the segment's size is opened: another may be a
    // pipe, a link or a segment cut short.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(claimed, error)) && !sizeError &&
        size == SegmentSize) {
        std::ifstream in(claimed, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove(claimed, error);
    const std::optional<std::string> argument = read(bytes);
    if (!argument) {
        logWarningFormat("%s: the segment is not a whole one (%ju bytes); its argument is lost", tag,
                         static_cast<std::uintmax_t>(sizeError ? 0 : size));
        return std::string();
    }
    return *argument;
}

bool LaunchArgumentSegment::handOff(const std::string& argument, const std::function<bool()>& sendNotice,
                                    std::chrono::milliseconds patience) {
    static const char* const tag = "LaunchArgumentSegment::handOff";
    platform::NamedMutex turn(SegmentName);
    if (!turn.lock(patience))
        logWarningFormat("%s: another instance is still handing off; this one goes ahead", tag);
    // A failed write still sends the notice: the running instance then acts
    // on the mode with an empty argument.
    write(argument);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!sendNotice()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            remove();
            return false;
        }
        std::this_thread::sleep_for(NoticeRetry);
    }
    const std::string file = path();
    std::error_code error;
    while (!file.empty() && std::filesystem::exists(file, error)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            logWarningFormat("%s: the running instance has not taken the argument yet", tag);
            break;
        }
        std::this_thread::sleep_for(TakenPoll);
    }
    return true;
}
