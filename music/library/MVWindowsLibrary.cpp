/*
 * Turns a configured folder name into display text and into real folders. Both functions first
 * test for the Music library's two names; other names count only in displayName(), as absolute
 * paths that exist.
 */
#include "music/library/MVWindowsLibrary.h"

#include "settings/MVMusicSettings.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace {

const char kMusicLibraryDisplayName[] = "Music";

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    // The size test comes first because std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool isMusicLibrary(const std::string& name) {
    static const char* const names[] = {
        "shell:MusicLibrary",
        "::{031E4825-7B94-4DC3-B131-E946B44C8DD5}\\{2112AB0A-C86A-4FFE-A368-0DE96E47012E}",
    };
    return std::any_of(std::begin(names), std::end(names),
                       [&name](const char* known) { return equalsIgnoringCase(name, known); });
}

}  // namespace

namespace MVWindowsLibrary {

std::string displayName(const std::string& name) {
    if (isMusicLibrary(name))
        return kMusicLibraryDisplayName;
    const std::filesystem::path path = std::filesystem::path(name).lexically_normal();
    // With an error code, a failed existence check counts as not existing instead of throwing.
    std::error_code error;
    // Only a full path names an item; a relative one would depend on the
    // working folder.
    if (name.empty() || !path.is_absolute() || !std::filesystem::exists(path, error))
        return std::string();
    std::string normal = path.string();
    // Normalising keeps a trailing slash: "/music/../a//" becomes "/a/", then "/a" here. The size
    // test leaves the root "/" whole.
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

std::vector<std::string> folders(const std::string& name) {
    if (!isMusicLibrary(name))
        return std::vector<std::string>();
    std::vector<std::string> result;
    // A repeated folder keeps its first position: "/b", "/a", "/b" gives "/b", "/a".
    for (const std::string& folder : MVMusicSettings::instance().libraryMusicFolders()) {
        if (std::find(result.begin(), result.end(), folder) == result.end())
            result.push_back(folder);
    }
    return result;
}

}  // namespace MVWindowsLibrary
