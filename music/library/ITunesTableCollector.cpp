/*
 * Turns XML events into entries of the caller's three maps by keeping a stack of open elements
 * whose role bits say how their children are to be read. startElement derives a frame's roles from
 * its parent's roles and from the searches that earlier keys have started. endElement pops the
 * frame, lets endFrame finish what it stood for, hands its text to the parent through childDone,
 * and lets keyDone start a new search. The maps are held by reference, so they must outlive the
 * collector, and endElement relies on a matching startElement.
 */
#include "music/library/ITunesTableCollector.h"

#include "toolkit/TextConversion.h"

#include <utility>

using MovaroWinToolkit::EqualsIgnoringAsciiCase;

// The stack starts with the document's frame, so that the root element has a parent to be counted
// in.
ITunesTableCollector::ITunesTableCollector(MVITunesPlaylist::TrackTable& tracks,
                                           std::map<std::string, Dictionary>& playlists,
                                           std::map<std::string, std::vector<std::string>>& playlistItems)
    : tracks_(tracks), playlists_(playlists), playlistItems_(playlistItems), stack_(1) {}

void ITunesTableCollector::startElement(const std::string& name) {
    const size_t parentDepth = depth();
    // Frames above the top are kept for their texts' storage: an export
    // has millions of elements.
    if (top_ + 1 == stack_.size())
        stack_.emplace_back();
    // Both references are taken after the growth above, since emplace_back may move the frames.
    Frame& parent = stack_[top_];
    Frame& frame = stack_[top_ + 1];
    frame.index = parent.children++;
    frame.children = 0;
    frame.roles = 0;
    frame.key = EqualsIgnoringAsciiCase(name, "key");
    frame.integer = EqualsIgnoringAsciiCase(name, "integer");
    frame.textSet = EqualsIgnoringAsciiCase(name, "true") || EqualsIgnoringAsciiCase(name, "false");
    if (frame.textSet)
        frame.text = name;
    else
        frame.text.clear();

    // Children 0, 1, 2, 3 of the table are read as id, track, id, track, so an element at an odd
    // index starts a new track.
    if ((parent.roles & TrackTable) && frame.index % 2 == 1) {
        frame.roles |= TrackValue;
        track_.clear();
        trackKeyValid_ = false;
    }
    if (parent.roles & PlaylistTable) {
        frame.roles |= Playlist;
        inPlaylist_ = true;
        playlist_.clear();
        items_.clear();
        playlistKeyValid_ = false;
        itemArrayWanted_ = false;
        idSearch_ = IdSearch::Looking;
        playlistId_.clear();
    }
    if ((parent.roles & Playlist) && itemArrayWanted_ && name == "array") {
        frame.roles |= ItemArray;
        itemArrayWanted_ = false;
    }
    if (parent.roles & ItemArray) {
        frame.roles |= Item;
        itemKeyValid_ = false;
    }
    // Depths are compared so that only a sibling of the key matches; npos equals no real depth and
    // so means no search. Clearing tracksParent_ keeps a later sibling `dict` from becoming a
    // second table.
    if (tracksParent_ == parentDepth && name == "dict") {
        frame.roles |= TrackTable;
        tracksParent_ = std::string::npos;
        trackTableDepth_ = parentDepth + 1;
        trackIdValid_ = false;
    }
    if (playlistsParent_ == parentDepth && name == "array") {
        frame.roles |= PlaylistTable;
        playlistsParent_ = std::string::npos;
    }
    // Reading ends the search at once, so a second `integer` beside the first cannot replace the
    // id.
    if (idSearch_ == IdSearch::Waiting && idParent_ == parentDepth && name == "integer") {
        frame.roles |= PlaylistId;
        idSearch_ = IdSearch::Reading;
    }

    if (frame.key)
        ++openKeys_;
    ++top_;
}

void ITunesTableCollector::text(const std::string& value) {
    Frame& parent = stack_[top_];
    // Text takes a place among the child nodes as an element does, so it shifts the key and value
    // pairs after it.
    const size_t index = parent.children++;
    if (!parent.textSet) {
        // A NUL from a character reference ends the text, as it ends a tree
        // reader's C string.
        parent.text.assign(value, 0, value.find('\0'));
        parent.textSet = true;
    }
    static const std::string kNoText;
    childDone(Child{index, false, false, false, kNoText});
}

void ITunesTableCollector::endElement() {
    // The reference outlives the pop because frames above top_ stay in the stack; only a later
    // startElement reuses this one.
    const Frame& frame = stack_[top_];
    --top_;
    endFrame(frame);
    // Lowered before the test below, so an outermost key finds 0 and is reported, while a key
    // inside another key finds at least 1 and is not.
    if (frame.key)
        --openKeys_;
    childDone(Child{frame.index, true, frame.key, frame.integer, frame.text});
    if (frame.key && openKeys_ == 0)
        keyDone(frame.text);
}

void ITunesTableCollector::endFrame(const Frame& frame) {
    const size_t frameDepth = depth() + 1;
    if ((frame.roles & TrackTable) && frame.children % 2 == 1 && trackIdValid_) {
        // A last id without a track gives an empty dictionary, which
        // offers nothing and replaces what the id had.
        tracks_.erase(trackId_);
    }
    if (frame.roles & TrackTable)
        trackTableDepth_ = std::string::npos;
    if (frame.roles & PlaylistId) {
        playlistId_ = frame.text;
        idSearch_ = IdSearch::Done;
    }
    if (frame.roles & Playlist) {
        inPlaylist_ = false;
        // Without an id there is nothing to file the playlist under, and it is dropped.
        if (!playlistId_.empty()) {
            // A repeated id replaces the earlier playlist, items included.
            playlists_[playlistId_] = std::move(playlist_);
            playlistItems_[playlistId_] = std::move(items_);
        }
        playlist_.clear();
        items_.clear();
    }
    // The table or the id can no longer follow their key.
    if (tracksParent_ == frameDepth)
        tracksParent_ = std::string::npos;
    if (playlistsParent_ == frameDepth)
        playlistsParent_ = std::string::npos;
    // The element holding the key closed before an `integer` came; the search does not start again
    // for this playlist, which stays without an id.
    if (idSearch_ == IdSearch::Waiting && idParent_ == frameDepth)
        idSearch_ = IdSearch::Done;
}

// Runs after the key was popped, so depth() is that of the element holding it. For plist (1), dict
// (2), key (3) it gives 2, the parent depth that startElement sees for the key's next siblings.
void ITunesTableCollector::keyDone(const std::string& text) {
    if (!tracksKeySeen_ && EqualsIgnoringAsciiCase(text, "Tracks")) {
        tracksKeySeen_ = true;
        tracksParent_ = depth();
    }
    // A key inside the track table is a track's, never the section's.
    if (!playlistsKeySeen_ && trackTableDepth_ == std::string::npos && EqualsIgnoringAsciiCase(text, "Playlists")) {
        playlistsKeySeen_ = true;
        playlistsParent_ = depth();
    }
    if (inPlaylist_ && idSearch_ == IdSearch::Looking && EqualsIgnoringAsciiCase(text, "Playlist ID")) {
        idSearch_ = IdSearch::Waiting;
        idParent_ = depth();
    }
}

void ITunesTableCollector::childDone(const Child& child) {
    const unsigned roles = stack_[top_].roles;
    const bool first = child.index % 2 == 0;
    if (roles & TrackTable) {
        if (first) {
            // An even child that is no key, or an empty one, makes the value after it be ignored.
            trackIdValid_ = child.key && !child.text.empty();
            if (trackIdValid_)
                trackId_ = child.text;
        } else if (trackIdValid_) {
            // A text node in the track's place opened no frame, so track_ still holds the pairs of
            // an earlier track, which must not be stored under this id.
            if (!child.element)
                track_.clear();
            storeTrack();
        }
    }
    if (roles & TrackValue) {
        if (first) {
            trackKeyValid_ = child.key && !child.text.empty() && MVITunesTrack::readsKey(child.text);
            if (trackKeyValid_)
                trackKey_ = child.text;
        } else if (trackKeyValid_) {
            track_[trackKey_] = child.text;
        }
    }
    if (roles & Playlist) {
        if (first) {
            playlistKeyIsItems_ = child.key && EqualsIgnoringAsciiCase(child.text, "Playlist Items");
            // Its items come from the next array among the playlist's
            // children, however far; the node after the key is passed over.
            // Keys repeated before that array take it once: a damaged
            // export's few kilobytes of keys must not multiply its items.
            if (playlistKeyIsItems_)
                itemArrayWanted_ = true;
            playlistKeyValid_ = !playlistKeyIsItems_ && child.key && !child.text.empty();
            if (playlistKeyValid_)
                playlistKey_ = child.text;
        } else if (playlistKeyValid_) {
            playlist_[playlistKey_] = child.text;
        }
    }
    if (roles & Item) {
        // Only an item's first pair counts: a key "Track ID" followed by an `integer` 1001 adds
        // "1001", and later pairs are passed over.
        if (child.index == 0)
            itemKeyValid_ = child.key && EqualsIgnoringAsciiCase(child.text, "Track ID");
        else if (child.index == 1 && itemKeyValid_ && child.element && child.integer)
            items_.push_back(child.text);
    }
}

// A track that create() refuses also removes what an earlier entry stored under the same id, so
// the last entry decides.
void ITunesTableCollector::storeTrack() {
    if (std::unique_ptr<MVITunesTrack> track = MVITunesTrack::create(track_))
        tracks_.insert_or_assign(trackId_, MVITunesPlaylist::TrackPtr(std::move(track)));
    else
        tracks_.erase(trackId_);
}
