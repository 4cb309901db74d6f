#pragma once

#include "music/library/PlaylistIdentity.h"
#include "music/sync/watchlibrary/FolderNotes.h"
#include "music/sync/watchlibrary/RemotePlaylistUpdater.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Music {

// Holds back removals that would leave the watch without any playlist, or
// without any playlist of this computer, unless the user's choice asked for
// each of them; so also the deletes of audio files that would leave the
// watch without any. A library misread (a playlist file taken for an empty one, a
// watch taken for an empty one) must never take the whole library off the
// watch, nor everything this computer put there while another computer's
// playlists stay, nor a local one (every track of every playlist taken for
// gone) every audio file, while a user who unticks every playlist still may: an
// untick of all is an untick of each playlist, each in the choice.
class RemovalGuard {
public:
    using Updaters = std::map<std::string, std::shared_ptr<RemotePlaylistUpdater>>;

    // A playlist file that is to go, and the playlist it holds.
    struct Removal {
        std::string path;
        PlaylistIdentity identity;
    };

    // What a run takes off the watch and what it keeps there.
    struct Weighed {
        std::vector<Removal> removals;
        // The computers (their machine ids) of the playlists that stay.
        std::vector<std::string> staying;
        // A folder the library could not read stays, and may hold any
        // playlist.
        bool unreadFoldersStay = false;
    };

    // The watch's audio files against what a run's plans do with them.
    struct Files {
        // What the watch holds, as the library knows it.
        std::set<std::string> held;
        // What the plans of the run's uploads delete: replaced tracks, and
        // the files of entries they no longer keep.
        std::set<std::string> planned;
        // The files of the playlists the user unticked.
        std::set<std::string> chosen;
        // What the plans send.
        std::set<std::string> sent;
    };

    // The identities of the playlists the user's choice takes off the watch.
    void setChosen(std::set<std::string> identities);
    // The machine id of this computer; none: no playlist counts as its own.
    void setThisComputer(std::string machineId);

    // The paths of the removals to hold back of those the updaters stand
    // for: a playlist the watch holds that is no longer desired, and one a
    // reading found emptied.
    std::vector<std::string> heldBack(const Updaters& updaters, bool unreadFoldersStay) const;

    // The rule itself: none while a folder that could not be read stays;
    // every unchosen removal when no playlist stays; every unchosen removal
    // of this computer's playlists when none of its own stays; else none.
    static std::vector<std::string> heldBack(const Weighed& weighed, const std::set<std::string>& chosen,
                                             const std::string& thisComputer);

    // The planned deletes to hold back: every one the user's choice does not
    // take, when the run would leave the watch without any audio file, each
    // it holds deleted and nothing sent; else none.
    static std::set<std::string> filesHeldBack(const Files& files);
    // Adds the files the playlist lists that the watch holds.
    static void addHeldFiles(const RemotePlaylist& playlist, std::set<std::string>& files);

    // Whether a playlist file read as listing no file the watch holds is in
    // question: it reads as a playlist without a single track, while the
    // folder's note tells of a playlist read there and its listing still
    // shows a file the note knew. An emptied playlist is weighed only then;
    // one that names tracks the watch lacks, or one the library knew as
    // empty, goes, as any playlist that lists no file.
    static bool inQuestion(const RemotePlaylist& read, const std::optional<FolderNotes::Note>& note,
                           const std::map<std::string, uint64_t>& listed);

private:
    std::set<std::string> chosen_;
    std::string thisComputer_;
};

}  // namespace Music
