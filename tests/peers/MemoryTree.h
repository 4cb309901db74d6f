#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace testpeers {

// The folders and files of a watch held in memory, by path. Paths are taken
// as WebDav::Path keeps them (a leading "/", no trailing one). With case
// folding, two paths that differ only in the case of ASCII letters name one
// node, which keeps the spelling it was made with, and a node made inside it
// is spelled below that spelling. Not synchronized: its owner locks around it.
class MemoryTree {
public:
    struct Node {
        std::string path;  // as it was made
        bool folder = false;
        std::string bytes;
        std::time_t created = 0;
        std::time_t modified = 0;
    };

    // Holds "/" and "/personal".
    MemoryTree(bool foldCase, std::time_t now);

    // Adds or replaces the node, with every missing parent folder (made at
    // the same time). A file keeps the creation time of the file it replaces.
    void addFolder(const std::string& path, std::time_t now);
    void addFile(const std::string& path, const std::string& bytes, std::time_t now);
    // Takes the node away with everything inside it; false when none was
    // there. The root stays.
    bool remove(const std::string& path);

    // None when no node has the path.
    const Node* find(const std::string& path) const;
    // The folder's direct children in the order of their paths' bytes
    // (folded ones when case is folded).
    std::vector<const Node*> children(const std::string& folder) const;
    // Every node below the path (itself excluded), by the spelling it was
    // made with: a file's bytes, or "<folder>".
    std::map<std::string, std::string> below(const std::string& path) const;
    uint64_t usedBytes() const;

    // The folder holding the path: "/" for "/a" and for "/".
    static std::string parentOf(const std::string& path);

private:
    std::string key(const std::string& path) const;
    // The path as a new node spells it: below its parent's spelling.
    std::string spelling(const std::string& path) const;
    // The key's node, made a folder when missing, with its parents.
    void ensureFolders(const std::string& path, std::time_t now);

    bool foldCase_;
    std::map<std::string, Node> nodes_;  // by key
};

}  // namespace testpeers
