/*
 * Keeps a whole directory tree in one map from full path to node, so that file operations can run
 * without touching the disk. The setup calls change the map directly, while the interface's
 * operations, joinPath() aside, pass through enter(), which logs the call and looks up injected
 * failures before anything changes. Hierarchy exists only in the path strings: a child is a key
 * that begins with its folder's path and a slash. One recursive mutex guards the map, the log and
 * the failures, and the private helpers rely on their caller holding it.
 */
#include "tests/diagnostics/FakeCrashFileIO.h"

#include "diagnostics/ListingOrder.h"

#include <algorithm>

using Lock = std::lock_guard<std::recursive_mutex>;

FakeCrashFileIO::FakeCrashFileIO() {
    // parentExists() looks up "/" for a path such as "/logs", so without this node
    // createFolder("/logs") would fail.
    nodes_["/"] = Node{true, std::string(), boost::posix_time::ptime()};
}

void FakeCrashFileIO::addFolder(const std::string& path) {
    Lock lock(mutex_);
    // Parents are neither checked nor made: after addFolder("/a/b") alone, writeFile("/a/b/x")
    // works but createFolder("/a/c") fails, as "/a" has no node.
    nodes_[path] = Node{true, std::string(), boost::posix_time::ptime()};
}

void FakeCrashFileIO::addFile(const std::string& path, const std::string& data, boost::posix_time::ptime created) {
    Lock lock(mutex_);
    // Replaces whatever node is at the path, whereas writeFile() refuses an occupied one.
    nodes_[path] = Node{false, data, created};
}

bool FakeCrashFileIO::has(const std::string& path) {
    Lock lock(mutex_);
    return nodes_.count(path) != 0;
}

std::string FakeCrashFileIO::content(const std::string& path) {
    Lock lock(mutex_);
    auto found = nodes_.find(path);
    // An absent path, a folder and an empty file all give an empty string; has() tells the first
    // apart.
    return found == nodes_.end() ? std::string() : found->second.data;
}

void FakeCrashFileIO::failOn(const std::string& operation, const std::string& path) {
    Lock lock(mutex_);
    // Entries are not removed again, so each later matching call fails too.
    failures_.emplace(operation, path);
}

std::vector<std::string> FakeCrashFileIO::calls(const std::string& operation) {
    Lock lock(mutex_);
    std::vector<std::string> paths;
    for (const auto& call : calls_) {
        if (call.first == operation)
            paths.push_back(call.second);
    }
    return paths;
}

std::vector<std::string> FakeCrashFileIO::tree(const std::string& folder) {
    Lock lock(mutex_);
    std::vector<std::string> paths;
    for (const auto& node : nodes_) {
        // The added slash keeps siblings out: for "/a", "/a/b" matches and "/ab" does not.
        if (node.first.compare(0, folder.size() + 1, folder + "/") == 0)
            paths.push_back(node.first);
    }
    return paths;
}

// Logs before looking for a failure, so calls() also lists the calls that were made to fail.
bool FakeCrashFileIO::enter(const std::string& operation, const std::string& path) {
    calls_.emplace_back(operation, path);
    return failures_.count({operation, path}) == 0;
}

bool FakeCrashFileIO::parentExists(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return false;
    // For "/logs" the slash is at 0, where substr would give an empty string instead of the root;
    // "/logs/N" gives "/logs". A parent that is a file does not count.
    auto parent = nodes_.find(slash == 0 ? std::string("/") : path.substr(0, slash));
    return parent != nodes_.end() && parent->second.folder;
}

bool FakeCrashFileIO::listFolder(const std::string& folder, std::vector<std::string>* names) {
    Lock lock(mutex_);
    auto found = nodes_.find(folder);
    // enter() stands first in the condition so that the call is logged even when the folder is
    // absent; the other operations keep the same order.
    if (!enter("listFolder", folder) || found == nodes_.end() || !found->second.folder)
        return false;
    std::vector<std::string> children;
    const std::string prefix = folder + "/";
    for (const auto& node : nodes_) {
        // Only direct children pass: for "/a", "/a/b" is listed as "b", while "/a/b/c" has a
        // further slash and is skipped.
        if (node.first.compare(0, prefix.size(), prefix) == 0 &&
            node.first.find('/', prefix.size()) == std::string::npos)
            children.push_back(node.first.substr(prefix.size()));
    }
    std::sort(children.begin(), children.end(), listsBefore);
    *names = children;
    return true;
}

bool FakeCrashFileIO::fileExists(const std::string& path) {
    Lock lock(mutex_);
    return enter("fileExists", path) && nodes_.count(path) != 0;
}

bool FakeCrashFileIO::renameInFolder(const std::string& folder, const std::string& oldName,
                                     const std::string& newName) {
    Lock lock(mutex_);
    return enter("renameInFolder", joinPath(folder, oldName)) &&
           moveLocked(joinPath(folder, oldName), joinPath(folder, newName));
}

bool FakeCrashFileIO::moveFile(const std::string& source, const std::string& target) {
    Lock lock(mutex_);
    return enter("moveFile", source) && moveLocked(source, target);
}

// Moves files only and replaces an existing target. The creation time travels with the node,
// unlike in copyFile().
bool FakeCrashFileIO::moveLocked(const std::string& source, const std::string& target) {
    auto found = nodes_.find(source);
    if (found == nodes_.end() || found->second.folder || !parentExists(target))
        return false;
    // Copied first, because erasing the entry invalidates the iterator.
    Node node = found->second;
    nodes_.erase(found);
    nodes_[target] = node;
    return true;
}

bool FakeCrashFileIO::copyFile(const std::string& source, const std::string& target) {
    Lock lock(mutex_);
    auto found = nodes_.find(source);
    if (!enter("copyFile", source) || found == nodes_.end() || found->second.folder || !parentExists(target))
        return false;
    // The copy is stamped with the current UTC time, so it can look newer than its source.
    nodes_[target] = Node{false, found->second.data, boost::posix_time::microsec_clock::universal_time()};
    return true;
}

bool FakeCrashFileIO::deleteFile(const std::string& path) {
    Lock lock(mutex_);
    auto found = nodes_.find(path);
    if (!enter("deleteFile", path) || found == nodes_.end() || found->second.folder)
        return false;
    nodes_.erase(found);
    return true;
}

bool FakeCrashFileIO::removeFolder(const std::string& path) {
    Lock lock(mutex_);
    return enter("removeFolder", path) && removeLocked(path);
}

bool FakeCrashFileIO::removeLocked(const std::string& path) {
    auto found = nodes_.find(path);
    if (found == nodes_.end() || !found->second.folder)
        return false;
    // tree() locks the mutex again, which is why it is recursive, and returns its own list of
    // paths, so erasing nodes does not disturb the loop.
    for (const std::string& child : tree(path))
        nodes_.erase(child);
    nodes_.erase(path);
    return true;
}

bool FakeCrashFileIO::readFile(const std::string& path, std::string* data) {
    Lock lock(mutex_);
    auto found = nodes_.find(path);
    if (!enter("readFile", path) || found == nodes_.end() || found->second.folder)
        return false;
    *data = found->second.data;
    return true;
}

bool FakeCrashFileIO::writeFile(const std::string& path, const std::string& data) {
    Lock lock(mutex_);
    // Never overwrites: an existing file or folder at the path makes the write fail.
    if (!enter("writeFile", path) || nodes_.count(path) || !parentExists(path))
        return false;
    nodes_[path] = Node{false, data, boost::posix_time::microsec_clock::universal_time()};
    return true;
}

bool FakeCrashFileIO::restrictToOwner(const std::string& path) {
    Lock lock(mutex_);
    // Permissions are not modelled; the log entry is the only trace the call leaves.
    return enter("restrictToOwner", path) && nodes_.count(path) != 0;
}

bool FakeCrashFileIO::getFileTime(const std::string& path, boost::posix_time::ptime* time) {
    Lock lock(mutex_);
    auto found = nodes_.find(path);
    if (!enter("getFileTime", path) || found == nodes_.end() || found->second.folder)
        return false;
    *time = found->second.created;
    return true;
}

bool FakeCrashFileIO::createFolder(const std::string& path) {
    Lock lock(mutex_);
    if (!enter("createFolder", path))
        return false;
    auto found = nodes_.find(path);
    // An existing folder counts as success and keeps its contents; an existing file is a failure.
    if (found != nodes_.end())
        return found->second.folder;
    if (!parentExists(path))
        return false;
    nodes_[path] = Node{true, std::string(), boost::posix_time::ptime()};
    return true;
}

std::string FakeCrashFileIO::joinPath(const std::string& folder, const std::string& name) {
    return folder + "/" + name;
}
