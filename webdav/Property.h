#pragma once

#include <map>
#include <optional>
#include <string>

namespace WebDav {

// The PROPFIND properties the client asks for and recognises, by the local
// names of their elements in the "DAV:" namespace.
enum Property : int {
    Href = 0,
    ResourceType = 1,
    GetContentType = 2,
    GetContentLength = 3,
    CreationDate = 4,
    GetLastModified = 5,
    QuotaAvailableBytes = 6,
    QuotaUsedBytes = 7,
};

// Builds the table from element name to property.
std::map<std::string, Property> propertyNames();

// Exact, case-sensitive lookup of an element name.
std::optional<Property> propertyFromName(const std::string& name);

// The element name of a property; empty for a value outside the table.
std::string propertyName(Property property);

}  // namespace WebDav
