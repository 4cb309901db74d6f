#pragma once

#include "music/audio/TrackMetadata.h"
#include "music/library/PlaylistIdentity.h"
#include "webdav/Path.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Music {

// The uploads one watch confirmed whole, and those whose every byte went out
// to it but whose answer was lost, kept on this computer. A sync writes the
// watch's library only now and then, so a watch lost in between holds whole
// files that no playlist lists yet, beside the rest of a cut upload; the
// record, with the length the watch lists, tells the two apart, and says
// what the whole ones hold, so that the library can list them instead of
// sending them again. One line of JSON per upload, appended as each upload
// ends, each on a line of its own; a line cut short by an abrupt end is
// skipped alone when read. Texts are kept as bytes: a file name on Linux need
// not be UTF-8. Only audio files in a playlist's folder, each named after its
// track's key, are ever recorded, so a damaged record can never list anything
// else as a track, nor a key that no file can be named after.
class UploadRecord {
public:
    struct Upload {
        // The audio file on the watch and its length as it was sent.
        std::string path;
        int64_t size = 0;
        // The track it holds.
        std::string key;
        TrackMetadata metadata;
        // The ids (item keys) of the playlist's entries it is the track of.
        std::vector<std::string> sourcePaths;
        // The playlist it was sent for.
        std::string playlistName;
        PlaylistIdentity identity;
    };

    // What a line holds of an upload stays within bounds whatever the
    // library's texts, as every upload of a playlist notes the playlist: its
    // texts are kept as the watch is given them (TrackMetadata::keptPart),
    // and its entries once each, the first kMostEntries of them. An upload
    // whose key or playlist identity (its three parts and their separators)
    // is longer than these is not kept, and is refused before anything of it
    // is copied.
    //
    // A content key is 32 hex digits, an MD5; twice that leaves room for
    // another form. A longer key would go into every entry of the playlist
    // file written from the line, as the track's identifier and location.
    static constexpr size_t kLongestKey = 64;
    // A machine id and a source id of at most 64 bytes each beside a path no
    // longer than Linux takes, with their two separators.
    static constexpr size_t kLongestIdentity = 64 + 64 + 4096 + 2;
    // Far more entries than a playlist names one song by: each becomes an
    // entry, with a track of its own, of the playlist file written from it.
    static constexpr size_t kMostEntries = 256;

    // The record of the watch with this wire id, in the user's local
    // application data.
    static std::shared_ptr<UploadRecord> forWatch(const std::string& wireId);
    // The path of a file of that watch's with the extension, beside its
    // record.
    static std::string pathFor(const std::string& wireId, const std::string& extension);

    // The file is read, and its folder made, when the record is first used.
    explicit UploadRecord(std::string filePath);

    void append(const Upload& upload);
    // The uploads into that folder, in the order they ended.
    std::vector<Upload> uploadsIn(const WebDav::Path& folder);
    // The folders it names uploads into, in path order.
    std::vector<WebDav::Path> folders();
    // Forgets every upload that keep refuses, in the file too. False when
    // the file could not be replaced: the record then holds every upload it
    // held, as the file still does, so that a later call tries again rather
    // than find nothing to forget.
    bool retain(const std::function<bool(const Upload&)>& keep);

    // Removes the temporary files that replacing a record (retain) or the
    // notes of a watch's folders (FolderNotes) left beside them when a
    // process ended in the middle; the number removed.
    static int removeLeftovers();

private:
    void load();

    const std::string filePath_;
    std::mutex mutex_;
    bool loaded_ = false;
    // By folder, each in the order the uploads ended: a library update asks
    // for every folder of the watch.
    std::map<std::string, std::vector<Upload>> byFolder_;
};

}  // namespace Music
