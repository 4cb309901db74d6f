#pragma once

#include "music/library/MVITunesPlaylist.h"
#include "music/library/XmlEventReader.h"

#include <map>
#include <string>
#include <vector>

// Builds the iTunes library's tables from the export's XML events as they
// come, without the document: the tracks that a playlist can offer, the
// playlist dictionaries and their items.
//
// It reads the export as a tree reader would: the track table is the first
// `dict` after the first key "Tracks", the playlist table the first `array`
// after the first key "Playlists" outside the track table, a playlist's id
// the first `integer` after its first key "Playlist ID"; dictionaries are
// read as pairs of child nodes. Keys nested inside keys are not taken for
// these section keys.
class ITunesTableCollector : public XmlEventHandler {
public:
    using Dictionary = MVITunesPlaylist::Dictionary;

    ITunesTableCollector(MVITunesPlaylist::TrackTable& tracks, std::map<std::string, Dictionary>& playlists,
                         std::map<std::string, std::vector<std::string>>& playlistItems);

    void startElement(const std::string& name) override;
    void endElement() override;
    void text(const std::string& value) override;

private:
    enum Role : unsigned {
        TrackTable = 1,
        TrackValue = 2,
        PlaylistTable = 4,
        Playlist = 8,
        ItemArray = 16,
        Item = 32,
        PlaylistId = 64,
    };

    // One open element, or the document at the bottom.
    struct Frame {
        size_t index = 0;     // among its parent's child nodes
        size_t children = 0;  // child nodes so far
        unsigned roles = 0;
        bool key = false;
        bool integer = false;  // named "integer", any case
        bool textSet = false;
        // The element's value text: its first text child, or its name for
        // the flags true and false.
        std::string text;
    };

    // A finished child node as its parent's roles see it.
    struct Child {
        size_t index;
        bool element;
        bool key;
        bool integer;
        const std::string& text;
    };

    void childDone(const Child& child);
    void keyDone(const std::string& text);
    void endFrame(const Frame& frame);
    void storeTrack();
    size_t depth() const { return top_; }

    MVITunesPlaylist::TrackTable& tracks_;
    std::map<std::string, Dictionary>& playlists_;
    std::map<std::string, std::vector<std::string>>& playlistItems_;

    // The open elements up to top_, the document at 0.
    std::vector<Frame> stack_;
    size_t top_ = 0;
    size_t openKeys_ = 0;

    // The first key "Tracks" and "Playlists": the depth of the element
    // whose next `dict` or `array` child is the table; npos before the key
    // and once the table was found or cannot come any more.
    bool tracksKeySeen_ = false;
    size_t tracksParent_ = std::string::npos;
    size_t trackTableDepth_ = std::string::npos;
    bool playlistsKeySeen_ = false;
    size_t playlistsParent_ = std::string::npos;

    // The track table's pair being read, and the track's dictionary.
    bool trackIdValid_ = false;
    std::string trackId_;
    Dictionary track_;
    bool trackKeyValid_ = false;
    std::string trackKey_;

    // The playlist being read.
    bool inPlaylist_ = false;
    Dictionary playlist_;
    std::vector<std::string> items_;
    bool playlistKeyValid_ = false;
    bool playlistKeyIsItems_ = false;
    std::string playlistKey_;
    bool itemArrayWanted_ = false;
    bool itemKeyValid_ = false;
    enum class IdSearch { Looking, Waiting, Reading, Done } idSearch_ = IdSearch::Looking;
    size_t idParent_ = std::string::npos;
    std::string playlistId_;
};
