#include "music/sync/watchlibrary/FolderNotes.h"

#include "music/library/RemoteFiles.h"
#include "music/sync/watchlibrary/UploadRecord.h"
#include "music/sync/watchlibrary/WatchLayout.h"
#include "platform/AtomicFile.h"
#include "platform/FileDescriptor.h"
#include "platform/KnownFolders.h"
#include "toolkit/LogRoute.h"
#include "toolkit/WinToolkit.h"
#include "webdav/Path.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Music {

namespace {

const char* const kNotesTag = "FolderNotes";
// Far more than the lines of every folder a watch holds.
constexpr size_t kLargestNotesFile = 16u * 1024 * 1024;

// Texts of the watch go into the file in Base64: a path need not be UTF-8,
// and none of its bytes can break a line. "-" stands for an empty text,
// which Base64 never gives.
std::string encoded(const std::string& text) {
    return text.empty() ? "-" : MovaroWinToolkit::Base64Encode(text.data(), text.size());
}

bool decoded(const std::string& field, std::string& text) {
    if (field == "-") {
        text.clear();
        return true;
    }
    text = MovaroWinToolkit::Base64Decode(field);
    return !text.empty() && MovaroWinToolkit::Base64Encode(text.data(), text.size()) == field;
}

// Only a playlist folder of the music root with an identity no longer than
// any real one, and files of its own, is kept, so that a damaged file can
// name nothing else.
bool keeps(const std::string& folder, const FolderNotes::Note& note) {
    const WebDav::Path path(folder);
    return WatchLayout::isPlaylistFolder(path) && path.str() == folder &&
           note.identity.size() <= UploadRecord::kLongestIdentity &&
           std::all_of(note.files.begin(), note.files.end(), [&path](const auto& file) {
               return WebDav::Path(file.first).str() == file.first && WebDav::Path(file.first).parent() == path;
           });
}

bool readLength(const std::string& field, uint64_t& length) {
    if (field.empty() || field.find_first_not_of("0123456789") != std::string::npos || field.size() > 19)
        return false;
    length = std::stoull(field);
    return true;
}

// The marks ending the line of a folder with a subfolder no listing counted,
// and of one whose room is not known; and the mark that leads the streak of
// readings that found a path unread ("!how:readings").
const char* const kSubfolderUncounted = "?";
const char* const kRoomUnknown = "*";
const char kUnreadStreak = '!';

// The first line of the file's present form. The earlier form had none, and
// kept the streak of a folder's playlist file at the end of the folder's
// line; a line of a form before that has none, and its folder starts afresh.
const char* const kVersionLine = "movaro-folder-notes 2";
// Leads the line of a path's streak: "path <path> !how:readings".
const char* const kPathLine = "path";

// Far more readings in a row than any folder stays unread.
constexpr unsigned kLongestStreak = 1000000;

bool readStreak(const std::string& field, PathRecord::Streak& streak) {
    const size_t colon = field.find(':');
    if (field.size() < 4 || field[0] != kUnreadStreak || colon == std::string::npos)
        return false;
    const std::string how = field.substr(1, colon - 1);
    const std::string readings = field.substr(colon + 1);
    uint64_t howValue = 0, readingsValue = 0;
    if (!readLength(how, howValue) || !readLength(readings, readingsValue) || howValue > 1000 ||
        readingsValue == 0 || readingsValue > kLongestStreak)
        return false;
    streak.how = int(howValue);
    streak.readings = unsigned(readingsValue);
    return true;
}

// One line a folder: its bytes, its path, the key and the identity of the
// playlist read there, then the length and path of each file known one by
// one, and last the marks of a subfolder not counted and of a room not
// known.
std::string lineOf(const std::string& folder, const FolderNotes::Note& note) {
    std::string line = std::to_string(note.bytes) + " " + encoded(folder) + " " + encoded(note.key) + " " +
                       encoded(note.identity);
    for (const auto& file : note.files)
        line += " " + std::to_string(file.second) + " " + encoded(file.first);
    if (note.subfolderUncounted)
        line += std::string(" ") + kSubfolderUncounted;
    if (note.roomUnknown)
        line += std::string(" ") + kRoomUnknown;
    return line + "\n";
}

std::string lineOf(const std::string& path, const PathRecord::Streak& streak) {
    return std::string(kPathLine) + " " + encoded(path) + " " + kUnreadStreak + std::to_string(streak.how) + ":" +
           std::to_string(std::min(streak.readings, kLongestStreak)) + "\n";
}

// A streak is kept only of a path in a folder of the notes, so that a
// damaged file can name nothing else, and a folder forgotten takes its
// paths' streaks along.
bool keepsStreakOf(const std::string& path, const FolderNotes::Notes& notes) {
    const WebDav::Path at(path);
    return at.str() == path && notes.count(at.parent().str()) != 0;
}

bool readPathLine(const std::string& line, std::string& path, PathRecord::Streak& streak) {
    std::istringstream fields(line);
    std::string lead, encodedPath, streakField, more;
    return (fields >> lead >> encodedPath >> streakField) && !(fields >> more) && lead == kPathLine &&
           decoded(encodedPath, path) && !path.empty() && readStreak(streakField, streak);
}

// A folder's line; earlier: of the earlier form, whose streak of the
// folder's playlist file, if any, ends it.
bool readLine(const std::string& line, bool earlier, std::string& folder, FolderNotes::Note& note,
              PathRecord::Streak& unread) {
    std::istringstream fields(line);
    std::string bytes, path, key, identity;
    if (!(fields >> bytes >> path >> key >> identity) || !readLength(bytes, note.bytes))
        return false;
    std::string length, file;
    // The marks come last, each once, in their order.
    bool marked = false;
    while (fields >> length) {
        // The streak comes after every other mark, and ends the line.
        if (unread.readings != 0)
            return false;
        if (!length.empty() && length[0] == kUnreadStreak) {
            if (!earlier || !readStreak(length, unread))
                return false;
            marked = true;
            continue;
        }
        if (length == kSubfolderUncounted && !marked) {
            note.subfolderUncounted = marked = true;
            continue;
        }
        if (length == kRoomUnknown && !note.roomUnknown) {
            note.roomUnknown = marked = true;
            continue;
        }
        if (marked)
            return false;
        uint64_t fileBytes = 0;
        std::string filePath;
        if (!(fields >> file) || !readLength(length, fileBytes) || !decoded(file, filePath) || filePath.empty())
            return false;
        note.files[filePath] = fileBytes;
    }
    return decoded(path, folder) && decoded(key, note.key) && decoded(identity, note.identity) &&
           keeps(folder, note);
}

}  // namespace

const char* const FolderNotes::kExtension = ".folders";

FolderNotes::Note FolderNotes::Note::withSent(const std::map<std::string, uint64_t>& sent) const {
    Note note = *this;
    for (const auto& file : sent) {
        const auto counted = note.files.find(file.first);
        const uint64_t replaced = counted == note.files.end() ? 0 : counted->second;
        note.bytes = note.bytes - std::min(note.bytes, replaced) + file.second;
        note.files[file.first] = file.second;
    }
    return note;
}

std::shared_ptr<FolderNotes> FolderNotes::forWatch(const std::string& wireId) {
    return std::make_shared<FolderNotes>(UploadRecord::pathFor(wireId, kExtension));
}

FolderNotes::FolderNotes(std::string filePath) : filePath_(std::move(filePath)) {}

void FolderNotes::load() {
    if (loaded_ || filePath_.empty())
        return;
    loaded_ = true;
    platform::AtomicFile::removeLeftovers(filePath_);
    // Anything but a regular file where it lives (a FIFO would hold the
    // sync's thread at the read) is left alone, and not written over.
    const platform::FileDescriptor in(::open(filePath_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.get() < 0) {
        if (errno != ENOENT)
            logErrorFormat("[%s] load: cannot open %s: %s", kNotesTag, filePath_.c_str(), std::strerror(errno));
        return;
    }
    struct stat facts {};
    usable_ = ::fstat(in.get(), &facts) == 0 && S_ISREG(facts.st_mode);
    if (!usable_ || size_t(facts.st_size) > kLargestNotesFile) {
        logErrorFormat("[%s] load: %s is no file of notes; it is not used", kNotesTag, filePath_.c_str());
        return;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || text.size() + size_t(got) > kLargestNotesFile)
            break;
        text.append(buffer, size_t(got));
    }
    std::istringstream lines(text);
    std::string line;
    size_t unread = 0;
    const bool earlier = !std::getline(lines, line) || line != kVersionLine;
    if (earlier) {
        // Written again in the present form at the next replace.
        unwritten_ = !text.empty();
        lines = std::istringstream(text);
    }
    PathRecord::Streaks streaks;
    while (std::getline(lines, line)) {
        std::string path;
        Note note;
        PathRecord::Streak streak;
        if (!earlier && readPathLine(line, path, streak)) {
            streaks[path] = streak;
        } else if (readLine(line, earlier, path, note, streak)) {
            notes_[path] = note;
            if (streak.readings != 0)
                streaks[path + "/" + RemoteFiles::playlistFileName()] = streak;
        } else if (!line.empty()) {
            ++unread;
        }
    }
    for (const auto& streak : streaks) {
        if (keepsStreakOf(streak.first, notes_))
            streaks_.insert(streak);
        else
            ++unread;
    }
    if (unread != 0)
        logWarningFormat("[%s] load: %s: %zu lines not read", kNotesTag, filePath_.c_str(), unread);
}

std::optional<FolderNotes::Note> FolderNotes::noteOf(const std::string& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    load();
    const auto found = notes_.find(folder);
    if (found == notes_.end())
        return std::nullopt;
    return found->second;
}

std::string FolderNotes::identityIn(const std::string& playlistFile) {
    const std::optional<Note> note = noteOf(WebDav::Path(playlistFile).parent().str());
    return note ? note->identity : std::string();
}

FolderNotes::Notes FolderNotes::notes() {
    std::lock_guard<std::mutex> lock(mutex_);
    load();
    return notes_;
}

PathRecord::Streaks FolderNotes::streaks() {
    std::lock_guard<std::mutex> lock(mutex_);
    load();
    return streaks_;
}

bool FolderNotes::replace(const Notes& notes, const PathRecord::Streaks& streaks) {
    std::lock_guard<std::mutex> lock(mutex_);
    load();
    Notes kept;
    std::string text = std::string(kVersionLine) + "\n";
    for (const auto& entry : notes) {
        if (!keeps(entry.first, entry.second))
            continue;
        kept.insert(entry);
        text += lineOf(entry.first, entry.second);
    }
    PathRecord::Streaks keptStreaks;
    for (const auto& streak : streaks) {
        if (streak.second.readings == 0 || !keepsStreakOf(streak.first, kept))
            continue;
        keptStreaks.insert(streak);
        text += lineOf(streak.first, streak.second);
    }
    const bool changed = kept != notes_ || keptStreaks != streaks_;
    notes_ = std::move(kept);
    streaks_ = std::move(keptStreaks);
    if (filePath_.empty() || (!changed && !unwritten_))
        return true;
    const std::string folder = std::filesystem::path(filePath_).parent_path().string();
    unwritten_ = !usable_ || !platform::KnownFolders::createFolder(folder) ||
                 !platform::AtomicFile::write(filePath_, text, 0644);
    if (unwritten_)
        logErrorFormat(
            "[%s] replace: cannot replace %s: %s; the next start knows "
            "what it held",
            kNotesTag, filePath_.c_str(), usable_ ? std::strerror(errno) : "no regular file");
    return !unwritten_;
}

}  // namespace Music
