/*
 * Turns the music settings into the input of one scan, and tells whether two such inputs would
 * search the same places.
 */
#include "music/library/MVLocalPlaylistsManagerScanParams.h"

#include "music/audio/MVLocalTrackMetadataProvider.h"
#include "music/library/MVWindowsLibrary.h"
#include "settings/MVMusicSettings.h"

#include <filesystem>
#include <system_error>

std::shared_ptr<MVLocalPlaylistsManagerScanParams> MVLocalPlaylistsManagerScanParams::create(
    MVMusicSettings& settings) {
    auto params = std::make_shared<MVLocalPlaylistsManagerScanParams>();
    for (const std::string& entry : settings.musicFolders()) {
        std::error_code error;
        // A directory, or else a file: std::filesystem::exists covers both.
        if (!entry.empty() && std::filesystem::exists(entry, error)) {
            params->musicFolders.push_back(entry);
            continue;
        }
        // An entry that is not on disk is taken as a library's name; one that yields no folders
        // adds nothing.
        for (const std::string& folder : MVWindowsLibrary::folders(entry))
            params->musicFolders.push_back(folder);
    }
    uint32_t searchITunes = 1;
    settings.readDword(MVMusicSettings::SearchITunesValue, searchITunes);
    // Only the value 1 turns the iTunes search on; 0 and 2 both leave it off.
    params->searchITunes = searchITunes == 1;
    params->metadataProvider = MVLocalTrackMetadataProvider::create();
    return params;
}

// The metadata provider is left out: it is new for every scan, so no two scans would ever match.
bool MVLocalPlaylistsManagerScanParams::sameSearchAs(const MVLocalPlaylistsManagerScanParams& other) const {
    return searchITunes == other.searchITunes && musicFolders == other.musicFolders;
}
