/*
 * Walks the XML tree in document order and gathers one entry at a time in current. The start of a
 * response element, or the end of the walk, stores the entry gathered so far and begins an empty
 * one; property elements in between fill it. Whether a resource is a collection shows only from
 * the children of its resource type element, so that state is carried from node to node. The text
 * of the node being visited is likewise kept in a member, where readProperty picks it up.
 */
#include "webdav/MVPropFindParser.h"

#include "toolkit/WinToolkit.h"
#include "webdav/HttpDate.h"

#include <strings.h>

#include <cstdint>
#include <ctime>
#include <limits>

namespace {

bool equalsIgnoringCase(const std::string& a, const char* b) {
    return ::strcasecmp(a.c_str(), b) == 0;
}

bool startsWithIgnoringCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && ::strncasecmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

// An unsigned decimal number with one optional sign; a "-" negates it modulo
// 2^64. Anything else, an empty text or an overflow gives 0.
uint64_t readUnsigned(const std::string& text) {
    std::string::size_type at = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        at = 1;
    }
    // Reached by an empty text and by a sign alone.
    if (at == text.size())
        return 0;
    uint64_t value = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c < '0' || c > '9')
            return 0;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, since the product itself could wrap. After 1844674407370955161
        // a 5 still fits and gives the largest value; a 6 makes the limit one smaller, and the
        // result is 0.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return negative ? 0 - value : value;
}

// Seconds since 1970 UTC of an HTTP date, or -1 outside 1970 to the end of 3000.
int64_t readDate(const std::string& text) {
    const int64_t latest = 32535215999;  // 3000-12-31 23:59:59 UTC
    std::tm broken = WebDav::parseHttpDate(text);
    const time_t seconds = ::timegm(&broken);
    // An unreadable date arrives as the all-zero time, which timegm counts as the last day of
    // 1899. That is negative, so it gives -1 too.
    if (seconds < 0 || seconds > latest)
        return -1;
    return seconds;
}

}  // namespace

MVPropFindParser::MVPropFindParser(const std::vector<char>& body, const std::string& basePath)
    : basePath(basePath) {
    // A body that is not well-formed leaves whatever part of the tree was read.
    document.load_buffer(body.data(), body.size(), pugi::parse_default, pugi::encoding_auto);
}

std::vector<WebDav::PropFindEntry> MVPropFindParser::parse() {
    entries.clear();
    document.traverse(*this);
    return entries;
}

void MVPropFindParser::storeCurrent() {
    // An entry without a path is dropped. This also covers the first response element, before
    // which nothing has been gathered.
    if (!current.path.empty())
        entries.push_back(current);
    current = WebDav::PropFindEntry();
}

// The state lasts while the elements visited are direct children of the resource type element. The
// first element elsewhere ends it, and if no collection was seen by then, the type becomes 1; a
// collection has already set 0.
void MVPropFindParser::leaveResourceType(const pugi::xml_node& node) {
    if (!resourceTypeNode || node.parent() == resourceTypeNode)
        return;
    if (inResourceType && !current.resourceType)
        current.resourceType = WebDav::PropertyValue<int>{WebDav::ResourceType, 1};
    inResourceType = false;
    resourceTypeNode = pugi::xml_node();
}

bool MVPropFindParser::for_each(pugi::xml_node& node) {
    std::string name = node.name();
    // "D:href" becomes "href"; any other namespace prefix stays part of the name.
    if (name.size() >= 2 && (name[0] == 'd' || name[0] == 'D') && name[1] == ':')
        name.erase(0, 2);
    text = node.child_value();
    const std::optional<WebDav::Property> property = WebDav::propertyFromName(name);

    // Returning true continues the walk; false would stop it for the whole document.
    if (node.type() != pugi::node_element)
        return true;

    // Must run before the element is handled: when it is a new response, the type still to be
    // settled belongs to the entry that storeCurrent is about to save.
    leaveResourceType(node);

    if (equalsIgnoringCase(name, "response"))
        storeCurrent();
    else if (property)
        readProperty(*property, node);
    else if (equalsIgnoringCase(name, "collection") && inResourceType)
        current.resourceType = WebDav::PropertyValue<int>{WebDav::ResourceType, 0};
    return true;
}

void MVPropFindParser::readProperty(WebDav::Property property, const pugi::xml_node& node) {
    switch (property) {
    case WebDav::Href: {
        std::string href = MovaroWinToolkit::PercentDecodeBytes(text);
        if (!basePath.empty() && startsWithIgnoringCase(href, basePath))
            href.erase(0, basePath.size());
        if (!href.empty())
            current.path = WebDav::Path(href);
        break;
    }
    case WebDav::ResourceType:
        inResourceType = true;
        resourceTypeNode = node;
        break;
    case WebDav::GetContentType:
        current.contentType = WebDav::PropertyValue<std::string>{property, text};
        break;
    case WebDav::GetContentLength:
        current.contentLength = WebDav::PropertyValue<uint64_t>{property, readUnsigned(text)};
        break;
    case WebDav::QuotaAvailableBytes:
        current.quotaAvailableBytes = WebDav::PropertyValue<uint64_t>{property, readUnsigned(text)};
        break;
    case WebDav::QuotaUsedBytes:
        current.quotaUsedBytes = WebDav::PropertyValue<uint64_t>{property, readUnsigned(text)};
        break;
    case WebDav::CreationDate:
        current.creationDate = WebDav::PropertyValue<int64_t>{property, readDate(text)};
        break;
    case WebDav::GetLastModified:
        current.lastModified = WebDav::PropertyValue<int64_t>{property, readDate(text)};
        break;
    }
}

bool MVPropFindParser::end(pugi::xml_node&) {
    // No further response element follows the last one, so its entry is stored here.
    storeCurrent();
    return true;
}
