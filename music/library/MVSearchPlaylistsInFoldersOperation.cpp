/*
 * Walks folders for M3U playlists and turns each one into a record with resolved track paths and
 * basic metadata. The folders are first reduced to roots, then each root is listed, and files with
 * a playlist extension are parsed and handed to the base class. A file that cannot be used gives
 * an empty record, which the base class ignores, so one bad file does not stop the search. Track
 * paths are worked out from the text first; the disk is asked only to choose between two
 * candidates.
 */
#include "music/library/MVSearchPlaylistsInFoldersOperation.h"

#include "music/library/FolderWalk.h"

#include "music/library/PlaylistSourceType.h"
#include "toolkit/LogRoute.h"
#include "toolkit/MVMusicUtils.h"
#include "toolkit/PathHelper.h"
#include "toolkit/TextConversion.h"
#include "toolkit/WholeNumber.h"
#include "toolkit/WinToolkit.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace {

const char kSearchFoldersTag[] = "MVSearchPlaylistsInFoldersOperation";
const char kHeader[] = "#EXTM3U";
const char kInformationPrefix[] = "#EXTINF:";
const char kWhiteSpace[] = " \t\n\v\f\r";

const std::set<std::string>& m3uExtensions() {
    // Lower case is required here, since hasExtension lower-cases only the path.
    static const std::set<std::string> extensions{"m3u", "m3u8"};
    return extensions;
}

std::string trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string::npos)
        return std::string();
    // The second search cannot fail, as a character that is not white space was just found.
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // The casts keep std::tolower defined for bytes from 0x80 up, which are negative where
        // char is signed.
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// The root of a path: a drive ("C:\"), a share ("\\server\share\") or "/".
bool stripToRoot(const std::string& folder, std::string& root) {
    // The rest of the folder does not matter: "C:", "C:/Music" and "C:\Music" all give "C:\".
    if (folder.size() >= 2 && std::isalpha(static_cast<unsigned char>(folder[0])) && folder[1] == ':') {
        root = folder.substr(0, 2) + "\\";
        return true;
    }
    if (folder.size() >= 2 && isSeparator(folder[0]) && isSeparator(folder[1])) {
        // For "\\nas\music\rock" the first round stops after "nas" and steps over the separator,
        // the second stops after "music", which makes "\\nas\music" the root.
        std::size_t end = 2;
        for (int part = 0; part < 2 && end < folder.size(); ++part) {
            while (end < folder.size() && !isSeparator(folder[end]))
                ++end;
            if (part == 0 && end < folder.size())
                ++end;
        }
        root = folder.substr(0, end);
        // Two separators with nothing behind them name no share, so such a folder has no root.
        return end > 2;
    }
    if (!folder.empty() && isSeparator(folder[0])) {
        root = folder.substr(0, 1);
        return true;
    }
    return false;
}

// True when the folder is the root or lies below it, compared element by
// element; "/Music2" does not lie inside "/Music", and since letter case
// tells folders apart here, neither does "/music/Rock".
bool liesInside(const std::string& folder, std::string root) {
    // Without its trailing separators "/Music/" also holds "/Music" itself, and "/" becomes empty,
    // which matches each folder that starts with a separator.
    while (!root.empty() && isSeparator(root.back()))
        root.pop_back();
    if (folder.compare(0, root.size(), root) != 0)
        return false;
    // The prefix matched, so the folder is at least as long as the root and the index is in range.
    return folder.size() == root.size() || isSeparator(folder[root.size()]);
}

// The folders with every folder that lies inside another one left out, so
// that no playlist is walked twice. An empty folder names no folder; it would
// otherwise hold every other one.
std::vector<std::string> reduceToRoots(const std::set<std::string>& folders) {
    std::vector<std::string> roots;
    for (const std::string& folder : folders) {
        bool inside = folder.empty();
        for (const std::string& root : roots)
            inside = inside || liesInside(folder, root);
        if (inside)
            continue;
        // A folder can sort before the one that holds it: "/Music/Rock" comes before "/Music\", as
        // '/' is the smaller byte. Roots already taken are therefore tested against the new folder
        // as well.
        std::vector<std::string> kept;
        for (const std::string& root : roots) {
            if (!liesInside(root, folder))
                kept.push_back(root);
        }
        kept.push_back(folder);
        roots.swap(kept);
    }
    return roots;
}

}  // namespace

std::shared_ptr<MVSearchPlaylistsInFoldersOperation> MVSearchPlaylistsInFoldersOperation::create(
    const std::vector<std::string>& folders) {
    return std::shared_ptr<MVSearchPlaylistsInFoldersOperation>(new MVSearchPlaylistsInFoldersOperation(folders));
}

MVSearchPlaylistsInFoldersOperation::MVSearchPlaylistsInFoldersOperation(const std::vector<std::string>& folders)
    : folders_(folders.begin(), folders.end()) {}

int MVSearchPlaylistsInFoldersOperation::sourceType() const {
    return Music::PlaylistSourceType::File;
}

void MVSearchPlaylistsInFoldersOperation::search() {
    logInfoFormat("[%s] search", kSearchFoldersTag);
    for (const std::string& root : reduceToRoots(folders_)) {
        if (isCancelled())
            break;
        searchInFolder(root);
    }
    logInfoFormat(isCancelled() ? "[%s] cancelled" : "[%s] completed", kSearchFoldersTag);
}

void MVSearchPlaylistsInFoldersOperation::searchInFolder(const std::string& root) {
    const std::set<std::string> extensions = playlistExtensions();
    for (const std::string& path : listFiles(root)) {
        if (isCancelled())
            return;
        // The listing may be stale by now.
        if (!hasExtension(path, extensions) || !MVMusicUtils::isFile(path))
            continue;
        addFoundPlaylist(parsePlaylistFile(path));
    }
}

Music::LocalPlaylistInfo MVSearchPlaylistsInFoldersOperation::parsePlaylistFile(const std::string& path) {
    if (path.empty())
        return Music::LocalPlaylistInfo();
    std::string content = trim(readFileContent(path));
    // A missing, oversized or blank file ends here, as each of them reads as empty text.
    if (content.empty())
        return Music::LocalPlaylistInfo();
    if (!startsWithNoCase(content, kHeader)) {
        // A byte-order mark before the header; its bytes are not examined.
        if (content.size() < 4)
            return Music::LocalPlaylistInfo();
        // The UTF-8 mark is three bytes long, and trim leaves it in place because none of them is
        // white space. The size test above makes sure that something remains to compare.
        content.erase(0, 3);
        if (!startsWithNoCase(content, kHeader))
            return Music::LocalPlaylistInfo();
    }
    const std::string folder = MovaroWinToolkit::PathHelper::RemoveFileSpec(path);
    if (isCancelled())
        return Music::LocalPlaylistInfo();

    Music::LocalPlaylistInfo record = startRecord(path, Music::PlaylistSourceType::File);
    record.description.name = fileTitle(path);
    // Keeps the text of the last "#EXTINF:" line for the next entry. An entry or a blank line
    // clears it, while another line that starts with '#' leaves it standing.
    std::string information;
    // The header is still part of the content and matches no branch below, as it starts with '#'.
    // Splitting at "\n" is enough for Windows line ends, since trim removes the "\r".
    for (const std::string& rawLine : MovaroWinToolkit::SplitString(content, "\n")) {
        const std::string line = trim(rawLine);
        if (line.empty()) {
            information.clear();
        } else if (startsWithNoCase(line, kInformationPrefix)) {
            // sizeof counts the terminating zero, so 9 - 1 = 8 characters are cut:
            // "#EXTINF:215,Artist - Title" leaves "215,Artist - Title".
            information = line.substr(sizeof(kInformationPrefix) - 1);
        } else if (line[0] != '#') {
            record.tracks.push_back(makeM3UTrack(line, information, folder));
            information.clear();
        }
    }
    // A file with a header but no entries still gives a record, one without tracks.
    return record;
}

Music::LocalTrackInfo MVSearchPlaylistsInFoldersOperation::makeM3UTrack(const std::string& entry,
                                                                        const std::string& information,
                                                                        const std::string& folder) {
    Music::LocalTrackInfo track;
    // A file URL names its local file directly; joined onto the folder it
    // would no longer read as a URL.
    track.path = MVMusicUtils::pathFromUrl(entry);
    if (track.path.empty()) {
        const std::string joined = resolvePath(entry, folder);
        // When the join gives nothing, the entry is kept as written, so the track still has a
        // path.
        track.path = joined.empty() ? entry : joined;
        std::string root;
        if (stripToRoot(folder, root)) {
            // An entry written from the drive's root. Where that names the
            // same path (an absolute entry), the file system is not asked.
            const std::string fromRoot = MovaroWinToolkit::PathHelper::AppendPath(root, entry);
            // The path from the root wins only if it is a file and the first one is not; when
            // neither exists, the first one stays.
            if (fromRoot != track.path && !MVMusicUtils::isFile(track.path) && MVMusicUtils::isFile(fromRoot))
                track.path = fromRoot;
        }
    }

    // An entry without an "#EXTINF:" line comes with empty information. The first piece is read
    // without a size test, so the split must give at least one piece even then.
    const std::vector<std::string> pieces = MovaroWinToolkit::SplitString(information, ",");
    int duration = 0;
    // M3U files write -1 for an unknown length; that and 0 leave the duration at its default.
    if (MovaroWinToolkit::WholeNumber::parse(trim(pieces[0]), duration) && duration > 0)
        track.metadata.duration = duration;
    if (pieces.size() >= 2) {
        std::vector<std::string> parts;
        // The first separator that splits the text wins, the strictest being tried first: "Up-Beat
        // - Song" gives "Up-Beat" and "Song", since a hyphen without a space beside it does not
        // split.
        for (const char* separator : {" - ", " -", "- "}) {
            parts = MovaroWinToolkit::SplitString(pieces[1], separator);
            if (parts.size() > 1)
                break;
        }
        // Three or more parts, as in "A - B - C", do not tell artist from title, so neither is set
        // and the title comes from the file name below.
        if (parts.size() == 1) {
            track.metadata.title = validText(trim(parts[0]));
        } else if (parts.size() == 2) {
            track.metadata.artist = validText(trim(parts[0]));
            track.metadata.title = validText(trim(parts[1]));
        }
    }
    // "/Music/01 Song.mp3" without any information gets the title "01 Song".
    if (track.metadata.title.empty())
        track.metadata.title = fileTitle(track.path);
    return track;
}

std::string MVSearchPlaylistsInFoldersOperation::readFileContent(const std::string& path) {
    // Tested before the read, so that a file above the size limit is never loaded into memory.
    if (path.empty() || !isReadableFile(path))
        return std::string();
    return MovaroWinToolkit::ReadFileToString(path);
}

// Works on the text alone; whether the result exists is for makeM3UTrack to ask.
std::string MVSearchPlaylistsInFoldersOperation::resolvePath(const std::string& entry, const std::string& folder) {
    // A path from the file system's root stands for itself, as a path with a
    // drive does; an entry with one backslash is still read against the folder
    // first, as Windows reads it.
    if (entry.size() >= 2 && entry[0] == '/' && !isSeparator(entry[1]))
        return MovaroWinToolkit::PathHelper::AppendPath("/", entry);
    return MovaroWinToolkit::PathHelper::AppendPath(folder, entry);
}

std::set<std::string> MVSearchPlaylistsInFoldersOperation::playlistExtensions() const {
    return m3uExtensions();
}

std::vector<std::string> MVSearchPlaylistsInFoldersOperation::listFiles(const std::string& folder) {
    // The callback lets cancellation reach the listing itself, as searchInFolder tests for it only
    // once the whole list is there.
    return Music::listFilesBelow(folder, [this] { return isCancelled(); });
}

bool MVSearchPlaylistsInFoldersOperation::isReadableFile(const std::string& path) {
    // With an error code a failing query gives a result to test, where the other overloads would
    // throw out of the search.
    std::error_code error;
    // A pipe or a device behind a playlist's name would never end.
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // The file can vanish between the two queries, and the size then means nothing.
    if (error)
        return false;
    // A file of exactly MaxPlaylistFileSize bytes is still read.
    if (size <= MaxPlaylistFileSize)
        return true;
    logWarningFormat("[%s] playlist file of %ju bytes is too large, skipped: %s", kSearchFoldersTag, size, path.c_str());
    return false;
}

std::string MVSearchPlaylistsInFoldersOperation::fileTitle(const std::string& path) {
    // The folders are stripped first, so that the dot in "/Music/Vol.1/Mix" is not taken for the
    // start of an extension.
    return validText(MovaroWinToolkit::PathHelper::RemoveExtension(MovaroWinToolkit::PathHelper::StripPath(path)));
}

std::string MVSearchPlaylistsInFoldersOperation::validText(const std::string& text) {
    // Plain ASCII, the common case, is valid as it stands.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return text;
    // Playlists can hold text in other encodings; the way through UTF-16 rebuilds the text as
    // UTF-8, with bad bytes left to the converters.
    return MovaroWinToolkit::Utf16ToUtf8(MovaroWinToolkit::Utf8ToUtf16(text));
}

Music::LocalPlaylistInfo MVSearchPlaylistsInFoldersOperation::startRecord(const std::string& path, int sourceType) {
    Music::LocalPlaylistInfo record;
    // The source ID stays empty, so the path alone names the playlist on this machine, and a
    // renamed file counts as another playlist.
    record.description.identity = Music::PlaylistIdentity(MVMusicUtils::machineId(), std::string(), path);
    record.description.sourceType = sourceType;
    record.description.creationTime = -1;
    return record;
}
