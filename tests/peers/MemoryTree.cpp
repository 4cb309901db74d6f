/*
 * Keeps a file tree as one sorted map from normalized path to node, with no links between parents
 * and children. Lookups go through key(), while spelling() decides the path that a new node shows.
 * Adding climbs to the nearest existing folder and fills in downwards; removing and listing scan
 * the run of keys that share a prefix. The root entry has to stay, since the climb ends there at
 * the latest.
 */
#include "tests/peers/MemoryTree.h"

#include "webdav/Path.h"

#include <cctype>

namespace testpeers {

namespace {

// What a path below the folder starts with.
std::string prefixBelow(const std::string& folder) {
    return folder == "/" ? folder : folder + "/";
}

// Asks for a longer text, so that the key "/" does not count as lying below the root, whose prefix
// is "/" as well.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::string MemoryTree::parentOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

MemoryTree::MemoryTree(bool foldCase, std::time_t now) : foldCase_(foldCase) {
    nodes_["/"] = Node{"/", true, std::string(), now, now};
    addFolder("/personal", now);
}

std::string MemoryTree::key(const std::string& path) const {
    std::string folded = WebDav::Path(path).str();
    if (folded.empty())
        folded = "/";
    if (foldCase_) {
        for (char& c : folded)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return folded;
}

std::string MemoryTree::spelling(const std::string& path) const {
    const std::string asked = WebDav::Path(path).str();
    if (asked.empty() || asked == "/")
        return "/";
    // One level is enough, as the parent's path already carries its ancestors' spelling. With
    // folding, "/PERSONAL/Song" becomes "/personal/Song".
    const Node* parent = find(parentOf(asked));
    const std::string name = asked.substr(asked.rfind('/') + 1);
    return parent ? prefixBelow(parent->path) + name : asked;
}

void MemoryTree::ensureFolders(const std::string& path, std::time_t now) {
    const std::string found = key(path);
    const auto node = nodes_.find(found);
    if (node != nodes_.end() && node->second.folder)
        return;
    // Parents come first, because spelling() reads the parent's node. The iterator outlasts this
    // call: inserting into a std::map leaves the others valid.
    ensureFolders(parentOf(WebDav::Path(path).str()), now);
    if (node != nodes_.end())
        remove(path);
    nodes_[found] = Node{spelling(path), true, std::string(), now, now};
}

void MemoryTree::addFolder(const std::string& path, std::time_t now) {
    ensureFolders(path, now);
}

void MemoryTree::addFile(const std::string& path, const std::string& bytes, std::time_t now) {
    const std::string asked = WebDav::Path(path).str();
    if (asked.empty() || asked == "/")
        return;
    ensureFolders(parentOf(asked), now);
    const std::string spelled = spelling(asked);
    const auto found = nodes_.find(key(spelled));
    if (found != nodes_.end() && !found->second.folder) {
        found->second.bytes = bytes;
        found->second.modified = now;
        return;
    }
    // What is left here is a folder in the file's place; its contents go too, or they would stay
    // as nodes below a file.
    if (found != nodes_.end())
        remove(spelled);
    nodes_[key(spelled)] = Node{spelled, false, bytes, now, now};
}

bool MemoryTree::remove(const std::string& path) {
    const std::string removed = key(path);
    const auto found = nodes_.find(removed);
    if (found == nodes_.end())
        return false;
    // The slash keeps siblings out: removing "/a" takes "/a/b" but leaves "/ab" and "/a.txt". Keys
    // with a common prefix stand together, so the scan ends at the first one without it.
    const std::string prefix = prefixBelow(removed);
    for (auto it = nodes_.upper_bound(prefix); it != nodes_.end() && startsWith(it->first, prefix);)
        it = nodes_.erase(it);
    if (removed != "/")
        nodes_.erase(removed);
    return true;
}

const MemoryTree::Node* MemoryTree::find(const std::string& path) const {
    const auto found = nodes_.find(key(path));
    return found == nodes_.end() ? nullptr : &found->second;
}

std::vector<const MemoryTree::Node*> MemoryTree::children(const std::string& folder) const {
    const std::string prefix = prefixBelow(key(folder));
    std::vector<const Node*> found;
    for (auto it = nodes_.upper_bound(prefix); it != nodes_.end() && startsWith(it->first, prefix); ++it) {
        // A further slash means a deeper node: for "/personal/", the key "/personal/a" is listed
        // and "/personal/a/b" is not.
        if (it->first.find('/', prefix.size()) == std::string::npos)
            found.push_back(&it->second);
    }
    return found;
}

std::map<std::string, std::string> MemoryTree::below(const std::string& path) const {
    const std::string prefix = prefixBelow(key(path));
    std::map<std::string, std::string> found;
    for (auto it = nodes_.upper_bound(prefix); it != nodes_.end() && startsWith(it->first, prefix); ++it)
        found[it->second.path] = it->second.folder ? "<folder>" : it->second.bytes;
    return found;
}

uint64_t MemoryTree::usedBytes() const {
    uint64_t used = 0;
    for (const auto& node : nodes_)
        used += node.second.bytes.size();
    return used;
}

}  // namespace testpeers
