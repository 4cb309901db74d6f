/*
 * Lists a folder in an order that does not depend on readdir: the names are collected first, then
 * sorted with listsBefore.
 */
#include "diagnostics/ListingOrder.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>

bool listsBefore(const std::string& a, const std::string& b) {
    const std::size_t length = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < length; ++i) {
        const int ca = std::toupper(static_cast<unsigned char>(a[i]));
        const int cb = std::toupper(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb;
    }
    // Names that differ only in case still need a fixed order for std::sort, so "LOG" comes before
    // "log".
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

bool listFolderEntries(const std::string& folder, std::vector<std::string>& names) {
    DIR* directory = ::opendir(folder.c_str());
    if (!directory)
        return false;
    std::vector<std::string> found;
    while (const dirent* item = ::readdir(directory)) {
        const std::string name = item->d_name;
        if (name != "." && name != "..")
            found.push_back(name);
    }
    ::closedir(directory);
    std::sort(found.begin(), found.end(), listsBefore);
    // Assigned only on success, so a failed opendir leaves the caller's list alone.
    names = std::move(found);
    return true;
}
