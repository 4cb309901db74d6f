#pragma once

#include "music/library/LocalPlaylist.h"
#include "music/library/LocalPlaylistInfo.h"
#include "toolkit/CancellationResult.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Music {

class LocalTrackMetadataProvider;
class TrackReader;
class TrackReaderProvider;

// Turns a playlist description with its entries into a local playlist whose
// tracks carry their readers. Reading a track is slow, so a quick build from
// the reader cache comes first and a full build, which creates readers and
// refreshes the metadata, follows when needed.
class LocalPlaylistLoader {
public:
    struct QuickLoadResult {
        // Empty when the input was refused.
        std::shared_ptr<const LocalPlaylist> playlist;
        bool needsFullLoad = false;
    };

    using CancellationCheck = std::function<MV::CancellationResult()>;

    // Without a metadata provider the entries' own metadata is kept; without a
    // reader provider nothing is loaded.
    LocalPlaylistLoader(std::shared_ptr<LocalTrackMetadataProvider> metadataProvider,
                        std::shared_ptr<TrackReaderProvider> readerProvider);

    // Never opens a file: takes the readers the provider already holds.
    QuickLoadResult quickLoad(const LocalPlaylistInfo& info) const;

    // Creates the missing readers and refreshes the metadata. Once the check
    // answers Cancel, the remaining entries are finished from previous and the
    // reader cache. Empty when the input is refused.
    std::shared_ptr<const LocalPlaylist> load(const std::shared_ptr<const LocalPlaylist>& previous,
                                              const LocalPlaylistInfo& info,
                                              const CancellationCheck& cancel) const;

private:
    using ReaderMap = std::map<std::string, std::shared_ptr<TrackReader>>;

    bool accepts(const LocalPlaylistInfo& info) const;

    std::shared_ptr<LocalTrackMetadataProvider> metadataProvider;
    std::shared_ptr<TrackReaderProvider> readerProvider;
};

}  // namespace Music
