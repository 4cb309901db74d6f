#pragma once

#include <string>

class MVUniversalPlaylist;
class MVUniversalPlaylistTrack;

namespace Music {
class MergedTrack;
}

// What stops a track of a playlist from reaching the watch: its local file,
// or a transfer that was interrupted. The tracks screen shows it; the music
// window reports it in its usage events.
class MVTrackProblems {
public:
    // The local file of the track cannot be sent: missing, unreadable or
    // unsupported (a track not read yet is no problem).
    static bool hasFileProblem(const Music::MergedTrack& merged);
    // The track is not on the watch, and the running operation, if any, does
    // not redo it.
    static bool transferFailed(const MVUniversalPlaylist& playlist, const MVUniversalPlaylistTrack& track);
    // The problem that stops the track (the local file's, else an interrupted
    // transfer the running operation does not redo), in English; "" for none.
    static std::string englishErrorText(const MVUniversalPlaylist& playlist, const MVUniversalPlaylistTrack& track);
};
