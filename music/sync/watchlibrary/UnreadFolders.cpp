#include "music/sync/watchlibrary/UnreadFolders.h"

#include "music/sync/watchlibrary/UploadRecord.h"

namespace Music {

UnreadFolders::UnreadFolders(const std::set<std::string>& playlistFiles, const MasterPlaylist& master,
                             UploadRecord* record, const Identities& known)
    : files_(playlistFiles) {
    for (const auto& file : known) {
        if (files_.count(file.first) && !file.second.empty())
            identities_.insert(file.second);
    }
    for (const MasterPlaylist::Entry& entry : master.entries) {
        const auto identity = known.find(entry.path);
        if (files_.count(entry.path) && (identity == known.end() || identity->second.empty()))
            titles_.insert(entry.title);
    }
    if (!record)
        return;
    for (const WebDav::Path& folder : folders()) {
        for (const UploadRecord::Upload& upload : record->uploadsIn(folder)) {
            if (!upload.identity.text.empty())
                identities_.insert(upload.identity.text);
        }
    }
}

std::vector<WebDav::Path> UnreadFolders::folders() const {
    std::set<WebDav::Path> folders;
    for (const std::string& file : files_)
        folders.insert(WebDav::Path(file).parent());
    return std::vector<WebDav::Path>(folders.begin(), folders.end());
}

bool UnreadFolders::mayHold(const PlaylistDescription& description) const {
    return titles_.count(description.name) != 0 || identities_.count(description.identity.text) != 0;
}

}  // namespace Music
