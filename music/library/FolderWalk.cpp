#include "music/library/FolderWalk.h"

#include <filesystem>
#include <set>
#include <system_error>

namespace Music {
namespace {

void listInto(const std::string& folder, const std::function<bool()>& stop, std::set<std::string>& visited,
              std::vector<std::string>& files) {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(folder, error);
    if (error || !visited.insert(canonical.string()).second)
        return;
    std::filesystem::directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::directory_iterator() && !stop(); entries.increment(error)) {
        const std::string path = entries->path().string();
        std::error_code typeError;
        if (entries->is_directory(typeError))
            listInto(path, stop, visited, files);
        else
            files.push_back(path);
    }
}

}  // namespace

std::vector<std::string> listFilesBelow(const std::string& folder, const std::function<bool()>& stop) {
    std::vector<std::string> files;
    std::set<std::string> visited;
    listInto(folder, stop, visited, files);
    return files;
}

}  // namespace Music
