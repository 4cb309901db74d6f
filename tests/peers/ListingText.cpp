/*
 * Turns listing entries into the multistatus text a watch would send, and reads such text back
 * through the program's own reader. Both directions work on values alone and keep no state between
 * calls. An optional property the entry lacks gets no element, so it is missing from the text too.
 */
#include "tests/peers/ListingText.h"
#include "tests/peers/HttpDate.h"
#include "tests/peers/PercentEncoding.h"

#include "webdav/MVWebDavAPI.h"

namespace testpeers {

std::string listingText(const std::vector<WebDav::PropFindEntry>& entries, const std::string& hrefHost) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">\n";
    for (const WebDav::PropFindEntry& entry : entries) {
        // An entry without a resourceType is written as a file, with an empty resourcetype element
        // and no slash added to its href.
        const bool folder = entry.resourceType && entry.resourceType->value == 0;
        const std::string path = entry.path.str();
        // The root already ends in a slash, so only other folders gain one: "/personal" becomes
        // "/personal/" while "/" stays as it is. The host goes in front unencoded.
        xml += "<D:response><D:href>" + hrefHost + percentEncoded(folder && path != "/" ? path + "/" : path) +
               "</D:href><D:propstat><D:prop>";
        xml += folder ? "<D:resourcetype><D:collection/></D:resourcetype>" : "<D:resourcetype/>";
        if (entry.contentType)
            xml += "<D:getcontenttype>" + entry.contentType->value + "</D:getcontenttype>";
        if (entry.contentLength)
            xml += "<D:getcontentlength>" + std::to_string(entry.contentLength->value) + "</D:getcontentlength>";
        // A time before 1970 is negative and is left out, as if the entry had none.
        if (entry.creationDate && entry.creationDate->value >= 0)
            xml += "<D:creationdate>" + httpDate(entry.creationDate->value) + "</D:creationdate>";
        if (entry.lastModified && entry.lastModified->value >= 0)
            xml += "<D:getlastmodified>" + httpDate(entry.lastModified->value) + "</D:getlastmodified>";
        if (entry.quotaAvailableBytes)
            xml += "<D:quota-available-bytes>" + std::to_string(entry.quotaAvailableBytes->value) +
                   "</D:quota-available-bytes>";
        if (entry.quotaUsedBytes)
            xml += "<D:quota-used-bytes>" + std::to_string(entry.quotaUsedBytes->value) + "</D:quota-used-bytes>";
        xml += "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>\n";
    }
    return xml + "</D:multistatus>\n";
}

std::vector<WebDav::PropFindEntry> readListing(const std::string& text, const std::string& baseUrl) {
    MVWebDavAPI reader;
    auto read = reader.parsePropFind(baseUrl, std::vector<char>(text.begin(), text.end()));
    // A text the reader rejects gives an empty list, which the caller can't tell from a listing
    // without entries.
    return read.hasError() ? std::vector<WebDav::PropFindEntry>() : std::move(read.value());
}

}  // namespace testpeers
