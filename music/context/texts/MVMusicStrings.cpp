/*
 * Builds the texts shown for playlists, tracks and unread folders by picking a string id from a
 * count or code and filling the loaded text. Most texts come through loadString() in the thread's
 * UI language, while the English variants go through loadEnglishString(). The file problem texts
 * share one choice of id for both languages, with the loading function passed in.
 */
#include "music/context/texts/MVMusicStrings.h"

#include "music/library/MVUniversalPlaylist.h"
#include "platform/ui/StringTable.h"
#include "settings/RegionalSettings.h"

#include <boost/format.hpp>

#include <algorithm>

namespace MVMusicStrings {

namespace {

// These numbers are the keys into the string tables, so a changed value loads another text or
// none.
enum StringId : unsigned {
    SongsCount = 145,
    OneSong = 146,
    OneSongNotTransferred = 147,
    SongsNotTransferred = 148,
    FileNotFound = 149,
    FileProtected = 150,
    FileUnsupported = 151,
    TransferInterrupted = 152,
    NoteNotFound = 153,
    NoteUpdated = 154,
    NoteNoSpace = 155,
    UnreadWaiting = 186,
    UnreadRemovalWaits = 187,
    UnreadRefused = 188,
    UnreadForm = 189,
    UnreadUnreached = 190,
    UnreadRemovalInDoubt = 194,
};

// Empty when the English table lacks the id, as loadEnglishString() then leaves the text
// untouched.
std::string englishString(unsigned id) {
    std::string text;
    loadEnglishString(id, text);
    return text;
}

// A count into a table's "%lu" text. A translation that lost its
// placeholder still shows its words rather than failing.
std::string formatCount(const std::string& text, unsigned long count) {
    boost::format format(text);
    // By default boost::format throws when handed more arguments than the text has placeholders.
    format.exceptions(boost::io::no_error_bits);
    return (format % count).str();
}

// A text into a table's "%s" text, kept as it is where the translation lost
// its placeholder.
std::string formatText(const std::string& text, const std::string& value) {
    boost::format format(text);
    format.exceptions(boost::io::no_error_bits);
    return (format % value).str();
}

std::string fileProblem(int problemCode, std::string (*load)(unsigned)) {
    switch (problemCode) {
    case 0:
        return {};
    case 2:
        return load(FileNotFound);
    case 4:
        return load(FileProtected);
    default:
        return load(FileUnsupported);
    }
}

}  // namespace

std::string formatDuration(uint32_t seconds, bool wholeMinutes) {
    if (!wholeMinutes)
        return std::to_string(seconds / 60) + "m " + std::to_string(seconds % 60) + "s";
    // Rounding comes before the split into hours, so that 3570 seconds become 60 minutes and show
    // as "1h 0m", not "59m" or "60m". Rounding by the remainder also avoids adding to seconds,
    // which could overflow near the top of its range.
    uint32_t minutes = seconds / 60 + (seconds % 60 >= 30 ? 1 : 0);
    if (minutes >= 60)
        return std::to_string(minutes / 60) + "h " + std::to_string(minutes % 60) + "m";
    return std::to_string(minutes) + "m";
}

std::string songCount(const std::shared_ptr<MVUniversalPlaylist>& playlist) {
    if (!playlist)
        return {};
    const size_t count = playlist->trackCount();
    if (count == 1)
        return loadString(OneSong);
    return formatCount(loadString(SongsCount), count);
}

std::string playlistDuration(const std::shared_ptr<MVUniversalPlaylist>& playlist) {
    if (!playlist)
        return {};
    // The local playlist's duration wins when both sides exist; with neither, the result is "0m".
    const std::shared_ptr<Music::MergedPlaylist> merged = playlist->mergedPlaylist();
    int seconds = 0;
    if (merged->local)
        seconds = merged->local->totalDuration;
    else if (merged->remote)
        seconds = merged->remote->totalDuration;
    // A negative duration would turn into a huge number in the unsigned cast, so it counts as 0.
    return formatDuration(static_cast<uint32_t>(std::max(seconds, 0)), true);
}

std::string playlistSummary(const std::shared_ptr<MVUniversalPlaylist>& playlist) {
    return songCount(playlist) + ", " + playlistDuration(playlist);
}

std::string songsNotTransferred(const std::shared_ptr<MVUniversalPlaylist>& playlist) {
    if (!playlist || playlist->syncOperation())
        return {};
    // A playlist of which the watch kept nothing after a sync that sent it
    // lacks its tracks there as much as one whose copy lists them.
    const Music::MergedPlaylist& merged = *playlist->mergedPlaylist();
    if (!merged.hasRemote() && !merged.unreceived)
        return {};
    // Either flag is enough to go on; the number shown comes from the states of the single tracks
    // below.
    if (!playlist->hasInvalidLocalTracks() && !playlist->hasMissingRemoteTracks())
        return {};
    unsigned long count = 0;
    for (const MVUniversalPlaylistTrack* track : playlist->tracks()) {
        // A track with a problem on both sides counts once: of three tracks with local and remote
        // states 2/0, 0/1 and 2/1, the count is 3, not 4.
        const std::shared_ptr<Music::MergedTrack> merged = track->mergedTrack();
        if (merged->localState != 0 || merged->remoteState != 0)
            ++count;
    }
    // The playlist's flags can be set while no track has a state other than 0; then nothing is
    // shown rather than a count of 0.
    if (count == 0)
        return {};
    if (count == 1)
        return loadString(OneSongNotTransferred);
    return formatCount(loadString(SongsNotTransferred), count);
}

std::string trackFileProblem(int problemCode) {
    return fileProblem(problemCode, loadString);
}

std::string trackTransferProblem(bool transferInterrupted) {
    return transferInterrupted ? loadString(TransferInterrupted) : std::string();
}

std::string englishTrackFileProblem(int problemCode) {
    return fileProblem(problemCode, englishString);
}

std::string englishTrackTransferProblem(bool transferInterrupted) {
    return transferInterrupted ? englishString(TransferInterrupted) : std::string();
}

std::string playlistNote(int noteCode) {
    switch (noteCode) {
    case 1:
        return loadString(NoteNotFound);
    case 2:
        return loadString(NoteUpdated);
    case 3:
        return loadString(NoteNoSpace);
    default:
        return {};
    }
}

std::string unreadFolderReason(int reasonCode, const std::string& folder) {
    switch (reasonCode) {
    case 1:
        return formatText(loadString(UnreadRefused), folder);
    case 2:
        return formatText(loadString(UnreadForm), folder);
    case 3:
        return formatText(loadString(UnreadRemovalInDoubt), folder);
    // Also takes codes this function does not know, so that a folder is named with some reason in
    // any case.
    default:
        return formatText(loadString(UnreadUnreached), folder);
    }
}

// Formats twice: the folder goes into the reason, then the whole reason into the note. Both go in
// as values, not as format texts, so a "%" in the folder's path is not taken for a placeholder.
std::string unreadFolderNote(int noteCode, int reasonCode, const std::string& folder) {
    switch (noteCode) {
    case 1:
        return formatText(loadString(UnreadWaiting), unreadFolderReason(reasonCode, folder));
    case 2:
        return formatText(loadString(UnreadRemovalWaits), unreadFolderReason(reasonCode, folder));
    default:
        return {};
    }
}

std::string loadString(unsigned id) {
    return platform::ui::StringTable::loadString(id, RegionalSettings::threadUILanguage());
}

bool loadEnglishString(unsigned id, std::string& target) {
    // Loaded into a local string first, so that target changes only on success. An entry that is
    // present but empty counts as missing.
    std::string text =
        platform::ui::StringTable::loadString(id, platform::ui::StringTable::FallbackLanguage);
    if (text.empty())
        return false;
    target = std::move(text);
    return true;
}

}  // namespace MVMusicStrings
