#pragma once

#include "music/audio/SharedText.h"
#include "music/library/LocalPlaylist.h"
#include "music/library/LocalPlaylistInfo.h"
#include "music/library/MVITunesPlaylist.h"
#include "tests/support/HeldBytes.h"

#include <cstddef>
#include <string>

namespace itunestest {

// Adds up what the entries built from an export hold, at each step they
// take: the reader's playlists, the search's descriptions of them and the
// playlists loaded from those. Each entry counts its own objects and every
// text it holds a copy of; what entries share (a track, a shared text)
// counts once, however many entries hold it. Apart, the texts too long to
// be copied in place (a shared text's), which no entry may hold a copy of.
// What is counted must outlive the count.
class EntryBytes {
public:
    void add(const MVITunesPlaylist& playlist) {
        for (const auto& track : playlist.tracks()) {
            held_.add(sizeof(track));
            if (!held_.object(track.get(), sizeof(MVITunesTrack)))
                continue;
            text(track->persistentId);
            text(track->name());
            text(track->artist());
            text(track->album());
            text(track->location());
        }
    }

    void add(const Music::LocalPlaylistInfo& info) {
        held_.add(info.tracks.capacity() * sizeof(Music::LocalTrackInfo));
        for (const Music::LocalTrackInfo& entry : info.tracks) {
            texts(entry.metadata);
            text(entry.path);
            text(entry.sourceId);
        }
    }

    void add(const Music::LocalPlaylist& playlist) {
        held_.add(playlist.items.capacity() * sizeof(Music::LocalPlaylist::ItemPtr) +
                  playlist.tracks.capacity() * sizeof(Music::LocalTrackPtr) +
                  (playlist.idOrder.capacity() + playlist.trackOrder.capacity()) * sizeof(int));
        for (const Music::LocalPlaylist::ItemPtr& item : playlist.items) {
            if (held_.object(item.get(), sizeof(*item))) {
                text(item->id.key);
                text(item->id.text);
            }
            const Music::LocalTrackPtr& track = item->track;
            if (track && held_.object(track.get(), sizeof(Music::LocalTrack))) {
                texts(track->metadata);
                text(track->path);
                text(track->trackId);
                text(track->contentKey);
            }
        }
    }

    std::size_t bytes() const { return held_.bytes(); }
    std::size_t longTextBytes() const { return long_.bytes(); }

private:
    void text(const std::string& text) {
        held_.text(text);
        long_.text(text);
    }
    void text(const Music::SharedText& text) {
        held_.text(text.str(), &text, sizeof(text));
        long_.text(text.str(), &text, sizeof(text));
    }

    void texts(const Music::TrackMetadata& metadata) {
        text(metadata.title);
        text(metadata.artist);
        text(metadata.album);
    }

    testsupport::HeldBytes held_;
    testsupport::HeldBytes long_{Music::SharedText::kLongestCopied};
};

}  // namespace itunestest
