/*
 * Answers one request in three steps that share two fields, the read position and the count of
 * bytes left. ProcessRequest finds the resource and sets both, GetResponseHeaders turns them into
 * a status and length, and ReadResponse copies pieces out and advances them. A failed lookup is
 * not reported by a return value: the fields stay empty, and the headers step makes a 404 of that.
 */
#include "webview/CEFLocalResourceLoader.h"

#include "platform/ErrorText.h"
#include "resources/ResourcePaths.h"
#include "settings/LanguageHelper.h"
#include "settings/Settings.h"
#include "toolkit/LogRoute.h"

#include <QtCore/QFileInfo>
#include <QtCore/QResource>

#include <boost/algorithm/string/predicate.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

CEFLocalResourceLoader::CEFLocalResourceLoader(uint16_t uiLanguage) : uiLanguage_(uiLanguage) {}

// The language is read once, here, so a later change in the settings does not touch a request
// already under way.
CEFLocalResourceLoader::CEFLocalResourceLoader()
    : CEFLocalResourceLoader(LanguageHelper::NormalizeLanguageId(
          LanguageHelper::GetSystemLanguageIfNotPreselected(Settings::instance().getLanguage()))) {}

bool CEFLocalResourceLoader::ProcessRequest(const ResourceRequest& request) {
    const char* tag = "CEFLocalResourceLoader::ProcessRequest";
    const std::string& url = request.url;
    if (url.rfind("asset", 0) != 0)
        return true;

    size_t slash = url.rfind('/');
    std::string name = slash == std::string::npos ? url : url.substr(slash + 1);

    const char* type = ResourcePaths::RawDataType;
    if (boost::algorithm::iends_with(name, ".html")) {
        type = ResourcePaths::HtmlType;
        mimeType = "text/html";
    } else if (boost::algorithm::iends_with(name, ".css")) {
        mimeType = "text/css";
    } else if (boost::algorithm::iends_with(name, ".js")) {
        mimeType = "text/javascript";
    } else {
        mimeType = "application/octet-stream";
    }

    struct Lookup {
        const char* type;
        uint16_t language;
    };
    // For "logo.png" and UI language 1031 the order is: raw 1031, raw 1033, PNG 1033, PNG 1031.
    // The first hit wins. With an English UI the first two entries are the same, which only
    // repeats a miss.
    std::vector<Lookup> lookups = {{type, uiLanguage_}, {type, EnglishLanguage}};
    if (boost::algorithm::iends_with(name, "png")) {
        lookups.push_back({ResourcePaths::PngType, EnglishLanguage});
        lookups.push_back({ResourcePaths::PngType, uiLanguage_});
    }

    // An empty name or one with characters that cannot name a resource finds
    // nothing; the resource system never reads the disk.
    for (const Lookup& lookup : lookups) {
        QString path = QString::fromStdString(ResourcePaths::asset(lookup.type, name, lookup.language));
        QResource resource(path);
        // A directory in the resource tree is also valid to QResource but has no bytes to serve,
        // so it counts as a miss.
        if (name.empty() || !resource.isValid() || QFileInfo(path).isDir())
            continue;
        // Compressed data would reach the page still packed, and a size above 2147483647 does not
        // fit the 32-bit count. Either one ends the search without trying the remaining lookups.
        if (resource.compressionAlgorithm() != QResource::NoCompression ||
            resource.size() > std::numeric_limits<int32_t>::max()) {
            platform::setLastErrorFromErrno(EFBIG);
            uint32_t code = platform::lastError();
            logErrorFormat("%s: Failed to load resource %s. Error code 0x%X. Error description: %s", tag,
                           name.c_str(), code, platform::errorText(code).c_str());
            return true;
        }
        data = reinterpret_cast<const char*>(resource.data());
        remaining = static_cast<int32_t>(resource.size());
        if (!data) {
            remaining = 0;
            platform::setLastErrorFromErrno(EIO);
            uint32_t code = platform::lastError();
            logErrorFormat("%s: Failed to get binary data of resource %s. Error code 0x%X. Error description: %s",
                           tag, name.c_str(), code, platform::errorText(code).c_str());
        }
        return true;
    }

    platform::setLastErrorFromErrno(ENOENT);
    uint32_t code = platform::lastError();
    logErrorFormat("%s: Failed to find resource %s. Error code 0x%X. Error description: %s", tag, name.c_str(), code,
                   platform::errorText(code).c_str());
    return true;
}

void CEFLocalResourceLoader::GetResponseHeaders(ResourceResponse& response, int64_t& responseLength) {
    if (data && remaining > 0) {
        response.mimeType = mimeType;
        response.status = 200;
        responseLength = remaining;
    } else {
        // An empty resource lands here too, since its count is 0.
        response.status = 404;
    }
}

bool CEFLocalResourceLoader::ReadResponse(char* buffer, int bytesToRead, int& bytesRead) {
    bytesRead = 0;
    if (!data || remaining <= 0 || bytesToRead <= 0)
        return false;
    // With 10000 bytes and a 4096-byte buffer the calls deliver 4096, 4096 and 1808; the next one
    // returns false with bytesRead 0.
    int count = std::min(bytesToRead, remaining);
    std::memcpy(buffer, data, static_cast<size_t>(count));
    data += count;
    remaining -= count;
    bytesRead = count;
    return true;
}

// Nothing is freed, because the bytes belong to the embedded resources; a later ReadResponse just
// returns false.
void CEFLocalResourceLoader::Cancel() {
    data = nullptr;
    remaining = 0;
}
