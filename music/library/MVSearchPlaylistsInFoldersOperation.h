#pragma once

#include "music/library/MVSearchLocalPlaylistsOperation.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Finds the extended M3U playlists ("m3u", "m3u8") in the music folders and
// all their sub-folders. Subclasses read other playlist formats by replacing
// the parser, the extension set and the source type.
class MVSearchPlaylistsInFoldersOperation : public MVSearchLocalPlaylistsOperation {
public:
    static std::shared_ptr<MVSearchPlaylistsInFoldersOperation> create(const std::vector<std::string>& folders);

    int sourceType() const override;

    // Playlist files are read whole; a larger one is skipped rather than
    // allowed to exhaust the memory of the program.
    static constexpr std::uintmax_t MaxPlaylistFileSize = 16u * 1024u * 1024u;

protected:
    explicit MVSearchPlaylistsInFoldersOperation(const std::vector<std::string>& folders);

    void search() override;
    virtual void searchInFolder(const std::string& root);
    // The playlist the file describes; a default record for a file it rejects.
    virtual Music::LocalPlaylistInfo parsePlaylistFile(const std::string& path);
    // The whole file; empty when it cannot be read or is too large.
    virtual std::string readFileContent(const std::string& path);
    // The entry joined onto the playlist's folder; an absolute entry stands
    // for itself.
    virtual std::string resolvePath(const std::string& entry, const std::string& folder);
    virtual std::set<std::string> playlistExtensions() const;
    // Every file below the folder, sub-folders' files at their folder's place.
    virtual std::vector<std::string> listFiles(const std::string& folder);

    // True for a regular file small enough to be read whole; a larger one is
    // skipped with a warning.
    static bool isReadableFile(const std::string& path);
    // The file name of the path without its extension.
    static std::string fileTitle(const std::string& path);
    // The text with every malformed UTF-8 sequence replaced by U+FFFD, so that
    // names from files in other encodings can be shown and stored.
    static std::string validText(const std::string& text);
    // A record for the playlist file, with this computer as its device.
    static Music::LocalPlaylistInfo startRecord(const std::string& path, int sourceType);

private:
    Music::LocalTrackInfo makeM3UTrack(const std::string& entry, const std::string& information,
                                       const std::string& folder);

    std::set<std::string> folders_;
};
