#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ziptest {

// `unzip -tq` accepts the archive.
bool unzipAccepts(const std::string& archive);

// One entry as Python's zipfile reads it (names decoded from CP437).
struct Entry {
    std::string name;
    int method = -1;
    int flags = -1;
    uint64_t size = 0;
    uint32_t crc = 0;
    uint32_t externalAttributes = 0;
    std::string centralExtra;
    std::string content;
};

// The entries in directory order; none when zipfile refuses the archive or a
// CRC does not match.
std::optional<std::vector<Entry>> readZip(const std::string& archive);

// The local header of the entry at the offset, read byte by byte.
struct LocalHeader {
    uint32_t signature = 0;
    uint16_t version = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t dosTime = 0;
    uint16_t dosDate = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    std::string name;
    std::string extra;
};
std::vector<LocalHeader> localHeaders(const std::string& archiveBytes);

uint16_t read16(const std::string& bytes, std::size_t at);
uint32_t read32(const std::string& bytes, std::size_t at);

}  // namespace ziptest
