#pragma once

#include "webdav/Path.h"

#include <cstdint>
#include <string>

namespace WebDav {

// One remote file or folder of a listing; defaults stand for properties the
// reply lacks.
struct ObjectInfo {
    Path path;
    int64_t lastModified = 0;  // seconds since 1970 UTC; -1 for a date that did not read
    int64_t creationDate = 0;
    uint64_t contentLength = 0;
    std::string contentType;
    bool isCollection = false;
};

}  // namespace WebDav
