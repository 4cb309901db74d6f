/*
 * Walks the configured music folders depth first for an XML export of the iTunes library, and
 * accepts one only when the library's database file lies in the same folder. findLibraryFile sets
 * the order of names and folders, searchFolders stops at the first hit, and findBelow does the
 * recursion with a set of the folders already visited. Folders and files that cannot be read are
 * logged and passed over, so an empty result means that nothing acceptable was reached.
 */
#include "music/library/MVITunesUtils.h"

#include "settings/MVMusicSettings.h"
#include "toolkit/LogRoute.h"
#include "toolkit/PathHelper.h"

#include <cerrno>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kITunesUtilsTag = "MVITunesUtils";
constexpr const char* kMusicLibraryName = "iTunes Music Library.xml";
constexpr const char* kLibraryName = "iTunes Library.xml";
constexpr const char* kDatabaseName = "iTunes Library.itl";

// ENOTDIR counts as absence too: it is what a path gets when a part before the last is a file and
// not a folder.
bool isNotFound(const std::error_code& error) {
    return error.value() == ENOENT || error.value() == ENOTDIR;
}

// Whether a file (not a folder) of that path exists; error set when the
// check itself failed for another reason than absence.
bool fileExists(const std::string& path, std::error_code& error) {
    const fs::file_status status = fs::status(path, error);
    if (error) {
        // Plain absence is no failure: with the error cleared, findBelow goes on without logging
        // it.
        if (isNotFound(error))
            error.clear();
        return false;
    }
    if (status.type() == fs::file_type::not_found) {
        error.assign(ENOENT, std::generic_category());
        return false;
    }
    // status follows links, so a link to a file counts, while a folder that happens to bear the
    // name does not.
    return status.type() != fs::file_type::directory;
}

// Declared ahead because findFileRecursively, which starts the recursion, stands before the
// definition.
std::string findBelow(const std::string& folder, const std::string& name, std::set<std::string>& visited);

std::string searchFolders(const std::vector<std::string>& folders, const char* name) {
    for (const std::string& folder : folders) {
        logInfoFormat("[%s] searching '%s' recursively in directory %s", kITunesUtilsTag, name, folder.c_str());
        std::string found = MVITunesUtils::findFileRecursively(folder, name);
        if (!found.empty())
            return found;
    }
    return std::string();
}

}  // namespace

std::string MVITunesUtils::findLibraryFile() {
    MVMusicSettings& settings = MVMusicSettings::instance();
    std::vector<std::string> folders{settings.myMusicFolder()};
    for (const std::string& folder : settings.musicFolders())
        folders.push_back(folder);

    // The name outranks the folder: the whole list is searched for the first name before the
    // second is tried. With "iTunes Library.xml" in the first folder and "iTunes Music
    // Library.xml" in the last, each beside a database, the one in the last is returned.
    std::string found = searchFolders(folders, kMusicLibraryName);
    if (found.empty()) {
        logWarningFormat("[%s] No valid file '%s' found", kITunesUtilsTag, kMusicLibraryName);
        found = searchFolders(folders, kLibraryName);
    }
    return found;
}

std::string MVITunesUtils::findFileRecursively(const std::string& folder, const std::string& name) {
    std::set<std::string> visited;
    return findBelow(folder, name, visited);
}

namespace {

// Each real folder is searched once, however many links lead to it: two
// links to their own folder would otherwise double the work at every level.
std::string findBelow(const std::string& folder, const std::string& name, std::set<std::string>& visited) {
    // An empty folder (an unknown My Music folder) would otherwise search
    // the process's working folder.
    if (folder.empty())
        return std::string();
    std::error_code canonicalError;
    const fs::path real = fs::canonical(folder, canonicalError);
    // The second member is false for a folder already seen. A folder that cannot be resolved is
    // not noted and is still tried below.
    if (!canonicalError && !visited.insert(real.string()).second)
        return std::string();
    logInfoFormat("[%s] searching '%s' in directory %s", kITunesUtilsTag, name.c_str(), folder.c_str());

    const std::string candidate = MovaroWinToolkit::PathHelper::AppendPath(folder, name);
    std::error_code error;
    if (!candidate.empty() && fileExists(candidate, error)) {
        logInfoFormat("[%s] found '%s' in directory %s", kITunesUtilsTag, name.c_str(), folder.c_str());
        // An export without the database beside it is not returned; the search goes on into the
        // subfolders.
        const std::string database = MovaroWinToolkit::PathHelper::AppendPath(folder, kDatabaseName);
        std::error_code databaseError;
        if (!database.empty() && fileExists(database, databaseError)) {
            logInfoFormat("[%s] found '%s' in directory %s", kITunesUtilsTag, kDatabaseName, folder.c_str());
            return candidate;
        }
        if (!databaseError)
            logWarningFormat("[%s] File '%s' not found in %s", kITunesUtilsTag, kDatabaseName, folder.c_str());
        else
            logErrorFormat("[%s] Error 0x%X when searching '%s' in directory %s", kITunesUtilsTag,
                           static_cast<unsigned>(databaseError.value()), kDatabaseName, folder.c_str());
    } else if (error) {
        logErrorFormat("[%s] Error 0x%X when searching '%s' in directory %s", kITunesUtilsTag,
                       static_cast<unsigned>(error.value()), name.c_str(), folder.c_str());
    }

    fs::directory_iterator entries(folder, error);
    if (error) {
        if (isNotFound(error))
            logInfoFormat("[%s] Empty directory %s", kITunesUtilsTag, folder.c_str());
        else
            logErrorFormat("[%s] Error 0x%X when enumerating in directory %s", kITunesUtilsTag,
                           static_cast<unsigned>(error.value()), folder.c_str());
        return std::string();
    }
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        std::error_code typeError;
        // Follows links, so linked folders are entered as well; an entry whose type cannot be read
        // is skipped.
        if (!entries->is_directory(typeError))
            continue;
        // A path too long to join ends the descent here; it also bounds a
        // loop of folder links.
        const std::string subfolder =
            MovaroWinToolkit::PathHelper::AppendPath(folder, entries->path().filename().string());
        if (subfolder.empty())
            continue;
        std::string found = findBelow(subfolder, name, visited);
        if (!found.empty())
            return found;
    }
    return std::string();
}

}  // namespace
