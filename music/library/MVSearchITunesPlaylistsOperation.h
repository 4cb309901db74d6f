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

protected:
    explicit MVSearchITunesPlaylistsOperation(const std::vector<std::string>& folders);

    void search() override;

private:
    std::vector<std::unique_ptr<MVITunesPlaylist>> loadPlaylists();
    std::string findLibraryFile();
    std::string searchFolders(const char* name);
    void reportPlaylists(const std::vector<std::unique_ptr<MVITunesPlaylist>>& playlists);

    // Sorted byte-wise, duplicates merged.
    const std::set<std::string> folders_;
};
