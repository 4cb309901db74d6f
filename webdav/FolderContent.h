#pragma once

#include "webdav/ObjectInfo.h"

#include <memory>
#include <vector>

namespace WebDav {

// The listing of one folder: the folder's own entry and the others, in reply order.
struct FolderContent {
    std::shared_ptr<ObjectInfo> folder;
    std::vector<std::shared_ptr<ObjectInfo>> children;
};

}  // namespace WebDav
