#pragma once

#include "music/audio/SharedText.h"
#include "music/audio/TrackMetadata.h"
#include "music/library/PlaylistIdentity.h"
#include "music/library/RemotePlaylist.h"
#include "music/sync/watchlibrary/UploadRecord.h"
#include "webdav/FolderContent.h"
#include "webdav/Path.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Music {

// The recorded uploads of one playlist folder that the watch still holds
// whole: listed in the folder's listing at the length the watch took. A file
// of another length is the rest of a cut upload, and counts for nothing.
class WholeUploads {
public:
    WholeUploads(const std::vector<UploadRecord::Upload>& recorded, const WebDav::FolderContent& listing);
    // The same from the lengths a listing showed, by file path.
    WholeUploads(const std::vector<UploadRecord::Upload>& recorded, const std::map<std::string, uint64_t>& listed);

    bool empty() const { return byEntry_.empty(); }

    // The playlist file's playlist with each entry that has no file on the
    // watch given the whole upload recorded for it, and the recorded entries
    // of the same playlist it does not name yet after its own; without a
    // playlist (no file, or one that did not read), a playlist of the
    // recorded entries. Empty when no upload found an entry.
    std::shared_ptr<const RemotePlaylist> place(const std::shared_ptr<const RemotePlaylist>& playlist,
                                                const WebDav::Path& file) const;
    // The playlist with each entry that has no file on the watch given the
    // whole upload recorded for it, and no entry more; empty when none was.
    std::shared_ptr<const RemotePlaylist> fill(const std::shared_ptr<const RemotePlaylist>& playlist) const;

private:
    // What a whole upload gives the tracks of its entries: each entry needs
    // a track object of its own, and they all share its texts.
    struct Whole {
        SharedText path;
        SharedText key;
        int64_t size = 0;
        TrackMetadata metadata;
        std::string playlistName;
        PlaylistIdentity identity;
    };

    RemoteTrackPtr trackFor(const std::string& entry) const;
    // withNew: the recorded entries of the playlist it does not name are
    // added after its own.
    std::shared_ptr<const RemotePlaylist> placeInto(const std::shared_ptr<const RemotePlaylist>& playlist,
                                                    bool withNew) const;
    std::shared_ptr<const RemotePlaylist> rebuild(const WebDav::Path& file) const;

    // The whole uploads, each kept once: one upload names every entry it is
    // the track of, so a copy under each entry would grow with the square of
    // their number. Then the index of each entry's last whole upload, and the
    // entries in the order of their first upload.
    std::vector<Whole> uploads_;
    std::map<std::string, size_t> byEntry_;
    std::vector<std::string> entries_;
};

}  // namespace Music
