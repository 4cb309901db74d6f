#pragma once

#include "music/sync/jspf/MasterPlaylist.h"
#include "music/sync/watchlibrary/PathRecord.h"
#include "webdav/Client.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

namespace Music {

// The watch's master playlist: the entries it holds (loaded) and those it
// should hold (edited). It is written only when the two differ.
class MasterPlaylistUpdater {
public:
    // What it learns of the file goes into the record, which outlives it.
    static std::shared_ptr<MasterPlaylistUpdater> create(std::shared_ptr<PathRecord> paths);

    const std::shared_ptr<const MasterPlaylist>& loaded() const { return loaded_; }
    // The edited entries in their order.
    MasterPlaylist edited() const;

    // Reads the file; a file that is not there reads as empty. Listed: the
    // music root's listing has just shown the file, of the length given (0
    // when it gave none), and a 404 contradicts it. Such a 404, a body
    // shorter than the listing gave (an empty body where no listing showed
    // the file empty), or a body that does not parse, leaves the file
    // unread (an error, nothing loaded). So does a body the listing left
    // out shorter than the file's own entry gives, or than the file was
    // last listed, read or written, and one whose entry cannot be had.
    // Taken for a watch without a master, or for the whole of it, a body
    // so cut would have the reading weigh the copies of a playlist as if
    // none were named, and write a master naming every one of them.
    WebDav::Result<> load(WebDav::Client& client, bool listed = false, uint64_t listedLength = 0);
    // The watch holds this master playlist (or none); its entries become
    // the edited ones.
    void setLoaded(const std::shared_ptr<const MasterPlaylist>& master);
    // Overwrites the edited entry of the same path, or appends the entry;
    // an entry without a path is ignored.
    void addOrUpdate(const MasterPlaylist::Entry& entry);
    void remove(const std::string& path);
    // Gives the edited entry of that path another path, in its place; when
    // an entry of the other path is there already, the entry goes.
    void rename(const std::string& from, const std::string& to);
    // True when the file was written. A master in place of none is written
    // only once the watch shows none there: the 404s of a root and a master
    // may both have been wrong, and written over, the master they hid would
    // no longer name the user's playlists, which the next reading would then
    // weigh as copies outside the master. One found there is left as it is
    // until a reading reads it, and the save fails.
    WebDav::Result<bool> save(WebDav::Client& client);
    // The last save had edits to write and the watch did not take them: the
    // master it holds may be one no reading read, the loaded one or a part
    // of the write. Until a reading reads it or a save writes it, the loaded
    // entries tell nothing of what the watch's master names.
    bool isUnwritten() const;

private:
    explicit MasterPlaylistUpdater(std::shared_ptr<PathRecord> paths);

    bool editedIsLoaded() const;

    const std::shared_ptr<PathRecord> paths_;
    const std::string path_;
    std::shared_ptr<const MasterPlaylist> loaded_;
    // A master playlist can hold many thousands of entries, each added,
    // changed or removed by its path: they are found through the index.
    std::list<MasterPlaylist::Entry> edited_;
    std::unordered_map<std::string, std::list<MasterPlaylist::Entry>::iterator> editedByPath_;
};

}  // namespace Music
