/*
 * Builds local and remote tracks and playlists with matching defaults, for tests that set the two
 * sides against each other. A local track gets its content key and size from a FakeReader, while a
 * remote one carries them as plain fields, so both can agree without any audio being read or
 * encoded. Local tracks come in three states: read without error, with a reader that reports an
 * error, and with no reader at all. The playlist builders pair such tracks with item keys and use
 * the same identity on both sides unless one is given.
 */
#pragma once

#include "music/audio/TrackReader.h"
#include "music/library/LocalPlaylist.h"
#include "music/library/RemotePlaylist.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace modeltest {

// A reader that reports what the test sets.
class FakeReader : public Music::TrackReader {
public:
    FakeReader(int error, std::string key, int64_t size) : error_(error), key_(std::move(key)), size_(size) {}

    int error() const override { return error_; }
    // No audio stands behind this reader, so the three factories give null; it suits code that
    // asks only for the error, size and key.
    std::shared_ptr<Music::PCM::InputStream> createPCMStream() const override { return nullptr; }
    std::shared_ptr<Music::ReplayGainAnalyzer> createReplayGainAnalyzer() const override { return nullptr; }
    std::shared_ptr<Music::SBC::Transcoder> createSBCTranscoder() const override { return nullptr; }
    int64_t sbcSize() const override { return size_; }
    // An error hides the key, whatever the constructor was given.
    std::string contentKey() const override { return error_ == 0 ? key_ : std::string(); }

private:
    int error_;
    std::string key_;
    int64_t size_;
};

inline Music::TrackMetadata metadata(const std::string& title, int duration = 100) {
    Music::TrackMetadata m;
    m.title = title;
    m.artist = "Artist";
    m.album = "Album";
    m.duration = duration;
    return m;
}

// A local track read without error; its content key is "K:" + path unless
// one is given.
inline Music::LocalTrackPtr localTrack(const std::string& path, int duration = 100, int64_t size = 1000,
                                       const std::string& key = std::string()) {
    Music::LocalTrack::Builder builder;
    builder.track()->path = path;
    builder.track()->metadata = metadata(path, duration);
    // An empty key stands for the default, so localTrack("a.mp3") reports "K:a.mp3", and an empty
    // content key can't be asked for here.
    builder.track()->reader = std::make_shared<FakeReader>(0, key.empty() ? "K:" + path : key, size);
    return builder.build();
}

inline Music::LocalTrackPtr localTrackWithReaderError(const std::string& path, int error) {
    Music::LocalTrack::Builder builder;
    builder.track()->path = path;
    builder.track()->metadata = metadata(path);
    // A nonzero error makes contentKey() empty; passing 0 would instead describe a read without
    // error that has an empty key and size 0.
    builder.track()->reader = std::make_shared<FakeReader>(error, "", 0);
    return builder.build();
}

inline Music::LocalTrackPtr unreadLocalTrack(const std::string& path) {
    Music::LocalTrack::Builder builder;
    builder.track()->path = path;
    builder.track()->metadata = metadata(path);
    return builder.build();
}

// A remote track with the same metadata and key as localTrack(path) makes.
inline Music::RemoteTrackPtr remoteTrack(const std::string& path, bool present = true, int64_t size = 1000,
                                         const std::string& key = std::string(), int duration = 100) {
    Music::RemoteTrack::Builder builder;
    // For "a.mp3" this gives "/personal/a.mp3.sbc", with the track id "K:a.mp3" below. Duration is
    // the last parameter here but the second in localTrack(); a number in second place would be
    // taken as present.
    builder.track()->path = "/personal/" + path + ".sbc";
    builder.track()->metadata = metadata(path, duration);
    builder.track()->trackId = key.empty() ? "K:" + path : key;
    builder.track()->size = size;
    builder.track()->state = present ? Music::RemoteTrack::Present : Music::RemoteTrack::Missing;
    return builder.build();
}

inline Music::PlaylistIdentity identity(const std::string& id = "pl-1") {
    // Only the id varies, so playlists meant to have distinct identities need different ids.
    return Music::PlaylistIdentity("machine", id, "database");
}

// Each track's item key is its path (local) or the path it was uploaded from
// (remote), as the playlist builders of the library and the sync make them.
inline std::shared_ptr<const Music::LocalPlaylist> localPlaylist(
    std::initializer_list<std::pair<std::string, Music::LocalTrackPtr>> entries, const std::string& name = "Mix",
    const Music::PlaylistIdentity& id = identity()) {
    Music::LocalPlaylist::Builder builder;
    builder.playlist()->description.identity = id;
    builder.playlist()->description.name = name;
    for (const auto& entry : entries)
        builder.content()->addItem(entry.first, entry.second);
    return builder.build();
}

inline std::shared_ptr<const Music::RemotePlaylist> remotePlaylist(
    std::initializer_list<std::pair<std::string, Music::RemoteTrackPtr>> entries, const std::string& name = "Mix",
    const Music::PlaylistIdentity& id = identity()) {
    Music::RemotePlaylist::Builder builder;
    builder.playlist()->description.identity = id;
    builder.playlist()->description.name = name;
    // The path is the same for every playlist built here, whatever its name or identity.
    builder.setRemotePath("/personal/folder/playlist.jspf");
    for (const auto& entry : entries)
        builder.content()->addItem(entry.first, entry.second);
    return builder.build();
}

}  // namespace modeltest
