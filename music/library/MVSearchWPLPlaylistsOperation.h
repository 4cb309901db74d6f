#pragma once

#include "music/library/MVSearchPlaylistsInFoldersOperation.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

// Finds the WPL and ZPL playlists (SMIL documents) in the music folders, with
// the walk of the folder search.
class MVSearchWPLPlaylistsOperation : public MVSearchPlaylistsInFoldersOperation {
public:
    static std::shared_ptr<MVSearchWPLPlaylistsOperation> create(const std::vector<std::string>& folders);

    int sourceType() const override;

protected:
    explicit MVSearchWPLPlaylistsOperation(const std::vector<std::string>& folders);

    Music::LocalPlaylistInfo parsePlaylistFile(const std::string& path) override;
    std::set<std::string> playlistExtensions() const override;
};
