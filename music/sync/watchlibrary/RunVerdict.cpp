#include "music/sync/watchlibrary/RunVerdict.h"

#include "music/library/MergedPlaylist.h"
#include "music/sync/engine/SyncError.h"

#include <algorithm>

namespace Music {

namespace {

constexpr int kCommunication = static_cast<int>(SyncError::CommunicationFailure);
constexpr int kOutOfSpace = static_cast<int>(SyncError::OutOfSpace);
constexpr int kLeftShort = static_cast<int>(SyncError::GenericFailure);
constexpr int kServerFailure = static_cast<int>(SyncError::ServerFailure);
constexpr int kWatchFull = static_cast<int>(SyncError::InsufficientStorage);
// An upload's body could not be sent: the WebDAV client's code, which the
// sync's codes share with a refused reservation.
constexpr int kSendFailed = static_cast<int>(WebDav::Error::UploadFailed);

bool listsOnlyHeldFiles(const RemotePlaylist& playlist) {
    return std::none_of(playlist.tracks.begin(), playlist.tracks.end(),
                        [](const RemoteTrackPtr& track) { return !track || track->isInvalid(); });
}

}  // namespace

std::vector<std::string> RunVerdict::shortfalls(const LibraryReadBack& library, const Choice& choice, bool reserved) {
    std::vector<std::string> found;
    if (!library.read)
        found.push_back("the library was not read");
    for (const std::string& file : library.unreadFiles)
        found.push_back(file + " could not be read");
    for (const auto& held : library.playlists) {
        if (held.second && !listsOnlyHeldFiles(*held.second))
            found.push_back(held.first + " lists files the watch lacks");
        // A reading deletes a playlist that lists no file: one still held
        // is one whose delete the watch refused.
        else if (held.second && !RemotePlaylist::fromPlaylist(held.second))
            found.push_back(held.first + " lists no file but the watch keeps it");
    }
    for (const std::string& file : library.hiddenCopies)
        found.push_back(file + " holds a copy of a playlist another file holds too");
    for (const std::string& file : library.filesInDoubt)
        found.push_back(file + " may still be on the watch: its delete was answered with a failure");
    if (!library.masterAgrees)
        found.push_back("the master playlist does not name exactly the playlist files");
    if (!library.allTracksAgrees)
        found.push_back("the all-tracks playlist does not list exactly the playlists' tracks");
    if (!reserved)
        found.push_back("the reservation of room was not made from the reading");
    for (const std::shared_ptr<const LocalPlaylist>& local : choice.chosen) {
        if (!local)
            continue;
        const std::string& identity = local->description.identity.text;
        // A playlist the user both chose and unchose is deleted, as the
        // plan does.
        if (choice.unchosen.count(identity) != 0)
            continue;
        const auto held = library.playlists.find(identity);
        const std::shared_ptr<const RemotePlaylist> remote = held == library.playlists.end() ? nullptr : held->second;
        const std::shared_ptr<MergedPlaylist> merged = MergedPlaylist::create(local, remote);
        const int state = merged ? merged->state : MergedPlaylist::LocalOnly;
        if (state == MergedPlaylist::NothingToSync)
            continue;
        if (state != MergedPlaylist::InSync)
            found.push_back(identity + " is chosen but not on the watch as it is here");
        else if (library.named.count(identity) == 0)
            found.push_back(identity + " is chosen but the master playlist does not name it");
    }
    for (const std::string& identity : choice.unchosen) {
        if (library.playlists.count(identity) != 0)
            found.push_back(identity + " is unchosen but still on the watch");
    }
    return found;
}

std::optional<int> RunVerdict::decide(const LibraryReadBack& library, const Choice& choice, const Causes& causes) {
    if (shortfalls(library, choice, causes.reserved).empty())
        return std::nullopt;
    return failureFrom(library, causes);
}

int RunVerdict::failureFrom(const LibraryReadBack& library, const Causes& causes) {
    if (causes.stop == kOutOfSpace)
        return kOutOfSpace;
    // A watch that failed its writes one after the other answered all the
    // same: the run left playlists short.
    if (causes.stop == kServerFailure)
        return kLeftShort;
    const auto any = [&causes](const auto& test) {
        return std::any_of(causes.operationErrors.begin(), causes.operationErrors.end(), test);
    };
    // A link that failed during a transfer is an interrupted transfer, which
    // the screens try again once the watch is found anew.
    if (any([](int error) { return isCommunicationErrorCode(error) || error == kSendFailed; }))
        return kCommunication;
    if (library.refusal == WebDav::Error::InsufficientStorage || any([](int error) { return error == kWatchFull; }))
        return kOutOfSpace;
    // Files the watch refused, folders it did not let be read: the screens
    // keep those playlists' choices and the watch connected.
    return kLeftShort;
}

}  // namespace Music
