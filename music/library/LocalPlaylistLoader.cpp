/*
 * Walks a playlist's entries in order, finds a reader and metadata for each one that has a path,
 * and adds its track to a builder. quickLoad asks only for cached readers and reports whether load
 * should follow; load may create readers and ask for fresh metadata. Both pass through accepts
 * first and end each entry in addEntry, which prefers a track object from the shared table. A map
 * local to the call lets entries with the same path share one reader.
 */
#include "music/library/LocalPlaylistLoader.h"

#include "music/audio/LocalTrackMetadataProvider.h"
#include "music/audio/TrackReaderProvider.h"
#include "music/library/LocalTrackTable.h"

#include <optional>
#include <utility>

namespace Music {

LocalPlaylistLoader::LocalPlaylistLoader(std::shared_ptr<LocalTrackMetadataProvider> metadataProvider,
                                         std::shared_ptr<TrackReaderProvider> readerProvider,
                                         std::shared_ptr<LocalTrackTable> trackTable)
    : metadataProvider(std::move(metadataProvider)),
      readerProvider(std::move(readerProvider)),
      trackTable(std::move(trackTable)) {}

// A source device is required, but either a source id or a source location is enough beside it.
bool LocalPlaylistLoader::accepts(const LocalPlaylistInfo& info) const {
    const PlaylistIdentity& identity = info.description.identity;
    return readerProvider && !identity.sourceDevice.empty() &&
           !(identity.sourceId.empty() && identity.sourceLocation.empty());
}

LocalPlaylistLoader::QuickLoadResult LocalPlaylistLoader::quickLoad(const LocalPlaylistInfo& info) const {
    QuickLoadResult result;
    if (!accepts(info))
        return result;

    LocalPlaylist::Builder builder;
    builder.playlist()->description = info.description;
    ReaderMap readers;
    bool readerMissing = false;
    for (const LocalTrackInfo& entry : info.tracks) {
        if (entry.path.empty())
            continue;
        std::shared_ptr<TrackReader> reader;
        auto known = readers.find(entry.path);
        if (known != readers.end()) {
            // The reader's age need not be asked again: a stale one set readerMissing when it was
            // first found.
            reader = known->second;
        } else {
            bool current = false;
            reader = readerProvider->cachedReader(entry.path, &current);
            // Only a reader that was found is noted, so a file without one is looked up again at
            // its next entry.
            if (reader)
                readers[entry.path] = reader;
            // A stale reader still serves the quick build; the full load
            // replaces it.
            if (!reader || !current)
                readerMissing = true;
        }

        // The reader may be null here; a track built from it gets the state NoReader, and the
        // playlist is then not complete.
        addEntry(builder, entry, entry.metadata, std::move(reader));
    }
    result.playlist = builder.build();
    // The metadata of a file can only be refreshed through the provider, so
    // with one set the quick build is never final.
    result.needsFullLoad = metadataProvider != nullptr || readerMissing;
    return result;
}

std::shared_ptr<const LocalPlaylist> LocalPlaylistLoader::load(const std::shared_ptr<const LocalPlaylist>& previous,
                                                               const LocalPlaylistInfo& info,
                                                               const CancellationCheck& cancel) const {
    if (!accepts(info))
        return nullptr;

    LocalPlaylist::Builder builder;
    // With a previous playlist, the description in info serves only the check in accepts.
    if (previous)
        builder.copyDescriptionFrom(previous);
    else
        builder.playlist()->description = info.description;
    ReaderMap readers;
    // Cancelling does not leave the loop: the entries still to come are added by cheaper means, so
    // the result is not cut short.
    bool cancelled = false;
    for (const LocalTrackInfo& entry : info.tracks) {
        if (entry.path.empty())
            continue;
        const std::string& itemKey = entry.itemKey();

        // The reader comes first: the metadata provider takes the file's tags
        // from it instead of opening the file once more.
        std::shared_ptr<TrackReader> reader;
        auto known = readers.find(entry.path);
        if (known != readers.end()) {
            reader = known->second;
        } else {
            reader = cancelled ? readerProvider->cachedReader(entry.path) : readerProvider->reader(entry.path);
            // The stub is noted in the map like a real reader, so a file whose reader could not be
            // had is not tried again at its next entry.
            if (!reader)
                reader = readerProvider->stubReader();
            readers[entry.path] = reader;
        }

        TrackMetadata metadata = entry.metadata;
        if (cancelled) {
            // Matched by item id, so each occurrence of a file keeps its own
            // metadata.
            if (previous) {
                // The id is made before addEntry puts this entry's own item into the content, as
                // it has to be the id that the item is about to get.
                const std::string id = builder.content()->makeUniqueItemId(itemKey).text;
                auto item = previous->itemForId(id);
                if (item && item->track)
                    metadata = item->track->metadata;
            }
        } else if (metadataProvider) {
            // Without an answer from the provider the entry's own metadata stays as it is.
            std::optional<TrackMetadata> loaded = metadataProvider->metadata(entry.path, reader.get());
            if (loaded)
                metadata.updateFrom(*loaded);
        }

        addEntry(builder, entry, std::move(metadata), std::move(reader));

        // Asked after an entry has been added, so the first one is loaded in full even if the
        // answer is Cancel from the start. With three entries and Cancel at the first question,
        // entries 2 and 3 are finished from the cache, and the check is not called again.
        if (cancel && !cancelled && cancel() == MV::CancellationResult::Cancel)
            cancelled = true;
    }
    return builder.build();
}

void LocalPlaylistLoader::addEntry(LocalPlaylist::Builder& builder, const LocalTrackInfo& entry,
                                   TrackMetadata metadata, std::shared_ptr<TrackReader> reader) const {
    const auto content = builder.content();
    // Metadata and reader are not moved here, because a new track may still need them below.
    const LocalTrackPtr shared = trackTable ? trackTable->find(entry.path, entry.sourceId, metadata, reader) : nullptr;
    // A file's second entry in one playlist needs a track object of its own:
    // the playlist gives the same object the same item.
    if (shared && !content->itemForTrack(shared)) {
        content->addItem(entry.itemKey(), shared);
        return;
    }
    LocalTrack::Builder trackBuilder;
    // setInfo comes first, since it writes the entry's own metadata into the track and would undo
    // the line after it. The reader must be set before build(), which derives state, key and size
    // from it.
    trackBuilder.setInfo(entry);
    trackBuilder.track()->metadata = std::move(metadata);
    trackBuilder.track()->reader = std::move(reader);
    const LocalTrackPtr track = trackBuilder.build();
    // When the table already had a fitting track, that one stays there, and the extra object
    // serves this playlist alone.
    if (trackTable && !shared)
        trackTable->remember(track);
    content->addItem(entry.itemKey(), track);
}

}  // namespace Music
