#include "music/audio/MVLocalTrackMetadataProvider.h"

#include "music/audio/MVTrackReader.h"
#include "toolkit/MVMusicUtils.h"

#include <filesystem>
#include <system_error>

std::shared_ptr<MVLocalTrackMetadataProvider> MVLocalTrackMetadataProvider::create() {
    return std::make_shared<MVLocalTrackMetadataProvider>();
}

std::optional<Music::TrackMetadata> MVLocalTrackMetadataProvider::loadMetadata(const std::string& path) {
    // A pipe or a device would block the loading worker on open for ever.
    std::error_code error;
    if (path.empty() || !MVMusicUtils::isFile(path) || !std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    std::shared_ptr<MVTrackReader> reader = MVTrackReader::create(nullptr, path);
    Music::TrackMetadata metadata;
    metadata.title = MVTrackReader::titleFromProperties(*reader);
    metadata.artist = MVTrackReader::artistFromProperties(*reader);
    metadata.album = MVTrackReader::albumFromProperties(*reader);
    metadata.duration = reader->durationMs() < 0 ? 0 : static_cast<int>(reader->durationMs() / 1000);
    return metadata;
}
