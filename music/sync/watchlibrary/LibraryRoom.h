#pragma once

#include "music/sync/watchlibrary/FolderNotes.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/watchlibrary/RoomBeside.h"

#include <cstdint>
#include <map>
#include <string>

namespace Music {

class RemotePlaylist;

// What the library's files take on the watch beside its playlists, and the
// notes of each folder that let a later start count a folder it cannot read.
class LibraryRoom {
public:
    explicit LibraryRoom(PersonalMusicCache::InternalData& held);

    // The files of the playlist, by path: those present, or every one.
    static std::map<std::string, uint64_t> trackFiles(const RemotePlaylist* playlist, bool presentOnly);
    static uint64_t filesBytes(const std::map<std::string, uint64_t>& files);

    // The bytes held outside any playlist file: the music root's loose
    // files and what the playlist folders hold that no playlist lists.
    uint64_t looseBytes() const;
    // The room beside the playlists, strayBytes among it: the files outside
    // any playlist, each unread folder by its note, and what was sent since
    // into folders no listing has shown it in.
    RoomBeside beside(const PersonalMusicCache::PlaylistMap& playlists, uint64_t strayBytes) const;
    // What the library now knows of each folder; the folders the reading
    // could not read keep what was known before.
    FolderNotes::Notes folderNotes() const;
    // The notes kept, and a note of a room not known for each folder the
    // root's listing showed that none tells of: of a reading cut short
    // after that listing, which read none of them.
    FolderNotes::Notes listedFolderNotes() const;

private:
    PersonalMusicCache::InternalData& held_;
};

}  // namespace Music
