/*
 * Examines zip archives with tools other than the archiver that wrote them. readZip() has a Python
 * script check the archive and print its entries as JSON, then converts them to Entry values,
 * while unzipAccepts() asks the unzip program for a verdict. localHeaders() works on the raw bytes
 * through read16() and read32(), and so shows the header stored in front of each entry's data.
 */
#include "tests/diagnostics/ZipInspection.h"

#include "tests/support/TestSupport.h"

#include <json/json.h>

#include <filesystem>
#include <memory>
#include <sstream>

namespace ziptest {
namespace {

// testzip() reads every entry and compares its checksum; a mismatch exits with 3, which readZip()
// reports as no result. Extra fields and contents travel as hex because JSON text cannot carry
// arbitrary bytes.
const char* const kReader = R"(
import binascii, json, sys, zipfile
archive = zipfile.ZipFile(sys.argv[1])
if archive.testzip() is not None:
    sys.exit(3)
entries = []
for info in archive.infolist():
    entries.append({"name": info.filename, "method": info.compress_type, "flags": info.flag_bits,
                    "size": info.file_size, "crc": info.CRC, "external": info.external_attr,
                    "extra": binascii.hexlify(info.extra).decode(),
                    "content": binascii.hexlify(archive.read(info)).decode()})
print(json.dumps(entries))
)";

// The interpreter that the project's setup installs, when it is there: a
// version manager's python3 first on PATH may take seconds just to start.
std::string python() {
    const char* const installed = "/usr/bin/python3";
    return std::filesystem::exists(installed) ? installed : "python3";
}

// Takes two digits per byte, so "504b" becomes "PK"; an odd last digit is dropped.
std::string unhex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

}  // namespace

// -t tests the entries without extracting them. Only exit code 0 passes, so a mere warning from
// unzip counts as a rejection.
bool unzipAccepts(const std::string& archive) {
    return testsupport::runProgram({"unzip", "-tq", archive}) == 0;
}

std::optional<std::vector<Entry>> readZip(const std::string& archive) {
    std::string output;
    if (testsupport::runProgram({python(), "-c", kReader, archive}, &output) != 0)
        return std::nullopt;
    Json::Value parsed;
    std::istringstream stream(output);
    // An archive without entries prints an empty array and gives an empty vector, which stays
    // distinct from nullopt for an unreadable one.
    if (!Json::parseFromStream(Json::CharReaderBuilder(), stream, &parsed, nullptr) || !parsed.isArray())
        return std::nullopt;
    std::vector<Entry> entries;
    for (const Json::Value& item : parsed) {
        Entry entry;
        entry.name = item["name"].asString();
        entry.method = item["method"].asInt();
        entry.flags = item["flags"].asInt();
        entry.size = item["size"].asUInt64();
        entry.crc = item["crc"].asUInt();
        entry.externalAttributes = item["external"].asUInt();
        entry.centralExtra = unhex(item["extra"].asString());
        entry.content = unhex(item["content"].asString());
        entries.push_back(entry);
    }
    return entries;
}

// Zip numbers are little-endian: bytes 34 12 give 0x1234. The unsigned casts keep a byte such as
// FF from being sign-extended over the upper half, and at() throws past the end.
uint16_t read16(const std::string& bytes, std::size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes.at(at)) |
                                 static_cast<unsigned char>(bytes.at(at + 1)) << 8);
}

uint32_t read32(const std::string& bytes, std::size_t at) {
    return static_cast<uint32_t>(read16(bytes, at)) | static_cast<uint32_t>(read16(bytes, at + 2)) << 16;
}

std::vector<LocalHeader> localHeaders(const std::string& archiveBytes) {
    std::vector<LocalHeader> headers;
    std::size_t at = 0;
    // 30 is the length of the fixed part of a local header. The walk starts at offset 0 and ends
    // at the first other signature, normally that of the central directory.
    while (at + 30 <= archiveBytes.size() && read32(archiveBytes, at) == 0x04034B50) {
        LocalHeader header;
        header.signature = read32(archiveBytes, at);
        header.version = read16(archiveBytes, at + 4);
        header.flags = read16(archiveBytes, at + 6);
        header.method = read16(archiveBytes, at + 8);
        header.dosTime = read16(archiveBytes, at + 10);
        header.dosDate = read16(archiveBytes, at + 12);
        header.crc = read32(archiveBytes, at + 14);
        header.compressedSize = read32(archiveBytes, at + 18);
        header.uncompressedSize = read32(archiveBytes, at + 22);
        const uint16_t nameLength = read16(archiveBytes, at + 26);
        const uint16_t extraLength = read16(archiveBytes, at + 28);
        header.name = archiveBytes.substr(at + 30, nameLength);
        header.extra = archiveBytes.substr(at + 30 + nameLength, extraLength);
        // With a 5-byte name, no extra field and 10 bytes of data, the next header is 30 + 5 + 0 +
        // 10 = 45 bytes on. This needs the compressed size in the local header itself; an entry
        // that stores it only after its data would end the walk early.
        at += 30u + nameLength + extraLength + header.compressedSize;
        headers.push_back(header);
    }
    return headers;
}

}  // namespace ziptest
