#pragma once

#include "webdav/Path.h"
#include "webdav/Property.h"

#include <cstdint>
#include <optional>
#include <string>

namespace WebDav {

// One property value of a PROPFIND reply, with the property it came from.
template <typename T>
struct PropertyValue {
    Property property;
    T value;
};

// One response of a PROPFIND reply. An entry is only kept once an href gave
// it a non-empty path.
struct PropFindEntry {
    Path path;
    std::optional<PropertyValue<int>> resourceType;  // 0 collection, 1 anything else
    std::optional<PropertyValue<std::string>> contentType;
    std::optional<PropertyValue<uint64_t>> contentLength;
    std::optional<PropertyValue<int64_t>> creationDate;  // seconds since 1970 UTC, -1 when unreadable
    std::optional<PropertyValue<int64_t>> lastModified;  // the same
    std::optional<PropertyValue<uint64_t>> quotaAvailableBytes;
    std::optional<PropertyValue<uint64_t>> quotaUsedBytes;
};

}  // namespace WebDav
