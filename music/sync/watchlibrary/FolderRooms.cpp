/*
 * Keeps one room, a byte count and a key, for each playlist folder path, in memory and in a text
 * file of one line a folder. The public calls take the mutex and then run load, which reads the
 * file once, before the first of them looks at the map. A replace that changes the map writes the
 * whole file again from it. Paths and keys pass through the hex helpers both ways, so the line
 * reader can split on blanks and refuse what the line writer would not have made.
 */
#include "music/sync/watchlibrary/FolderRooms.h"

#include "music/sync/watchlibrary/UploadRecord.h"
#include "platform/AtomicFile.h"
#include "platform/FileDescriptor.h"
#include "platform/KnownFolders.h"
#include "toolkit/LogRoute.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Music {

namespace {

const char* const kRoomsTag = "FolderRooms";
// Far more than the lines of every folder a watch holds.
constexpr size_t kLargestRoomsFile = 16u * 1024 * 1024;

// Texts of the watch go into the file as hex digits: a path need not be
// UTF-8, and none of its bytes can break a line.
std::string roomHexOf(const std::string& text) {
    // Two digits a byte, high half first: "/a" becomes "2f61". The loop takes unsigned chars
    // because a byte above 127 in a signed char would give a negative index here.
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : text) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

int roomDigitOf(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Capital digits are refused too, as roomHexOf writes small ones only.
    return -1;
}

bool roomTextOf(const std::string& hex, std::string& text) {
    // Each byte took two digits, so an odd count means a damaged field. An empty field gives an
    // empty text and true; the caller must refuse it where a text is required.
    if (hex.size() % 2 != 0)
        return false;
    text.clear();
    for (size_t at = 0; at < hex.size(); at += 2) {
        const int high = roomDigitOf(hex[at]);
        const int low = roomDigitOf(hex[at + 1]);
        if (high < 0 || low < 0)
            return false;
        text += static_cast<char>(high * 16 + low);
    }
    return true;
}

// One line a folder: its bytes, its path and the key read there, the last
// "-" when none.
std::string roomLineOf(const std::string& folder, const FolderRooms::Room& room) {
    // A folder "/a" of 1500 bytes without a key gives "1500 2f61 -". An empty key needs the "-",
    // or the line would have two fields and readRoomLine would refuse it.
    return std::to_string(room.bytes) + " " + roomHexOf(folder) + " " + (room.key.empty() ? "-" : roomHexOf(room.key)) + "\n";
}

bool readRoomLine(const std::string& line, std::string& folder, FolderRooms::Room& room) {
    std::istringstream fields(line);
    std::string bytes, path, key, more;
    if (!(fields >> bytes >> path >> key) || (fields >> more))
        return false;
    // Nineteen digits at most stay below the 64-bit limit of about 1.8e19, so std::stoull cannot
    // throw on a damaged line; the digit check also keeps out a sign.
    if (bytes.empty() || bytes.find_first_not_of("0123456789") != std::string::npos || bytes.size() > 19)
        return false;
    room.bytes = std::stoull(bytes);
    room.key.clear();
    return roomTextOf(path, folder) && !folder.empty() && (key == "-" || roomTextOf(key, room.key));
}

// The file's bytes; empty when there is none, or it is no regular file (a
// FIFO there would hold the sync's thread for ever) or larger than any.
std::string readRoomsFile(const std::string& path) {
    const platform::FileDescriptor in(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.get() < 0) {
        if (errno != ENOENT)
            logErrorFormat("[%s] load: cannot open %s: %s", kRoomsTag, path.c_str(), std::strerror(errno));
        return std::string();
    }
    struct stat facts {};
    // Asked of the open descriptor, not of the path, so the answer is about the very file read
    // below.
    if (::fstat(in.get(), &facts) != 0 || !S_ISREG(facts.st_mode) || size_t(facts.st_size) > kLargestRoomsFile) {
        logErrorFormat("[%s] load: %s is no file of rooms; it is not used", kRoomsTag, path.c_str());
        return std::string();
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        // The size is checked again because the file may grow after fstat. An end, an error or too
        // many bytes stops the loop, and what was read until then is returned.
        if (got <= 0 || text.size() + size_t(got) > kLargestRoomsFile)
            break;
        text.append(buffer, size_t(got));
    }
    return text;
}

}  // namespace

std::shared_ptr<FolderRooms> FolderRooms::forWatch(const std::string& wireId) {
    return std::make_shared<FolderRooms>(UploadRecord::pathFor(wireId, ".rooms"));
}

FolderRooms::FolderRooms(std::string filePath) : filePath_(std::move(filePath)) {}

void FolderRooms::load() {
    if (loaded_ || filePath_.empty())
        return;
    // Set before the read, so a file that cannot be read is tried and logged once, not at each
    // call. The caller holds mutex_, which cannot be locked twice, so load does not lock it.
    loaded_ = true;
    platform::AtomicFile::removeLeftovers(filePath_);
    std::istringstream lines(readRoomsFile(filePath_));
    std::string line;
    size_t unread = 0;
    while (std::getline(lines, line)) {
        std::string folder;
        Room room;
        if (readRoomLine(line, folder, room))
            rooms_[folder] = room;
        else
            ++unread;
    }
    if (unread != 0)
        logWarningFormat("[%s] load: %s: %zu lines not read", kRoomsTag, filePath_.c_str(), unread);
}

std::optional<FolderRooms::Room> FolderRooms::roomOf(const std::string& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    load();
    const auto found = rooms_.find(folder);
    if (found == rooms_.end())
        return std::nullopt;
    return found->second;
}

FolderRooms::Rooms FolderRooms::rooms() {
    std::lock_guard<std::mutex> lock(mutex_);
    load();
    return rooms_;
}

void FolderRooms::replace(Rooms rooms) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Without this the comparison below would be against an empty map, and a later load would put
    // the file's old rooms over the new ones.
    load();
    if (rooms == rooms_)
        return;
    rooms_ = std::move(rooms);
    if (filePath_.empty())
        return;
    std::string text;
    for (const auto& entry : rooms_)
        text += roomLineOf(entry.first, entry.second);
    const std::string folder = std::filesystem::path(filePath_).parent_path().string();
    if (!platform::KnownFolders::createFolder(folder) || !platform::AtomicFile::write(filePath_, text, 0644))
        logErrorFormat("[%s] replace: cannot write %s: %s", kRoomsTag, filePath_.c_str(), std::strerror(errno));
}

}  // namespace Music
