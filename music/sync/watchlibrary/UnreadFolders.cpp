#include "music/sync/watchlibrary/UnreadFolders.h"

#include "music/sync/watchlibrary/UploadRecord.h"

namespace Music {

UnreadFolders::UnreadFolders(const std::set<std::string>& playlistFiles, UploadRecord* record,
                             const Identities& known, const HoldBacks& holdBacks)
    : files_(playlistFiles) {
    for (const std::string& file : files_) {
        const auto bound = holdBacks.find(file);
        const HoldBack holdBack = bound == holdBacks.end() ? HoldBack::Any : bound->second;
        if (holdBack == HoldBack::None)
            continue;
        const auto identity = known.find(file);
        bool told = identity != known.end() && !identity->second.empty();
        if (told)
            identities_.insert(identity->second);
        if (record) {
            for (const UploadRecord::Upload& upload : record->uploadsIn(WebDav::Path(file).parent())) {
                if (!upload.identity.text.empty()) {
                    identities_.insert(upload.identity.text);
                    told = true;
                }
            }
        }
        holdsUnknown_ = holdsUnknown_ || (!told && holdBack == HoldBack::Any);
    }
}

std::vector<WebDav::Path> UnreadFolders::folders() const {
    std::set<WebDav::Path> folders;
    for (const std::string& file : files_)
        folders.insert(WebDav::Path(file).parent());
    return std::vector<WebDav::Path>(folders.begin(), folders.end());
}

bool UnreadFolders::mayHold(const PlaylistDescription& description) const {
    return holdsUnknown_ || identities_.count(description.identity.text) != 0;
}

}  // namespace Music
