/*
 * Matches recorded uploads with a folder's listing and puts their tracks back into playlists. The
 * constructor keeps the uploads listed at their recorded size and indexes them by entry; place and
 * fill then build playlists from that index, through placeInto or rebuild, with trackFor making
 * the tracks. The index does not change after construction.
 */
#include "music/sync/watchlibrary/WholeUploads.h"

#include "music/sync/watchlibrary/WatchLayout.h"

#include <set>

namespace Music {

namespace {

// Maps each file directly in the listed folder to its length. If a path is listed twice, emplace
// keeps the first length.
std::map<std::string, uint64_t> listedLengths(const WebDav::FolderContent& listing) {
    std::map<std::string, uint64_t> lengths;
    for (const std::shared_ptr<WebDav::ObjectInfo>& child : listing.children) {
        if (child && !child->isCollection && WatchLayout::isListedChild(listing, *child))
            lengths.emplace(child->path.str(), child->contentLength);
    }
    return lengths;
}

}  // namespace

WholeUploads::WholeUploads(const std::vector<UploadRecord::Upload>& recorded, const WebDav::FolderContent& listing)
    : WholeUploads(recorded, listedLengths(listing)) {}

WholeUploads::WholeUploads(const std::vector<UploadRecord::Upload>& recorded,
                           const std::map<std::string, uint64_t>& lengths) {
    for (const UploadRecord::Upload& upload : recorded) {
        const auto listed = lengths.find(upload.path);
        // A negative size is refused before the cast, which would turn -1 into the largest
        // uint64_t value and make it comparable with a listed length.
        if (listed == lengths.end() || upload.size < 0 || listed->second != uint64_t(upload.size))
            continue;
        // Taken before the push_back, so that it is the position of the upload about to be added.
        const size_t index = uploads_.size();
        uploads_.push_back({upload.path, upload.key, upload.size, upload.metadata, upload.playlistName,
                            upload.identity});
        for (const std::string& entry : upload.sourcePaths) {
            // emplace leaves a known entry alone, so a repeated one is pointed at the later upload
            // by hand, while entries_ keeps its first position. Upload 0 for x and y, then upload
            // 1 for x, give x the index 1, y the index 0, and entries_ x, y.
            const auto [at, first] = byEntry_.emplace(entry, index);
            if (first)
                entries_.push_back(entry);
            else
                at->second = index;
        }
    }
}

RemoteTrackPtr WholeUploads::trackFor(const std::string& entry) const {
    const auto found = byEntry_.find(entry);
    if (found == byEntry_.end())
        return nullptr;
    const Whole& upload = uploads_[found->second];
    RemoteTrack::Builder builder;
    builder.track()->metadata = upload.metadata;
    builder.setKey(upload.key);
    builder.setSize(upload.size);
    builder.setPath(upload.path, true);
    return builder.build();
}

std::shared_ptr<const RemotePlaylist> WholeUploads::place(const std::shared_ptr<const RemotePlaylist>& playlist,
                                                          const WebDav::Path& file) const {
    // empty() looks at the entries, not at uploads_: an upload without source paths adds no entry,
    // and rebuild calls entries_.back(), which needs at least one.
    if (empty())
        return nullptr;
    return playlist ? placeInto(playlist, true) : rebuild(file);
}

std::shared_ptr<const RemotePlaylist> WholeUploads::fill(const std::shared_ptr<const RemotePlaylist>& playlist) const {
    if (empty() || !playlist)
        return nullptr;
    return placeInto(playlist, false);
}

std::shared_ptr<const RemotePlaylist> WholeUploads::placeInto(const std::shared_ptr<const RemotePlaylist>& playlist,
                                                              bool withNew) const {
    RemotePlaylist::Builder builder(std::static_pointer_cast<const Playlist>(playlist));
    builder.setRemotePath(playlist->remotePath);
    bool placed = false;
    std::set<std::string> named;
    for (const RemotePlaylist::ItemPtr& item : playlist->items) {
        // The name is noted whether or not the item has a track, so that the loop over entries_
        // below does not add it a second time.
        named.insert(item->id.key);
        RemoteTrackPtr track = item->track;
        // A track already present on the watch wins over the record. An item with neither a
        // present track nor a recorded upload still goes in as it was, so no entry of the playlist
        // is dropped.
        if (!track || track->state != RemoteTrack::Present) {
            if (RemoteTrackPtr recorded = trackFor(item->id.key)) {
                track = std::move(recorded);
                placed = true;
            }
        }
        builder.content()->addItem(item->id.key, track);
    }
    // The file was last written before these tracks reached the watch: the
    // playlist is still being built, and they are its next entries.
    for (const std::string& entry : entries_) {
        // The identity test keeps out entries whose latest whole upload was made for another
        // playlist. The at() cannot throw, as each name in entries_ is also a key of byEntry_.
        if (withNew && !named.count(entry) &&
            uploads_[byEntry_.at(entry)].identity.text == playlist->description.identity.text) {
            builder.content()->addItem(entry, trackFor(entry));
            placed = true;
        }
    }
    // Null tells the caller that nothing was placed, even though a copy was built on the way.
    return placed ? builder.build() : nullptr;
}

std::shared_ptr<const RemotePlaylist> WholeUploads::rebuild(const WebDav::Path& file) const {
    // A folder holds one playlist's files: the last upload names it.
    const Whole& last = uploads_[byEntry_.at(entries_.back())];
    RemotePlaylist::Builder builder;
    PlaylistDescription& description = builder.playlist()->description;
    description.name = last.playlistName;
    description.identity = last.identity;
    description.sourceType = last.identity.sourceId.empty() ? 1 : 0;
    builder.setRemotePath(file.str());
    for (const std::string& entry : entries_) {
        if (uploads_[byEntry_.at(entry)].identity.text == last.identity.text)
            builder.content()->addItem(entry, trackFor(entry));
    }
    return builder.build();
}

}  // namespace Music
