#include "diagnostics/BaseFileArchiver.h"

bool BaseFileArchiver::addFile(const std::string& path) {
    return open_ && doAddFile(path);
}

bool BaseFileArchiver::addFolder(const std::string& path) {
    return open_ && doAddFolder(path);
}

bool BaseFileArchiver::close() {
    if (!open_)
        return false;
    // A closed archive has no file left to work on: later calls fail here
    // instead of reaching the format.
    open_ = false;
    return doClose();
}

void BaseFileArchiver::markOpen(const std::string& path) {
    path_ = path;
    open_ = true;
}

bool BaseFileArchiver::splitPath(const std::string& path, std::string& folder, std::string& name) {
    std::string trimmed = path;
    if (!trimmed.empty() && trimmed.back() == '/')
        trimmed.pop_back();
    const std::string::size_type slash = trimmed.rfind('/');
    if (slash == std::string::npos)
        return false;
    folder = trimmed.substr(0, slash);
    name = trimmed.substr(slash + 1);
    return !folder.empty() && !name.empty();
}
