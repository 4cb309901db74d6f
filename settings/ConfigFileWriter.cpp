#include "settings/ConfigFileWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "platform/AtomicFile.h"
#include "settings/ConfigFileReader.h"

namespace {

// As many links as the kernel follows in one path before it answers ELOOP.
constexpr int MaxLinkHops = 40;
constexpr int MaxKeptFiles = 1000;

// The file the path names after following its symbolic links; a link whose
// target does not exist yet names that target. Empty, with errno, when the
// links cannot be followed.
std::string linkTarget(const std::string& path) {
    std::filesystem::path current = path;
    for (int hop = 0; hop <= MaxLinkHops; ++hop) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0)
            return errno == ENOENT ? current.string() : std::string();
        if (!S_ISLNK(info.st_mode))
            return current.string();
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(current, error);
        if (error) {
            errno = error.value();
            return std::string();
        }
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    errno = ELOOP;
    return std::string();
}

struct KeptFile {
    std::string path;
    // A second name of the file, which the save leaves in place; else the
    // file itself was moved.
    bool linked = false;
};

// Gives the file a second name beside it, or moves it there where the file
// system has no hard links; an empty path, with errno, when neither works.
KeptFile keepAside(const std::string& file) {
    for (int attempt = 0; attempt < MaxKeptFiles; ++attempt) {
        std::string candidate = file + ".corrupt";
        if (attempt > 0)
            candidate += "." + std::to_string(attempt);
        if (::link(file.c_str(), candidate.c_str()) == 0)
            return {candidate, true};
        if (errno == EEXIST)
            continue;
        struct stat taken {};
        if (::lstat(candidate.c_str(), &taken) == 0)
            continue;
        if (::rename(file.c_str(), candidate.c_str()) == 0)
            return {candidate, false};
        return {};
    }
    errno = EEXIST;
    return {};
}

void putBack(const KeptFile& kept, const std::string& file) {
    if (kept.linked)
        ::unlink(kept.path.c_str());
    else
        ::rename(kept.path.c_str(), file.c_str());
}

std::string errnoText(const char* what) {
    return std::string(what) + std::strerror(errno);
}

}  // namespace

ConfigFileWriter::Outcome ConfigFileWriter::write(const std::string& path, const ConfigFileReading& reading) {
    std::ostringstream stream;
    reading.document.save(stream, "\t", pugi::format_default, pugi::encoding_utf8);
    const std::string text = stream.str();
    if (text.size() > ConfigFileReader::MaxFileSize)
        return {"the change would make it " + std::to_string(text.size()) +
                    " bytes, more than any configuration file (at most " +
                    std::to_string(ConfigFileReader::MaxFileSize) + ")",
                std::string()};
    const std::string target = linkTarget(path);
    if (target.empty())
        return {errnoText("its symbolic link cannot be followed: "), std::string()};

    KeptFile kept;
    if (reading.state == ConfigFileReading::State::Damaged || reading.state == ConfigFileReading::State::Recovered) {
        kept = keepAside(target);
        if (kept.path.empty())
            return {errnoText("it cannot be parsed whole and cannot be kept aside: "), std::string()};
    }
    struct stat existing {};
    const mode_t mode = ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0600;
    bool opened = false;
    if (platform::AtomicFile::write(target, text, mode, &opened))
        return {std::string(), kept.path};
    const std::string failure = errnoText(opened ? "it cannot be saved: " : "no file can be made beside it: ");
    if (!kept.path.empty())
        putBack(kept, target);
    return {failure, std::string()};
}
