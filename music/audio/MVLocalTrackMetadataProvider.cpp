#include "music/audio/MVLocalTrackMetadataProvider.h"

#include "music/audio/MVTrackReader.h"
#include "toolkit/MVMusicUtils.h"

std::shared_ptr<MVLocalTrackMetadataProvider> MVLocalTrackMetadataProvider::create() {
    return std::make_shared<MVLocalTrackMetadataProvider>();
}

std::optional<Music::TrackMetadata> MVLocalTrackMetadataProvider::loadMetadata(const std::string& path) {
    if (path.empty() || !MVMusicUtils::isFile(path))
        return std::nullopt;
    std::shared_ptr<MVTrackReader> reader = MVTrackReader::create(nullptr, path);
    Music::TrackMetadata metadata;
    metadata.title = MVTrackReader::titleFromProperties(*reader);
    metadata.artist = MVTrackReader::artistFromProperties(*reader);
    metadata.album = MVTrackReader::albumFromProperties(*reader);
    metadata.duration = reader->durationMs() < 0 ? 0 : static_cast<int>(reader->durationMs() / 1000);
    return metadata;
}
