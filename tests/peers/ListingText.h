#pragma once

#include "webdav/PropFindEntry.h"

#include <string>
#include <vector>

namespace testpeers {

// A listing as a watch sends it: a WebDAV multistatus text whose hrefs are
// percent-encoded (every byte but letters, digits, "/", "-", "_", "." and
// "~"), a folder's with a trailing slash, with the host before them when
// hrefHost is given ("http://127.0.0.1:8080"). Dates are RFC 1123 texts.
std::string listingText(const std::vector<WebDav::PropFindEntry>& entries, const std::string& hrefHost = std::string());

// The listing read back from that text by the program's own reader, as
// the WebDAV client reads a watch's reply to a request on baseUrl.
std::vector<WebDav::PropFindEntry> readListing(const std::string& text, const std::string& baseUrl);

}  // namespace testpeers
