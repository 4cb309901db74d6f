/*
 * Translates between PROPFIND element names and Property values through one shared table. Lookup
 * by name uses the map's key, while the way back scans the values.
 */
#include "webdav/Property.h"

namespace WebDav {

namespace {

const std::map<std::string, Property>& table() {
    // Being local to the function, the table is built on first call, so a lookup made during
    // another file's static initialisation still finds it complete.
    static const std::map<std::string, Property> names = propertyNames();
    return names;
}

// Fills the table during static initialisation, so that later lookups only read.
[[maybe_unused]] const bool tableFilled = !table().empty();

}  // namespace

std::map<std::string, Property> propertyNames() {
    return {
        {"href", Href},
        {"resourcetype", ResourceType},
        {"getcontenttype", GetContentType},
        {"getcontentlength", GetContentLength},
        {"creationdate", CreationDate},
        {"getlastmodified", GetLastModified},
        {"quota-available-bytes", QuotaAvailableBytes},
        {"quota-used-bytes", QuotaUsedBytes},
    };
}

std::optional<Property> propertyFromName(const std::string& name) {
    const auto found = table().find(name);
    if (found == table().end())
        return std::nullopt;
    return found->second;
}

std::string propertyName(Property property) {
    // Each value occurs once in the table, so the first match is the only one.
    for (const auto& [name, value] : table()) {
        if (value == property)
            return name;
    }
    return std::string();
}

}  // namespace WebDav
