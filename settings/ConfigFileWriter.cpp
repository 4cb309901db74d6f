/*
 * Saves a document in steps whose order matters: the size is checked before the disk is touched,
 * then the link is resolved, a damaged original is kept aside, and the new text is written over
 * the target. A failure at any step returns its reason and leaves keptAs empty.
 */
#include "settings/ConfigFileWriter.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include <pugixml.hpp>

#include "platform/AtomicFile.h"
#include "platform/StoreFile.h"
#include "settings/ConfigFileReader.h"

namespace {

using platform::StoreFile;

// Reads errno, so it must be called before another library call can change it.
std::string errnoText(const char* what) {
    return std::string(what) + std::strerror(errno);
}

// The document indented, as the program writes it; without indentation when
// that form would pass the size bound, so that a file read just below it can
// still be changed.
std::string documentText(const pugi::xml_document& document) {
    std::ostringstream stream;
    document.save(stream, "\t", pugi::format_default, pugi::encoding_utf8);
    if (stream.tellp() <= static_cast<std::streamoff>(ConfigFileReader::MaxFileSize))
        return stream.str();
    // Empties the stream and moves its write position back to the start, so the raw form does not
    // follow the indented one.
    stream.str(std::string());
    document.save(stream, "", pugi::format_raw, pugi::encoding_utf8);
    return stream.str();
}

}  // namespace

ConfigFileWriter::Outcome ConfigFileWriter::write(const std::string& path, const ConfigFileReading& reading) {
    const std::string text = documentText(reading.document);
    if (text.size() > ConfigFileReader::MaxFileSize)
        return {"the change would make it " + std::to_string(text.size()) +
                    " bytes, more than any configuration file (at most " +
                    std::to_string(ConfigFileReader::MaxFileSize) + ")",
                std::string()};
    // Every later step uses the resolved path; renaming over the link's own path would replace the
    // link.
    const std::string target = StoreFile::linkTarget(path);
    if (target.empty())
        return {errnoText("its symbolic link cannot be followed: "), std::string()};

    StoreFile::Kept kept;
    if (reading.state == ConfigFileReading::State::Damaged || reading.state == ConfigFileReading::State::Recovered) {
        kept = StoreFile::keepAside(target);
        if (kept.path.empty())
            return {errnoText("it cannot be parsed whole and cannot be kept aside: "), std::string()};
    }
    struct stat existing {};
    // The mask 07777 drops the file type bits and keeps the permissions: 0100644 gives 0644.
    // Without a file to copy from, the mode is 0600.
    const mode_t mode = ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0600;
    bool opened = false;
    if (platform::AtomicFile::write(target, text, mode, &opened))
        return {std::string(), kept.path};
    // The message is built before putBack runs, since that may change errno.
    const std::string failure = errnoText(opened ? "it cannot be saved: " : "no file can be made beside it: ");
    if (!kept.path.empty())
        StoreFile::putBack(kept, target);
    return {failure, std::string()};
}
