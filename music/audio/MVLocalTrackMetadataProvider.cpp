/*
 * Supplies the loading step of the caching base class, taking the tags and duration from the
 * caller's reader when it fits the path and from a new one otherwise.
 */
#include "music/audio/MVLocalTrackMetadataProvider.h"

#include "music/audio/MVTrackReader.h"
#include "toolkit/MVMusicUtils.h"

#include <filesystem>
#include <system_error>

std::shared_ptr<MVLocalTrackMetadataProvider> MVLocalTrackMetadataProvider::create() {
    return std::make_shared<MVLocalTrackMetadataProvider>();
}

std::optional<Music::TrackMetadata> MVLocalTrackMetadataProvider::loadMetadata(const std::string& path,
                                                                                const Music::TrackReader* reader) {
    // A pipe or a device would block the loading worker on open for ever.
    std::error_code error;
    // With an error code the check does not throw; a failed query counts as no regular file.
    if (path.empty() || !MVMusicUtils::isFile(path) || !std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    // The caller's reader opened this file already and kept its tags.
    const auto* given = dynamic_cast<const MVTrackReader*>(reader);
    std::shared_ptr<MVTrackReader> own;
    if (!given || given->path() != path) {
        // own keeps the new reader alive while given, a plain pointer, is used below.
        own = MVTrackReader::create(nullptr, path);
        given = own.get();
    }
    Music::TrackMetadata metadata;
    metadata.title = MVTrackReader::titleFromProperties(*given);
    metadata.artist = MVTrackReader::artistFromProperties(*given);
    metadata.album = MVTrackReader::albumFromProperties(*given);
    // Whole seconds, rounded down: 215999 ms gives 215, and a negative duration gives 0.
    metadata.duration = given->durationMs() < 0 ? 0 : static_cast<int>(given->durationMs() / 1000);
    return metadata;
}
