#include "music/library/FolderWalk.h"

#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

namespace Music {
namespace {

// The folder's real path is known: a plain sub-folder's real path is its
// parent's joined with its name, so only folders reached through a link are
// resolved, and no folder costs a system call beyond its listing.
void listInto(const std::string& folder, const std::string& realFolder, const std::function<bool()>& stop,
              std::set<std::string>& visited, std::vector<std::string>& files) {
    if (!visited.insert(realFolder).second)
        return;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::directory_iterator() && !stop(); entries.increment(error)) {
        std::string path = entries->path().string();
        std::error_code typeError;
        if (!entries->is_directory(typeError)) {
            files.push_back(std::move(path));
            continue;
        }
        std::error_code linkError;
        if (!entries->is_symlink(linkError)) {
            listInto(path, realFolder + "/" + entries->path().filename().string(), stop, visited, files);
            continue;
        }
        const std::filesystem::path real = std::filesystem::canonical(path, linkError);
        if (!linkError)
            listInto(path, real.string(), stop, visited, files);
    }
}

}  // namespace

std::vector<std::string> listFilesBelow(const std::string& folder, const std::function<bool()>& stop) {
    std::vector<std::string> files;
    std::set<std::string> visited;
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(folder, error);
    if (!error)
        listInto(folder, real.string(), stop, visited, files);
    return files;
}

}  // namespace Music
