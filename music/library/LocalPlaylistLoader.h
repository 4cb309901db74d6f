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
class LocalTrackTable;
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
    // reader provider nothing is loaded. With a track table, an entry takes
    // the table's track of its file when that track is the same as the one
    // the entry would make.
    LocalPlaylistLoader(std::shared_ptr<LocalTrackMetadataProvider> metadataProvider,
                        std::shared_ptr<TrackReaderProvider> readerProvider,
                        std::shared_ptr<LocalTrackTable> trackTable = nullptr);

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
    // Adds the entry's item to the playlist under construction.
    void addEntry(LocalPlaylist::Builder& builder, const LocalTrackInfo& entry, TrackMetadata metadata,
                  std::shared_ptr<TrackReader> reader) const;

    std::shared_ptr<LocalTrackMetadataProvider> metadataProvider;
    std::shared_ptr<TrackReaderProvider> readerProvider;
    std::shared_ptr<LocalTrackTable> trackTable;
};

}  // namespace Music
