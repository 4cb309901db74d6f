#pragma once

#include "music/library/LocalPlaylistInfo.h"

#include <pugixml.hpp>

#include <mutex>
#include <string>
#include <vector>

// Keeps the playlists the user makes in the program (source type Database) in
// "playlists.db", an XML file in the user's local application data. Every
// change rewrites the whole file; reload re-reads it.
//
// A file that cannot be loaded is never written over: the next save first
// keeps it aside as "playlists.db.bad-<time>", and every save goes through a
// temporary file that replaces the database in one rename.
class MVInternalPlaylistStore {
public:
    static MVInternalPlaylistStore& instance();

    MVInternalPlaylistStore(const MVInternalPlaylistStore&) = delete;
    MVInternalPlaylistStore& operator=(const MVInternalPlaylistStore&) = delete;

    // Reads the file anew and rebuilds the list of playlists.
    void reload();
    // The playlists as read by the last reload.
    std::vector<Music::LocalPlaylistInfo> playlists();
    // Writes the playlist into the document in place of its earlier element
    // (it moves to the end) and saves the file.
    void savePlaylist(const Music::LocalPlaylistInfo& info);
    // Removes the playlist's element and saves the file when one was removed.
    void removePlaylist(const Music::LocalPlaylistInfo& info);
    // Writes the whole document to the file.
    bool save();
    // Makes sure the file exists and loads it into the document.
    void load();
    // Writes a new file with an empty root element when none exists.
    void createDatabase();
    // The file's full path; its folder is made when missing, at every call.
    std::string databasePath();

private:
    MVInternalPlaylistStore();

    // Removes the playlist's element without saving; true when one was removed.
    bool removeElement(const Music::LocalPlaylistInfo& info);
    // Loads the file first when the document did not come from it, so that a
    // change never writes a document of nothing, or of another file, over it.
    void ensureLoaded();
    // Gives the document its root element when the loaded file had none.
    void ensureRoot();
    // Moves a file that failed to load out of the way of the next save.
    bool setAsideUnreadableFile(const std::string& path);

    std::recursive_mutex mutex_;
    std::vector<Music::LocalPlaylistInfo> playlists_;
    pugi::xml_document document_;
    pugi::xml_node root_;
    const std::string rootName_;
    // The file the document was last loaded from; empty before the first load.
    std::string loadedPath_;
    // The file on disk could not be loaded and has not been kept aside yet.
    bool unreadableFile_ = false;
};
