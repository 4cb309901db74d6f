/*
 * Writes a ZIP archive front to back through one descriptor. Each file entry gets a provisional
 * local header, then its data, then the final header over the first one; closeArchive ends the
 * file with a directory built from the entries kept in memory. position_ counts the bytes appended
 * and supplies the offsets, while error_ holds a failure that makes the archive unusable and
 * blocks later additions. Folder walks feed the same addFile path as single files. The calls share
 * buffer_, position_ and the descriptor without a lock, so they must not overlap.
 */
#include "diagnostics/ZipWriter.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "diagnostics/ListingOrder.h"
#include "platform/WriteAll.h"
#include "toolkit/TextConversion.h"

namespace {

constexpr std::size_t kTransferSize = 16 * 1024;
constexpr std::size_t kMaxEntryNameBytes = 518;
// Offsets and sizes are 32-bit fields in the format, so this is the largest value they can hold.
constexpr uint64_t kMaxZipOffset = 0xFFFFFFFFull;
constexpr uint16_t kVersion = 20;
// Set only in the provisional header, while the CRC and sizes are not final. The rewritten header
// clears it, and no descriptor is written after the data.
constexpr uint16_t kFlagDataDescriptor = 8;
constexpr uint16_t kFlagMaximumCompression = 2;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
constexpr int kDeflateLevel = 8;
constexpr uint32_t kFolderAttributes = 0x41C00010;
constexpr uint16_t kExtendedTimestampTag = 0x5455;

// The upper half of the ZIP's code page, CP437, as Unicode.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Gives exactly one byte for each wide character, so the later length limit in bytes is also a
// limit in characters.
std::string toCp437(const std::wstring& name) {
    std::string bytes;
    bytes.reserve(name.size());
    for (wchar_t c : name) {
        if (c >= 0 && c < 0x80) {
            bytes += static_cast<char>(c);
            continue;
        }
        const char16_t* end = kCp437High + 128;
        const char16_t* found = std::find(kCp437High, end, static_cast<char16_t>(c));
        // The search compares only the low 16 bits, so the range check is needed: U+100E9 would
        // otherwise be found as U+00E9. A real U+00E9 sits at index 2 of the table and becomes
        // 0x82.
        bytes += found != end && static_cast<uint32_t>(c) <= 0xFFFF ? static_cast<char>(0x80 + (found - kCp437High))
                                                                     : '?';
    }
    return bytes;
}

// Picks out files that are already compressed, for which deflating again gains little. Only the
// part from the last dot counts, in any case: "a.tar.GZ" gives ".gz" and is stored, while a name
// without a dot is deflated.
bool storedByExtension(const std::string& name) {
    static const char* const kStored[] = {".z", ".zip", ".zoo", ".arc", ".lzh", ".arj", ".gz", ".tgz"};
    std::string::size_type dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string extension = name.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(std::begin(kStored), std::end(kStored),
                       [&](const char* stored) { return extension == stored; });
}

// A time as the extended timestamp carries it: seconds since 1970 of the local
// time, the year kept within 1970 to 2037 (the time of day stays).
uint32_t zipUnixTime(time_t time) {
    struct tm local {};
    if (!::localtime_r(&time, &local))
        return 0;
    // Month and day are set together with the year, so the date stays valid in the new year; 29
    // February 2040 becomes 31 December 2037.
    if (local.tm_year < 70) {
        local.tm_year = 70;
        local.tm_mon = 0;
        local.tm_mday = 1;
    } else if (local.tm_year > 137) {
        local.tm_year = 137;
        local.tm_mon = 11;
        local.tm_mday = 31;
    }
    // Lets mktime work out daylight saving for the date, which the clamping may have moved into
    // another season.
    local.tm_isdst = -1;
    const time_t back = ::mktime(&local);
    // East of UTC, local midnight of 1 January 1970 lies before the epoch and gives a negative
    // value; it becomes 0, as does a failed mktime.
    return back < 0 ? 0 : static_cast<uint32_t>(back);
}

// The MS-DOS date and time (two-second steps) of the local time; the format
// reaches from 1980 to 2107.
void dosDateTime(time_t time, uint16_t& date, uint16_t& clock) {
    struct tm local {};
    if (!::localtime_r(&time, &local) || local.tm_year < 80) {
        // Times before 1980 or that cannot be converted become 1 January 1980, 00:00. Month and
        // day count from 1, so an all-zero date would not be valid.
        date = (1 << 5) | 1;
        clock = 0;
        return;
    }
    if (local.tm_year > 207) {
        date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
        clock = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
        return;
    }
    // Year, month and day take 7, 4 and 5 bits; hour, minute and half seconds take 5, 6 and 5. For
    // example, 2024-03-05 14:30:10 gives (44 << 9) | (3 << 5) | 5 = 0x5865 and (14 << 11) | (30 <<
    // 5) | 5 = 0x73C5.
    date = static_cast<uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    clock = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

// ZIP fields are little-endian. Writing byte by byte keeps that independent of the host's byte
// order and of struct padding.
void put16(std::string& out, uint16_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

void put32(std::string& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

// The length depends on the name alone: 30 fixed bytes, the name and 17 bytes of extra field, so
// 52 for "a.txt". addFileEntry relies on this when it writes the final header over the provisional
// one; a field of varying length here would overwrite entry data.
std::string localHeader(const std::string& name, uint16_t flags, uint16_t method, uint16_t dosTime, uint16_t dosDate,
                        uint32_t crc, uint32_t compressedSize, uint32_t uncompressedSize, uint32_t modified,
                        uint32_t accessed, uint32_t created) {
    std::string out;
    put32(out, 0x04034B50);
    put16(out, kVersion);
    put16(out, flags);
    put16(out, method);
    put16(out, dosTime);
    put16(out, dosDate);
    put32(out, crc);
    put32(out, compressedSize);
    put32(out, uncompressedSize);
    put16(out, static_cast<uint16_t>(name.size()));
    // The extra field is 2 bytes of tag, 2 of length and 13 of content: one flag byte and three
    // 4-byte times. The flag value 7 says that all three times are present.
    put16(out, 17);
    out += name;
    put16(out, kExtendedTimestampTag);
    put16(out, 13);
    out += '\x07';
    put32(out, modified);
    put32(out, accessed);
    put32(out, created);
    return out;
}

}  // namespace

// tzset comes first because localtime_r, used for the entry times, is not required to read the
// time zone itself. An existing file is emptied, so position_ rightly starts at 0.
std::unique_ptr<ZipWriter> ZipWriter::createArchive(const std::wstring& path) {
    ::tzset();
    const std::string file = MovaroWinToolkit::Utf16ToUtf8(path);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<ZipWriter>(new ZipWriter(fd));
}

ZipWriter::ZipWriter(int fd) : fd_(fd), buffer_(kTransferSize) {}

ZipWriter::~ZipWriter() {
    if (fd_ >= 0)
        ::close(fd_);
}

uint32_t ZipWriter::fail(uint32_t code) {
    // The code stays set for the life of the object: addFile then answers ZipPreviousError and
    // closeArchive writes no directory. Refusals made before anything is written, such as a source
    // that cannot be opened, return their code directly and leave the archive usable.
    error_ = code;
    return code;
}

uint32_t ZipWriter::writeBytes(const void* bytes, std::size_t length) {
    // After a failure the archive takes nothing more, so where it stopped
    // counts for nothing.
    if (!platform::writeAll(fd_, static_cast<const char*>(bytes), length))
        return fail(ZipWriteFailed);
    // Must advance with each append, since header offsets and the directory offset are taken from
    // it and not from the descriptor.
    position_ += length;
    return ZipOk;
}

uint32_t ZipWriter::addFile(const std::wstring& entryName, const std::wstring& sourcePath, int kind) {
    if (error_ != ZipOk)
        return ZipPreviousError;
    if (closed_)
        return ZipAlreadyClosed;
    if (kind != KindFile && kind != KindFolder)
        return ZipInvalidArgument;
    Entry entry;
    entry.name = toCp437(entryName);
    if (entry.name.empty() || entry.name.size() > kMaxEntryNameBytes)
        return ZipInvalidArgument;
    // Done after the conversion, where each character is one byte, so a byte equal to the
    // backslash can only be a backslash.
    std::replace(entry.name.begin(), entry.name.end(), '\\', '/');
    if (kind == KindFolder) {
        if (entry.name.back() != '/')
            entry.name += '/';
        // Checked again because the added slash can take a name of 518 bytes to 519.
        if (entry.name.size() > kMaxEntryNameBytes)
            return ZipInvalidArgument;
        return addFolderEntry(std::move(entry));
    }
    return addFileEntry(std::move(entry), MovaroWinToolkit::Utf16ToUtf8(sourcePath));
}

// A folder has no data, so its CRC and sizes stay 0 and the first header is already final. The
// time of adding is used for all its times; the folder on disk is not consulted.
uint32_t ZipWriter::addFolderEntry(Entry entry) {
    if (position_ >= kMaxZipOffset)
        return ZipInvalidArgument;
    const time_t now = ::time(nullptr);
    dosDateTime(now, entry.dosDate, entry.dosTime);
    entry.modificationTime = entry.accessTime = entry.creationTime = zipUnixTime(now);
    entry.method = kMethodStored;
    entry.externalAttributes = kFolderAttributes;
    entry.headerOffset = static_cast<uint32_t>(position_);
    if (const uint32_t result = writeLocalHeader(entry))
        return result;
    entries_.push_back(std::move(entry));
    return ZipOk;
}

uint32_t ZipWriter::addFileEntry(Entry entry, const std::string& sourcePath) {
    // Read sharing as the writer of a log file leaves it; a special file is
    // no entry's source (a pipe would never end).
    const int source = ::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (source < 0)
        return ZipCannotOpen;
    struct statx facts {};
    // Asks about the open descriptor, not the path, so the file checked is the one that is read.
    // statx is used because plain stat has no creation time.
    if (::statx(source, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &facts) != 0 ||
        !S_ISREG(facts.stx_mode)) {
        ::close(source);
        return ZipCannotOpen;
    }
    if (facts.stx_size >= kMaxZipOffset || position_ >= kMaxZipOffset) {
        ::close(source);
        return ZipInvalidArgument;
    }
    const time_t modified = static_cast<time_t>(facts.stx_mtime.tv_sec);
    // Not every file system records a creation time; the mask tells whether this one did, and the
    // modification time stands in if not.
    const time_t created =
        (facts.stx_mask & STATX_BTIME) ? static_cast<time_t>(facts.stx_btime.tv_sec) : modified;
    dosDateTime(modified, entry.dosDate, entry.dosTime);
    entry.modificationTime = zipUnixTime(modified);
    entry.accessTime = zipUnixTime(static_cast<time_t>(facts.stx_atime.tv_sec));
    entry.creationTime = zipUnixTime(created);
    const bool readOnly = (facts.stx_mode & S_IWUSR) == 0;
    // The low byte carries the MS-DOS read-only bit, the upper half a Unix mode: a regular file,
    // readable by its owner and perhaps writable. A writable file gives 0x81800000, a read-only
    // one 0x81000001.
    entry.externalAttributes = (readOnly ? 0x01u : 0u) | ((0x8000u | 0x0100u | (readOnly ? 0u : 0x0080u)) << 16);
    entry.method = storedByExtension(entry.name) ? kMethodStored : kMethodDeflated;
    // Provisional, like the compressed size below: a log may grow while it is read, so copyData
    // and deflateData replace both with what they counted.
    entry.uncompressedSize = static_cast<uint32_t>(facts.stx_size);
    entry.compressedSize = entry.method == kMethodStored ? entry.uncompressedSize : 0;
    entry.flags = kFlagDataDescriptor;
    entry.headerOffset = static_cast<uint32_t>(position_);

    uint32_t result = writeLocalHeader(entry);
    if (result == ZipOk)
        result = entry.method == kMethodStored ? copyData(source, entry) : deflateData(source, entry);
    ::close(source);
    if (result != ZipOk)
        return result;

    // The flags must change before the header is built again, and the same values go into the
    // central directory later.
    entry.flags = entry.method == kMethodDeflated ? kFlagMaximumCompression : 0;
    const std::string header = localHeader(entry.name, entry.flags, entry.method, entry.dosTime, entry.dosDate,
                                           entry.crc, entry.compressedSize, entry.uncompressedSize,
                                           entry.modificationTime, entry.accessTime, entry.creationTime);
    std::size_t done = 0;
    while (done < header.size()) {
        const ssize_t written =
            ::pwrite(fd_, header.data() + done, header.size() - done, static_cast<off_t>(entry.headerOffset + done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return fail(ZipWriteFailed);
        done += static_cast<std::size_t>(written);
    }
    // The source may have grown past the earlier size check. Its bytes are already in the archive
    // by now, so the whole archive is marked as failed.
    if (position_ > kMaxZipOffset)
        return fail(ZipInvalidArgument);
    // Reached only when header and data are complete, so the directory does not list a
    // half-written entry.
    entries_.push_back(std::move(entry));
    return ZipOk;
}

uint32_t ZipWriter::writeLocalHeader(const Entry& entry) {
    const std::string header = localHeader(entry.name, entry.flags, entry.method, entry.dosTime, entry.dosDate,
                                           entry.crc, entry.compressedSize, entry.uncompressedSize,
                                           entry.modificationTime, entry.accessTime, entry.creationTime);
    return writeBytes(header.data(), header.size());
}

uint32_t ZipWriter::copyData(int source, Entry& entry) {
    uLong crc = ::crc32(0L, Z_NULL, 0);
    uint64_t total = 0;
    for (;;) {
        const ssize_t got = ::read(source, buffer_.data(), buffer_.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        crc = ::crc32(crc, buffer_.data(), static_cast<uInt>(got));
        total += static_cast<uint64_t>(got);
        if (const uint32_t result = writeBytes(buffer_.data(), static_cast<std::size_t>(got)))
            return result;
    }
    entry.crc = static_cast<uint32_t>(crc);
    // The count cannot be cut short unnoticed: stored bytes advance position_ too, and
    // addFileEntry fails once that exceeds 32 bits.
    entry.uncompressedSize = entry.compressedSize = static_cast<uint32_t>(total);
    return ZipOk;
}

uint32_t ZipWriter::deflateData(int source, Entry& entry) {
    z_stream stream {};
    // The negative window size makes zlib emit a raw deflate stream without its own header and
    // checksum, as a ZIP entry requires.
    if (::deflateInit2(&stream, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return ZipDeflateFailed;
    unsigned char out[kTransferSize];
    uLong crc = ::crc32(0L, Z_NULL, 0);
    uint64_t total = 0;
    uint64_t compressed = 0;
    uint32_t result = ZipOk;
    // Z_FINISH is set inside the body, so the pass that sets it still runs to its end and flushes
    // what deflate holds back. An empty file goes straight to that pass and yields a short but
    // valid stream, with a compressed size above 0.
    for (int flush = Z_NO_FLUSH; flush != Z_FINISH && result == ZipOk;) {
        ssize_t got = ::read(source, buffer_.data(), buffer_.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            got = 0;
            flush = Z_FINISH;
        }
        crc = ::crc32(crc, buffer_.data(), static_cast<uInt>(got));
        total += static_cast<uint64_t>(got);
        stream.next_in = buffer_.data();
        stream.avail_in = static_cast<uInt>(got);
        // A completely filled output buffer means deflate may have more to give for the same
        // input, so it is called again until some space is left over. Moving on earlier would
        // replace input not yet consumed.
        do {
            stream.next_out = out;
            stream.avail_out = sizeof(out);
            if (::deflate(&stream, flush) == Z_STREAM_ERROR) {
                result = ZipDeflateFailed;
                break;
            }
            const std::size_t produced = sizeof(out) - stream.avail_out;
            compressed += produced;
            // writeBytes has already recorded its failure in error_; leaving by break, not return,
            // makes sure deflateEnd still frees the stream.
            if (produced > 0 && (result = writeBytes(out, produced)) != ZipOk)
                break;
        } while (stream.avail_out == 0);
    }
    ::deflateEnd(&stream);
    if (result != ZipOk)
        return result;
    if (compressed >= kMaxZipOffset)
        return fail(ZipInvalidArgument);
    entry.crc = static_cast<uint32_t>(crc);
    entry.uncompressedSize = static_cast<uint32_t>(total);
    entry.compressedSize = static_cast<uint32_t>(compressed);
    return ZipOk;
}

bool ZipWriter::addFolder(const std::wstring& root, const std::optional<std::wstring>& folderName,
                          const std::wstring& pattern) {
    std::optional<std::string> folder;
    if (folderName)
        folder = MovaroWinToolkit::Utf16ToUtf8(*folderName);
    return walk(MovaroWinToolkit::Utf16ToUtf8(root), folder, MovaroWinToolkit::Utf16ToUtf8(pattern));
}

// root stays the same through the recursion while folderName grows, as it is both the path below
// root and the entry prefix. With root "/r" and "logs", a subfolder is walked as "logs/sub" and
// its file becomes the entry "logs/sub/a.txt".
bool ZipWriter::walk(const std::string& root, const std::optional<std::string>& folderName,
                     const std::string& pattern) {
    // Written before the folder is read, so a folder comes ahead of its contents and an empty one
    // is still recorded.
    if (folderName &&
        addFile(MovaroWinToolkit::Utf8ToUtf16(*folderName), std::wstring(), KindFolder) != ZipOk)
        return false;
    const std::string folder = folderName ? root + "/" + *folderName : root;
    std::vector<std::string> names;
    if (!listFolderEntries(folder, names))
        return false;
    // The pattern filters folders as well as files at this level, so "*.log" passes over a folder
    // named "old" with all it holds. Without FNM_PERIOD, "*" also matches names with a leading
    // dot, and it matches "." itself, so an empty folder is a success for "*" but not for "*.log".
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const std::string& name) {
                                   return ::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0;
                               }),
                names.end());
    // A search finds "." and ".." too, so a pattern that matches them finds
    // something even in an empty folder.
    if (names.empty() && ::fnmatch(pattern.c_str(), ".", FNM_CASEFOLD) != 0)
        return false;

    for (const std::string& name : names) {
        const std::string entryName = folderName ? *folderName + "/" + name : name;
        struct stat facts {};
        // lstat does not follow symbolic links, so a link is neither folder nor file below, and a
        // link to a parent folder cannot make the walk endless.
        if (::lstat((folder + "/" + name).c_str(), &facts) != 0)
            return false;
        if (S_ISDIR(facts.st_mode)) {
            if (!walk(root, entryName, "*"))
                return false;
        } else if (S_ISREG(facts.st_mode)) {
            if (addFile(MovaroWinToolkit::Utf8ToUtf16(entryName), MovaroWinToolkit::Utf8ToUtf16(folder + "/" + name),
                        KindFile) != ZipOk)
                return false;
        }
    }
    return true;
}

uint32_t ZipWriter::closeArchive() {
    if (closed_)
        return ZipAlreadyClosed;
    // Set before any writing, so a second call is refused even when this one fails. After an
    // earlier error the directory is left out and that error returned, but the file is still
    // released.
    closed_ = true;
    uint32_t result = error_;
    if (result == ZipOk) {
        std::string directory;
        for (const Entry& entry : entries_) {
            put32(directory, 0x02014B50);
            put16(directory, kVersion);
            put16(directory, kVersion);
            put16(directory, entry.flags);
            put16(directory, entry.method);
            put16(directory, entry.dosTime);
            put16(directory, entry.dosDate);
            put32(directory, entry.crc);
            put32(directory, entry.compressedSize);
            put32(directory, entry.uncompressedSize);
            put16(directory, static_cast<uint16_t>(entry.name.size()));
            // The extra field is shorter here than in the local header: 4 bytes of tag and length,
            // then the flag byte and the modification time alone. For "a.txt" the record takes 46
            // + 5 + 9 = 60 bytes.
            put16(directory, 9);
            put16(directory, 0);
            put16(directory, 0);
            put16(directory, 0);
            put32(directory, entry.externalAttributes);
            // Readers find an entry through this offset, which is where its local header starts.
            put32(directory, entry.headerOffset);
            directory += entry.name;
            put16(directory, kExtendedTimestampTag);
            put16(directory, 5);
            directory += '\x07';
            put32(directory, entry.modificationTime);
        }
        // Taken before the directory is written, because writeBytes moves position_ and the end
        // record must point to the directory's start.
        const uint64_t directoryOffset = position_;
        std::string end;
        put32(end, 0x06054B50);
        put16(end, 0);
        put16(end, 0);
        put16(end, static_cast<uint16_t>(entries_.size()));
        put16(end, static_cast<uint16_t>(entries_.size()));
        put32(end, static_cast<uint32_t>(directory.size()));
        put32(end, static_cast<uint32_t>(directoryOffset));
        put16(end, 0);
        // The sum is formed in 64 bits, so a directory that would end beyond the 32-bit range is
        // refused before any of it is written.
        result = directoryOffset + directory.size() > kMaxZipOffset ? ZipInvalidArgument
                                                                     : writeBytes(directory.data(), directory.size());
        if (result == ZipOk)
            result = writeBytes(end.data(), end.size());
    }
    // close can report a write error that was delayed until now; it counts only if nothing failed
    // before, so the first cause is kept.
    if (::close(fd_) != 0 && result == ZipOk)
        result = ZipWriteFailed;
    // Keeps the destructor from closing the same number again, which may by then belong to another
    // open file.
    fd_ = -1;
    return result;
}
