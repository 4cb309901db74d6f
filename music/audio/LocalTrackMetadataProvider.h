#pragma once

#include "music/audio/TrackMetadata.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Music {

class TrackReader;

// Caches the metadata of local files by path (absent answers included) and
// reads one file at most once at a time; different files load in parallel.
class LocalTrackMetadataProvider {
public:
    LocalTrackMetadataProvider() = default;
    virtual ~LocalTrackMetadataProvider() = default;
    LocalTrackMetadataProvider(const LocalTrackMetadataProvider&) = delete;
    LocalTrackMetadataProvider& operator=(const LocalTrackMetadataProvider&) = delete;

    // The cached or newly loaded metadata; for an empty path an empty record,
    // not cached. The caller that already holds the current reader of the
    // path's file passes it, so that a provider able to take what it needs
    // from the reader does not open the file again.
    std::optional<TrackMetadata> metadata(const std::string& path, const TrackReader* reader = nullptr);

    // reader: as for metadata, may be empty.
    virtual std::optional<TrackMetadata> loadMetadata(const std::string& path, const TrackReader* reader) = 0;

private:
    std::recursive_mutex mutex_;
    // Never removed or refreshed.
    std::map<std::string, std::optional<TrackMetadata>> cache_;
    // An entry exists only while the metadata of that path is being read.
    std::map<std::string, std::shared_ptr<std::recursive_mutex>> creationLocks_;
};

}  // namespace Music
