#pragma once

#include <cstdint>
#include <memory>
#include <string>

class MVUniversalPlaylist;

// The short texts the music screens show about a playlist or a track, from
// the program's string tables. All texts are UTF-8; the functions without
// "english" in their name answer in the calling thread's UI language.
namespace MVMusicStrings {

// With wholeMinutes the seconds go to the nearest minute first (30 seconds
// round up): "1h 5m" from one hour on, else "45m". Without: all minutes and
// the seconds, "75m 3s".
std::string formatDuration(uint32_t seconds, bool wholeMinutes);

// "1 Song", else "N Songs" (0 included); "" without a playlist.
std::string songCount(const std::shared_ptr<MVUniversalPlaylist>& playlist);
// The cached duration of the local playlist, else of the watch copy, in
// whole minutes; "" without a playlist.
std::string playlistDuration(const std::shared_ptr<MVUniversalPlaylist>& playlist);
// "12 Songs, 45m".
std::string playlistSummary(const std::shared_ptr<MVUniversalPlaylist>& playlist);
// How many tracks the watch lacks of a playlist it holds a copy of, or of
// one a sync sent in vain, while no sync works on the playlist; "" when
// there is nothing to say.
std::string songsNotTransferred(const std::shared_ptr<MVUniversalPlaylist>& playlist);

// Why a local track cannot be sent: "" for code 0, then missing file (2),
// protected file (4) or unsupported type (any other code).
std::string trackFileProblem(int problemCode);
// "" unless the track's transfer was interrupted.
std::string trackTransferProblem(bool transferInterrupted);
// The same texts in English, whatever the UI language.
std::string englishTrackFileProblem(int problemCode);
std::string englishTrackTransferProblem(bool transferInterrupted);

// The selection's note on a playlist: 1 not found here, 2 updated, 3 not
// enough space; "" for any other code.
std::string playlistNote(int noteCode);

// Why a playlist folder on the watch could not be read, naming the folder by
// its path there, last, so that a row too narrow for the path still shows
// why: 1 the watch refused to list it, 2 this version cannot read its
// playlist file, 3 a removal of it was not confirmed, any other code it
// could not be reached.
std::string unreadFolderReason(int reasonCode, const std::string& folder);
// The note of a row that waits for such a folder, with why it could not be
// read: 1 the row waits, 2 its removal waits; "" for any other code.
std::string unreadFolderNote(int noteCode, int reasonCode, const std::string& folder);

// A text of the string table in the calling thread's UI language, English
// where that language lacks it.
std::string loadString(unsigned id);

// Copies the English text of the id into target; false, leaving target as it
// was, when the English table lacks the id.
bool loadEnglishString(unsigned id, std::string& target);

}  // namespace MVMusicStrings
