#include "music/sync/watchlibrary/UnreadPlaylists.h"

#include "music/sync/jspf/JSPFWriter.h"
#include "music/sync/watchlibrary/FolderNotes.h"
#include "music/sync/watchlibrary/RemotePlaylistUpdater.h"
#include "music/sync/watchlibrary/UploadRecord.h"
#include "toolkit/LogRoute.h"

namespace Music {

void UnreadPlaylists::setLastShown(const std::map<std::string, std::shared_ptr<const RemotePlaylist>>& playlists) {
    lastShown_.clear();
    for (const auto& entry : playlists) {
        if (entry.second)
            lastShown_[entry.second->remotePath] = entry.second;
    }
}

void UnreadPlaylists::keep(const std::string& path, RemotePlaylistUpdater* updater) {
    paths_.noteLeftUnread(path);
    if (!updater || updater->loaded())
        return;
    const auto shown = lastShown_.find(path);
    if (shown == lastShown_.end())
        return;
    // Taken as the file the watch holds: unchanged, nothing of it is written.
    updater->setLoaded(shown->second, JSPF::writePlaylist(shown->second)->identifier);
}

void UnreadPlaylists::countUnread(const std::string& path, int how) {
    if (paths_.noteUnread(path, how))
        logWarningFormat("[UnreadPlaylists] %s could not be read at %u readings in a row (%d): from now on it holds "
                         "back only the playlists known to be in it",
                         WebDav::Path(path).parent().str().c_str(), PathRecord::kReadingsBeforeBound, how);
}

void UnreadPlaylists::forgetShown(const std::string& path) {
    lastShown_.erase(path);
}

std::set<std::string> UnreadPlaylists::lastShownFiles() const {
    std::set<std::string> files;
    for (const auto& shown : lastShown_)
        files.insert(shown.first);
    return files;
}

bool UnreadPlaylists::keepsAsItIs(const std::string& path) const {
    if (!contains(path))
        return false;
    logWarningFormat("[UnreadPlaylists] %s could not be read: its playlist file stays as it is until a reading "
                     "agrees",
                     WebDav::Path(path).parent().str().c_str());
    return true;
}

void UnreadPlaylists::markRead(const std::string& path) {
    paths_.noteRead(path);
}

void UnreadPlaylists::clear() {
    paths_.beginReading();
}

UnreadFolders::HoldBacks UnreadPlaylists::holdBacks(const std::set<std::string>& files) const {
    UnreadFolders::HoldBacks holdBacks;
    for (const std::string& path : files) {
        const UnreadFolders::HoldBack holdBack = paths_.holdBackOf(path);
        if (holdBack != UnreadFolders::HoldBack::Any)
            holdBacks[path] = holdBack;
    }
    return holdBacks;
}

UnreadFolders::Reasons UnreadPlaylists::reasons(const std::set<std::string>& files) const {
    UnreadFolders::Reasons reasons;
    for (const std::string& path : files) {
        const UnreadFolders::Reason reason = paths_.reasonOf(path);
        if (reason != UnreadFolders::Reason::Unreached)
            reasons[path] = reason;
    }
    return reasons;
}

std::vector<WebDav::Path> UnreadPlaylists::folders() const {
    return UnreadFolders(files(), nullptr).folders();
}

std::vector<WebDav::Path> UnreadPlaylists::unknownFolders(const Updaters& updaters) const {
    std::set<std::string> unknown;
    for (const std::string& path : files()) {
        const auto found = updaters.find(path);
        if (found == updaters.end() || !found->second->loaded())
            unknown.insert(path);
    }
    return UnreadFolders(unknown, nullptr).folders();
}

UnreadFolders UnreadPlaylists::contents(const Updaters& updaters, FolderNotes& notes, UploadRecord* record) const {
    return contentsOf(files(), updaters, notes, record);
}

std::optional<UnreadFolders> UnreadPlaylists::shown(const Updaters& updaters, FolderNotes& notes,
                                                    UploadRecord* record) const {
    std::set<std::string> files = this->files();
    for (const std::string& path : paths_.deletesInDoubt()) {
        const auto found = updaters.find(path);
        if (found != updaters.end() && found->second->loaded())
            files.insert(path);
    }
    if (files.empty())
        return std::nullopt;
    return contentsOf(files, updaters, notes, record);
}

UnreadFolders UnreadPlaylists::contentsOf(const std::set<std::string>& files, const Updaters& updaters,
                                          FolderNotes& notes, UploadRecord* record) const {
    UnreadFolders::Identities known;
    for (const std::string& path : files) {
        const auto found = updaters.find(path);
        const std::shared_ptr<const RemotePlaylist> held =
            found == updaters.end() ? nullptr : found->second->loaded();
        std::string identity = held ? held->description.identity.text : std::string();
        if (identity.empty())
            identity = notes.identityIn(path);
        if (!identity.empty())
            known[path] = identity;
    }
    return UnreadFolders(files, record, known, holdBacks(this->files()), reasons(files));
}

bool UnreadPlaylists::mayHold(const PlaylistDescription& description, const Updaters& updaters, FolderNotes& notes,
                              UploadRecord* record) const {
    if (empty())
        return false;
    return contents(updaters, notes, record).mayHold(description);
}

std::vector<std::string> UnreadPlaylists::unnamedCopies(const Updaters& updaters, const std::set<std::string>& named,
                                                        FolderNotes& notes, UploadRecord* record) const {
    std::vector<std::string> copies;
    if (empty())
        return copies;
    const UnreadFolders unread = contents(updaters, notes, record);
    for (const auto& entry : updaters) {
        const std::shared_ptr<const RemotePlaylist>& loaded = entry.second->loaded();
        if (loaded && !named.count(entry.first) && !contains(entry.first) && unread.mayHold(loaded->description))
            copies.push_back(entry.first);
    }
    return copies;
}

}  // namespace Music
