#include "music/sync/watchlibrary/UnreadFolders.h"

#include "music/sync/watchlibrary/UploadRecord.h"

namespace Music {

UnreadFolders::UnreadFolders(const std::set<std::string>& playlistFiles, UploadRecord* record,
                             const Identities& known, const HoldBacks& holdBacks, const Reasons& reasons) {
    for (const std::string& path : playlistFiles) {
        File& file = files_[path];
        const auto reason = reasons.find(path);
        if (reason != reasons.end())
            file.reason = reason->second;
        const auto bound = holdBacks.find(path);
        const HoldBack holdBack = bound == holdBacks.end() ? HoldBack::Any : bound->second;
        if (holdBack == HoldBack::None)
            continue;
        const auto identity = known.find(path);
        bool told = identity != known.end() && !identity->second.empty();
        if (told)
            file.identities.insert(identity->second);
        if (record) {
            for (const UploadRecord::Upload& upload : record->uploadsIn(WebDav::Path(path).parent())) {
                if (!upload.identity.text.empty()) {
                    file.identities.insert(upload.identity.text);
                    told = true;
                }
            }
        }
        file.holdsUnknown = !told && holdBack == HoldBack::Any;
    }
}

std::vector<WebDav::Path> UnreadFolders::folders() const {
    std::set<WebDav::Path> folders;
    for (const auto& file : files_)
        folders.insert(WebDav::Path(file.first).parent());
    return std::vector<WebDav::Path>(folders.begin(), folders.end());
}

std::vector<UnreadFolders::Folder> UnreadFolders::foldersWithReasons() const {
    std::map<WebDav::Path, Folder> byPath;
    for (const auto& file : files_) {
        const Folder folder = folderOf(file);
        byPath.emplace(folder.path, folder);
    }
    std::vector<Folder> folders;
    for (const auto& entry : byPath)
        folders.push_back(entry.second);
    return folders;
}

std::optional<UnreadFolders::Folder> UnreadFolders::folderAt(const WebDav::Path& path) const {
    for (const auto& file : files_) {
        if (WebDav::Path(file.first).parent() == path)
            return folderOf(file);
    }
    return std::nullopt;
}

std::optional<UnreadFolders::Folder> UnreadFolders::folderFor(const PlaylistDescription& description) const {
    for (const auto& file : files_) {
        if (file.second.identities.count(description.identity.text))
            return folderOf(file);
    }
    for (const auto& file : files_) {
        if (file.second.holdsUnknown)
            return folderOf(file);
    }
    return std::nullopt;
}

bool UnreadFolders::mayHold(const PlaylistDescription& description) const {
    return folderFor(description).has_value();
}

UnreadFolders::Folder UnreadFolders::folderOf(const std::pair<const std::string, File>& file) {
    return Folder{WebDav::Path(file.first).parent(), file.second.reason};
}

}  // namespace Music
