#include "toolkit/MVMusicUtils.h"

#include "platform/KnownFolders.h"
#include "platform/SystemInfo.h"
#include "toolkit/PathHelper.h"
#include "toolkit/TextConversion.h"
#include "toolkit/WinToolkit.h"

#include <boost/algorithm/string/predicate.hpp>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

const char kFileScheme[] = "file:";

bool isFileUrl(const std::string& text) {
    return boost::algorithm::istarts_with(text, kFileScheme);
}

bool fitsWindowsBuffer(const std::string& text) {
    return MovaroWinToolkit::Utf16Length(text) < MovaroWinToolkit::PathHelper::MaxPath;
}

// Bytes a path may carry into a URL as they are: unreserved and sub-delimiter
// characters, ":", "@" and "/", and every non-ASCII byte (kept raw, as the
// Windows conversion keeps non-ASCII characters).
bool keepsInUrl(unsigned char c) {
    if (c >= 0x80 || std::isalnum(c))
        return true;
    return std::strchr("-._~!$&'()*+,;=:@/", c) != nullptr && c != '\0';
}

}  // namespace

const std::string& MVMusicUtils::machineId() {
    // Every playlist this computer makes is named after it, and a playlist
    // on the watch counts as this computer's by it: the first id used is kept
    // beside the program's settings, so that it stays whatever the system's
    // machine id does later.
    static const std::string id = [] {
        const std::string base = platform::KnownFolders::programData();
        return platform::SystemInfo::stableMachineId(base.empty() ? std::string() : base + "/MovaroLumbra/machine-id");
    }();
    return id;
}

bool MVMusicUtils::isFile(const std::string& path) {
    if (path.empty())
        return false;
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

std::string MVMusicUtils::pathFromUrl(const std::string& url) {
    if (!isFileUrl(url))
        return std::string();
    std::string rest = url.substr(std::strlen(kFileScheme));
    if (rest.compare(0, 2, "//") == 0) {
        const std::size_t pathStart = rest.find('/', 2);
        if (pathStart == std::string::npos)
            return std::string();
        std::string host = rest.substr(2, pathStart - 2);
        for (char& c : host)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A share on another computer has no local path here.
        if (!host.empty() && host != "localhost")
            return std::string();
        rest.erase(0, pathStart);
    }
    if (rest.empty() || rest[0] != '/')
        return std::string();

    const std::string path = MovaroWinToolkit::PercentDecodeBytes(rest);
    if (path.find('\0') != std::string::npos || !fitsWindowsBuffer(path))
        return std::string();
    return path;
}

std::string MVMusicUtils::urlFromPath(const std::string& path) {
    if (isFileUrl(path))
        return path;
    // Only an absolute path converts; a URL of another scheme is not one.
    if (path.empty() || path[0] != '/')
        return std::string();

    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : path) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (keepsInUrl(byte)) {
            url.push_back(c);
        } else {
            url.push_back('%');
            url.push_back(kHex[byte >> 4]);
            url.push_back(kHex[byte & 0x0F]);
        }
    }
    if (!fitsWindowsBuffer(url))
        return std::string();
    return url;
}
