#pragma once

#include <memory>
#include <string>
#include <vector>

class MVLocalTrackMetadataProvider;
class MVMusicSettings;

// What one scan of the local playlists searches, read from the music settings
// when the scan starts.
class MVLocalPlaylistsManagerScanParams {
public:
    static std::shared_ptr<MVLocalPlaylistsManagerScanParams> create(MVMusicSettings& settings);

    // Same folders in the same order, and the same iTunes choice.
    bool sameSearchAs(const MVLocalPlaylistsManagerScanParams& other) const;

    // Existing folders and files as configured, library names replaced by
    // their folders; other entries are dropped.
    std::vector<std::string> musicFolders;
    bool searchITunes = true;
    // New for every scan, so that each file's metadata is read once per scan.
    std::shared_ptr<MVLocalTrackMetadataProvider> metadataProvider;
};
