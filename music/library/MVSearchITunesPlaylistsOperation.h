#pragma once

#include "music/library/MVITunesPlaylist.h"
#include "music/library/MVSearchLocalPlaylistsOperation.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

// Reports the playlists of the user's iTunes library that hold at least one
// track, found through the library's XML export in the My Music folder or a
// folder of the music library.
class MVSearchITunesPlaylistsOperation : public MVSearchLocalPlaylistsOperation {
public:
    // Takes its folders from the music settings now.
    static std::shared_ptr<MVSearchITunesPlaylistsOperation> create();

    int sourceType() const override;

    // The playlist as the search reports it: one entry per track, each a
    // copy of its track's record that shares its texts.
    static Music::LocalPlaylistInfo describe(const MVITunesPlaylist& playlist);

protected:
    explicit MVSearchITunesPlaylistsOperation(const std::vector<std::string>& folders);

    void search() override;

private:
    // Each playlist is reported as soon as it is built, so that the tracks
    // of a large library are never all held at once.
    void loadAndReportPlaylists();
    std::string findLibraryFile();
    std::string searchFolders(const char* name);

    // Sorted byte-wise, duplicates merged.
    const std::set<std::string> folders_;
};
