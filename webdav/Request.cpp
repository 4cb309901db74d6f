/*
 * Holds the shared parts of a WebDAV request: its headers, its check before sending and the
 * PROPFIND body. The body is built from property flags by walking the Property enum.
 */
#include "webdav/Request.h"

#include "webdav/Property.h"

namespace WebDav {

Request::Request(const std::string& baseUrl, const Path& path) : baseUrl(baseUrl), path(path) {}

void Request::setHeader(const std::string& name, const std::string& value) {
    if (name.empty())
        return;
    headers[name] = value;
}

std::optional<Error> RequestWithCancellation::cancellationError() const {
    // An empty callback means the request can't be cancelled; calling it unset would throw.
    if (callback && callback() == MV::CancellationResult::Cancel)
        return Error::Cancelled;
    return std::nullopt;
}

std::optional<Error> StreamedPutRequest::cancellationError() const {
    return std::nullopt;
}

std::vector<char> propFindDocument(int propertyFlags) {
    std::string properties = "<D:prop>";
    // Relies on the enum's order: values 1 to 5 are basic and 6 to 7 quota. Flags 1 give five
    // elements, 2 give two, 3 give all seven and 0 an empty prop element. Href is not asked for.
    for (int value = ResourceType; value <= QuotaUsedBytes; ++value) {
        const bool basic = value <= GetLastModified;
        if ((propertyFlags & (basic ? PropFindBasicProperties : PropFindQuotaProperties)) != 0)
            properties += "<D:" + propertyName(static_cast<Property>(value)) + "/>";
    }
    properties += "</D:prop>";
    const std::string document =
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<D:propfind xmlns:D=\"DAV:\">" + properties + "</D:propfind>";
    return std::vector<char>(document.begin(), document.end());
}

}  // namespace WebDav
