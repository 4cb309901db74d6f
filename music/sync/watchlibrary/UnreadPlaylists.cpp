#include "music/sync/watchlibrary/UnreadPlaylists.h"

#include "music/sync/jspf/JSPFWriter.h"
#include "music/sync/watchlibrary/FolderNotes.h"
#include "music/sync/watchlibrary/RemotePlaylistUpdater.h"
#include "music/sync/watchlibrary/UploadRecord.h"
#include "toolkit/LogRoute.h"
#include "webdav/Error.h"

#include <optional>

namespace Music {

void UnreadPlaylists::setLastShown(const std::map<std::string, std::shared_ptr<const RemotePlaylist>>& playlists) {
    lastShown_.clear();
    for (const auto& entry : playlists) {
        if (entry.second)
            lastShown_[entry.second->remotePath] = entry.second;
    }
}

void UnreadPlaylists::keep(const std::string& path, RemotePlaylistUpdater* updater) {
    files_.insert(path);
    if (!updater || updater->loaded())
        return;
    const auto shown = lastShown_.find(path);
    if (shown == lastShown_.end())
        return;
    // Taken as the file the watch holds: unchanged, nothing of it is written.
    updater->setLoaded(shown->second, JSPF::writePlaylist(shown->second)->identifier);
}

void UnreadPlaylists::countUnread(const std::string& path, int how, bool unreadableForm, FolderNotes& notes) {
    if (unreadableForm)
        unreadableForms_.insert(path);
    if (!counted_.insert(path).second)
        return;
    auto streak = streaks_.find(path);
    if (streak == streaks_.end()) {
        const std::optional<FolderNotes::Note> note = notes.noteOf(WebDav::Path(path).parent().str());
        streak = streaks_.emplace(path, note ? note->unread : FolderNotes::UnreadStreak()).first;
    }
    if (streak->second.readings != 0 && streak->second.how == how)
        ++streak->second.readings;
    else
        streak->second = FolderNotes::UnreadStreak{how, 1};
    if (streak->second.readings == kReadingsBeforeBound)
        logWarningFormat("[UnreadPlaylists] %s could not be read at %u readings in a row (%d): from now on it holds "
                         "back only the playlists known to be in it",
                         WebDav::Path(path).parent().str().c_str(), kReadingsBeforeBound, how);
}

FolderNotes::UnreadStreak UnreadPlaylists::streakOf(const std::string& path) const {
    const auto found = streaks_.find(path);
    return found == streaks_.end() ? FolderNotes::UnreadStreak() : found->second;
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
    if (!files_.count(path))
        return false;
    logWarningFormat("[UnreadPlaylists] %s could not be read: its playlist file stays as it is until a reading "
                     "agrees",
                     WebDav::Path(path).parent().str().c_str());
    return true;
}

void UnreadPlaylists::markRead(const std::string& path) {
    files_.erase(path);
    unreadableForms_.erase(path);
    // Kept as read, so that the notes of an earlier reading do not bring an
    // ended streak back.
    streaks_[path] = FolderNotes::UnreadStreak();
}

void UnreadPlaylists::clear() {
    files_.clear();
    counted_.clear();
    unreadableForms_.clear();
}

UnreadFolders::HoldBacks UnreadPlaylists::holdBacks(const std::set<std::string>& files) const {
    UnreadFolders::HoldBacks holdBacks;
    for (const std::string& path : files) {
        if (unreadableForms_.count(path)) {
            holdBacks[path] = UnreadFolders::HoldBack::None;
            continue;
        }
        if (streakOf(path).readings >= kReadingsBeforeBound)
            holdBacks[path] = UnreadFolders::HoldBack::Known;
    }
    return holdBacks;
}

UnreadFolders::Reasons UnreadPlaylists::reasons(const std::set<std::string>& inDoubt) const {
    UnreadFolders::Reasons reasons;
    for (const std::string& path : inDoubt)
        reasons[path] = UnreadFolders::Reason::RemovalInDoubt;
    for (const std::string& path : files_) {
        if (unreadableForms_.count(path)) {
            reasons[path] = UnreadFolders::Reason::UnreadableForm;
            continue;
        }
        // A file this reading did not count was left unread as the link
        // went, or as the watch's answers about its root disagreed: no
        // answer of the watch about the file itself.
        const int how = counted_.count(path) ? streakOf(path).how : 0;
        if (how == int(WebDav::Error::HttpFailure) || how == int(WebDav::Error::NotFound))
            reasons[path] = UnreadFolders::Reason::Refused;
    }
    return reasons;
}

std::vector<WebDav::Path> UnreadPlaylists::folders() const {
    return UnreadFolders(files_, nullptr).folders();
}

std::vector<WebDav::Path> UnreadPlaylists::unknownFolders(const Updaters& updaters) const {
    std::set<std::string> unknown;
    for (const std::string& path : files_) {
        const auto found = updaters.find(path);
        if (found == updaters.end() || !found->second->loaded())
            unknown.insert(path);
    }
    return UnreadFolders(unknown, nullptr).folders();
}

UnreadFolders UnreadPlaylists::contents(const Updaters& updaters, FolderNotes& notes, UploadRecord* record,
                                        const std::set<std::string>& inDoubt) const {
    std::set<std::string> files = files_;
    const UnreadFolders::HoldBacks bounds = holdBacks(files_);
    files.insert(inDoubt.begin(), inDoubt.end());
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
    return UnreadFolders(files, record, known, bounds, reasons(inDoubt));
}

bool UnreadPlaylists::mayHold(const PlaylistDescription& description, const Updaters& updaters, FolderNotes& notes,
                              UploadRecord* record) const {
    if (files_.empty())
        return false;
    return contents(updaters, notes, record).mayHold(description);
}

std::vector<std::string> UnreadPlaylists::unnamedCopies(const Updaters& updaters, const std::set<std::string>& named,
                                                        FolderNotes& notes, UploadRecord* record) const {
    std::vector<std::string> copies;
    if (files_.empty())
        return copies;
    const UnreadFolders unread = contents(updaters, notes, record);
    for (const auto& entry : updaters) {
        const std::shared_ptr<const RemotePlaylist>& loaded = entry.second->loaded();
        if (loaded && !named.count(entry.first) && !files_.count(entry.first) && unread.mayHold(loaded->description))
            copies.push_back(entry.first);
    }
    return copies;
}

}  // namespace Music
