#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A small writer of standard ZIP archives (PKWARE APPNOTE, no ZIP64): one
// archive per object, entries deflated (raw RFC 1951 at level 8) or stored,
// each local header written again once its data is known, and the central
// directory written by closeArchive. Crash reports and the diagnostic export
// travel in these archives.
//
// Entry names are kept in the ZIP's own code page (CP437); characters it
// lacks become "?". Every result other than ZipOk is a failure; nothing is
// logged here.
class ZipWriter {
public:
    enum ResultCode : uint32_t {
        ZipOk = 0,
        // A source file cannot be opened, or the archive file cannot be created.
        ZipCannotOpen = 0x200,
        ZipWriteFailed = 0x400,
        // An empty or overlong entry name, an unsupported kind, or a source
        // or archive beyond the format's 4 GiB.
        ZipInvalidArgument = 0x10000,
        // An earlier write failure left the archive unusable.
        ZipPreviousError = 0x40000,
        ZipAlreadyClosed = 0x50000,
        ZipDeflateFailed = 0x5000000,
    };

    enum EntryKind : int {
        KindFile = 2,
        KindFolder = 4,
    };

    // Creates (or replaces) the archive file; none when it cannot be created.
    static std::unique_ptr<ZipWriter> createArchive(const std::wstring& path);

    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;
    // Releases the file; an archive not closed before stays without its
    // central directory.
    ~ZipWriter();

    // Adds the file at sourcePath under entryName (kind 2), or a folder entry
    // without data (kind 4; sourcePath unused). Backslashes in the name become
    // "/"; a folder entry's name ends with "/".
    uint32_t addFile(const std::wstring& entryName, const std::wstring& sourcePath, int kind);

    // Adds the folder entry folderName (when given), then every entry of
    // root/folderName matching the pattern (case-insensitive), folders
    // recursively with pattern "*", each under folderName/name. Symbolic
    // links and special files are skipped. False when nothing matches, the
    // folder is missing, or an addition fails (which ends the walk).
    bool addFolder(const std::wstring& root, const std::optional<std::wstring>& folderName,
                   const std::wstring& pattern);

    // Writes the central directory and the end record (once), and releases
    // the file.
    uint32_t closeArchive();

private:
    struct Entry {
        std::string name;
        uint16_t flags = 0;
        uint16_t method = 0;
        uint16_t dosTime = 0;
        uint16_t dosDate = 0;
        uint32_t crc = 0;
        uint32_t compressedSize = 0;
        uint32_t uncompressedSize = 0;
        uint32_t externalAttributes = 0;
        uint32_t headerOffset = 0;
        uint32_t modificationTime = 0;
        uint32_t accessTime = 0;
        uint32_t creationTime = 0;
    };

    explicit ZipWriter(int fd);

    uint32_t addFolderEntry(Entry entry);
    uint32_t addFileEntry(Entry entry, const std::string& sourcePath);
    // Streams the source into the archive, stored or deflated, filling in
    // the CRC and both sizes.
    uint32_t copyData(int source, Entry& entry);
    uint32_t deflateData(int source, Entry& entry);
    uint32_t writeLocalHeader(const Entry& entry);
    uint32_t writeBytes(const void* bytes, std::size_t length);
    // Remembers a write or seek failure: the archive takes no further entry.
    uint32_t fail(uint32_t code);
    bool walk(const std::string& root, const std::optional<std::string>& folderName, const std::string& pattern);

    int fd_ = -1;
    uint64_t position_ = 0;
    uint32_t error_ = ZipOk;
    bool closed_ = false;
    std::vector<Entry> entries_;
    std::vector<unsigned char> buffer_;
};
