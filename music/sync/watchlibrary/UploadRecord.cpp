#include "music/sync/watchlibrary/UploadRecord.h"

#include "music/library/RemoteFiles.h"
#include "music/sync/watchlibrary/FolderNotes.h"
#include "music/sync/watchlibrary/WatchLayout.h"
#include "platform/AtomicFile.h"
#include "platform/FileDescriptor.h"
#include "platform/KnownFolders.h"
#include "platform/WriteAll.h"
#include "site/JsonHelpers.h"
#include "toolkit/LogRoute.h"
#include "toolkit/TextConversion.h"
#include "toolkit/WinToolkit.h"

#include <json/value.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Music {

namespace {

using MV::JsonHelpers::getArray;

const char* const kTag = "UploadRecord";
const char* const kBytes = "base64";
const char* const kExtension = ".uploads";

std::string recordFolder() {
    return platform::KnownFolders::localAppData() + "/MovaroLumbra/WatchUploads";
}

// The wire id comes from the web API: the file is named after its digest, so
// that no text of it reaches a path.
std::string fileNameFor(const std::string& wireId, const std::string& extension) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(wireId.data(), wireId.size(), digest, &length, EVP_sha256(), nullptr);
    std::string name;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof(pair), "%02x", digest[i]);
        name += pair;
    }
    return name + extension;
}

// Opened without waiting, and refused unless a regular file: a FIFO or a
// device where the record lives would otherwise hold the sync's thread at
// the open or the first read for ever.
platform::FileDescriptor openRegular(const std::string& path, int flags, const char* step) {
    platform::FileDescriptor fd(::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0644));
    if (fd.get() < 0) {
        // No record yet is no error when reading it.
        if (errno != ENOENT || (flags & O_CREAT) != 0)
            logErrorFormat("[%s] %s: cannot open %s: %s", kTag, step, path.c_str(), std::strerror(errno));
        return platform::FileDescriptor(-1);
    }
    struct stat facts {};
    if (::fstat(fd.get(), &facts) != 0 || !S_ISREG(facts.st_mode)) {
        logErrorFormat("[%s] %s: %s is not a regular file; the record is not used", kTag, step, path.c_str());
        return platform::FileDescriptor(-1);
    }
    return platform::FileDescriptor(fd.release());
}

std::vector<const std::string*> textsOf(const UploadRecord::Upload& upload) {
    std::vector<const std::string*> texts{&upload.path,
                                          &upload.key,
                                          &upload.metadata.title.str(),
                                          &upload.metadata.artist.str(),
                                          &upload.metadata.album.str(),
                                          &upload.playlistName,
                                          &upload.identity.sourceDevice,
                                          &upload.identity.sourceId,
                                          &upload.identity.sourceLocation};
    for (const std::string& source : upload.sourcePaths)
        texts.push_back(&source);
    return texts;
}

// JSON strings are Unicode, and jsoncpp's writer takes a byte that is not
// UTF-8 for the lead of a character and writes another text. A line with
// such a text holds every text as {"base64": "<its bytes>"}: the path too,
// which a reader that knows only strings takes for no path, so that it skips
// the line rather than read it with other texts.
Json::Value textValue(const std::string& text, bool asBytes) {
    if (!asBytes)
        return Json::Value(text);
    Json::Value bytes(Json::objectValue);
    bytes[kBytes] = MovaroWinToolkit::Base64Encode(text.data(), text.size());
    return bytes;
}

// False for bytes that are not Base64 in the form the writer gives; a missing
// text, or one of another type, reads as empty, as it always did.
bool readText(const Json::Value& value, std::string& text) {
    text.clear();
    if (value.isString()) {
        text = value.asString();
        return true;
    }
    if (!value.isObject())
        return true;
    const Json::Value& encoded = value[kBytes];
    if (!encoded.isString())
        return false;
    text = MovaroWinToolkit::Base64Decode(encoded.asString());
    return MovaroWinToolkit::Base64Encode(text.data(), text.size()) == encoded.asString();
}

bool readText(const Json::Value& value, SharedText& text) {
    std::string read;
    const bool ok = readText(value, read);
    text = std::move(read);
    return ok;
}

// "/personal/<playlist folder>/<key>.sbc", as the plan names what it sends:
// a line naming anything else (the playlist's own file, a folder, a path
// outside the music, a file of another key) would list it as a track.
bool isSentAudioFile(const std::string& path, const std::string& key) {
    if (key.empty() || key.size() > UploadRecord::kLongestKey)
        return false;
    const WebDav::Path file(path);
    const std::string name = file.fileName();
    return file.parent().str() + "/" + name == path && name == key + "." + RemoteFiles::audioFileExtension() &&
           WatchLayout::isPlaylistFolder(file.parent());
}

// The bound holds the identity's parts, not only its text, which is empty
// when the parts name no playlist and would let parts of any length through.
bool identityFits(size_t device, size_t id, size_t location) {
    return device + id + location + 2 <= UploadRecord::kLongestIdentity;
}

bool identityFits(const PlaylistIdentity& identity) {
    return identityFits(identity.sourceDevice.size(), identity.sourceId.size(), identity.sourceLocation.size());
}

// What a line may keep of no upload at all, judged before anything of it is
// copied: one of anything but a sent audio file, or of a playlist whose
// identity is longer than any real one.
bool isRefused(const UploadRecord::Upload& upload) {
    return !isSentAudioFile(upload.path, upload.key) || upload.size < 0 || !identityFits(upload.identity);
}

// Cuts the text to what the watch's files hold of it, in a string of its
// own (a string cut in place would keep the long one's memory); whether it
// was cut.
template <typename Text>
bool keepPart(Text& text) {
    const std::string_view kept = TrackMetadata::keptPart(text);
    if (kept.size() == text.size())
        return false;
    text = std::string(kept);
    return true;
}

// Each entry once, in the order first named, and no more than the record
// keeps; whether any was left out.
bool keepEntries(std::vector<std::string>& entries) {
    std::set<std::string_view> seen;
    std::vector<bool> kept;
    bool cut = false;
    for (const std::string& entry : entries) {
        const bool first = seen.insert(entry).second;
        cut = cut || (first && seen.size() > UploadRecord::kMostEntries);
        kept.push_back(first && seen.size() <= UploadRecord::kMostEntries);
    }
    size_t held = 0;
    for (size_t at = 0; at < entries.size(); ++at) {
        if (!kept[at])
            continue;
        if (held != at)
            entries[held] = std::move(entries[at]);
        ++held;
    }
    entries.resize(held);
    return cut;
}

enum class Fit { Whole, Cut, Refused };

// The upload held to what a line keeps of it (the bounds in UploadRecord.h),
// or refused.
Fit fit(UploadRecord::Upload& upload) {
    if (isRefused(upload))
        return Fit::Refused;
    bool cut = false;
    for (SharedText* text : {&upload.metadata.title, &upload.metadata.artist, &upload.metadata.album})
        cut = keepPart(*text) || cut;
    cut = keepPart(upload.playlistName) || cut;
    cut = keepEntries(upload.sourcePaths) || cut;
    return cut ? Fit::Cut : Fit::Whole;
}

std::string lineOf(const UploadRecord::Upload& upload) {
    const std::vector<const std::string*> texts = textsOf(upload);
    const bool asBytes =
        !std::all_of(texts.begin(), texts.end(), [](const std::string* text) { return MovaroWinToolkit::IsUtf8(*text); });
    Json::Value line(Json::objectValue);
    line["path"] = textValue(upload.path, asBytes);
    line["size"] = Json::Int64(upload.size);
    line["key"] = textValue(upload.key, asBytes);
    line["title"] = textValue(upload.metadata.title, asBytes);
    line["artist"] = textValue(upload.metadata.artist, asBytes);
    line["album"] = textValue(upload.metadata.album, asBytes);
    line["duration"] = upload.metadata.duration;
    Json::Value sources(Json::arrayValue);
    for (const std::string& source : upload.sourcePaths)
        sources.append(textValue(source, asBytes));
    line["sources"] = sources;
    line["playlist"] = textValue(upload.playlistName, asBytes);
    line["device"] = textValue(upload.identity.sourceDevice, asBytes);
    line["id"] = textValue(upload.identity.sourceId, asBytes);
    line["location"] = textValue(upload.identity.sourceLocation, asBytes);
    return MV::JsonHelpers::writeCompact(line);
}

// The fewest bytes a text of a line stands for, told without reading it: a
// string's own, or three for every four characters of Base64 but its two
// padding characters at most. A text that does not read is refused anyway.
size_t leastSize(const Json::Value& value) {
    const char* begin = nullptr;
    const char* end = nullptr;
    if (value.isString() && value.getString(&begin, &end))
        return static_cast<size_t>(end - begin);
    if (!value.isObject() || !value[kBytes].isString() || !value[kBytes].getString(&begin, &end))
        return 0;
    const size_t encoded = static_cast<size_t>(end - begin);
    return encoded < 4 ? 0 : encoded / 4 * 3 - 2;
}

Fit readLine(const std::string& text, UploadRecord::Upload& upload) {
    Json::Value parsed;
    if (!MV::JsonHelpers::parse(text, parsed) || !parsed.isObject())
        return Fit::Refused;
    const Json::Value& line = parsed;
    if (!line["size"].isInt64())
        return Fit::Refused;
    // A key or an identity too long to keep is refused before any text is
    // copied out of the line: each copy of a long one costs as much as the
    // line's parsing.
    if (leastSize(line["key"]) > UploadRecord::kLongestKey ||
        !identityFits(leastSize(line["device"]), leastSize(line["id"]), leastSize(line["location"])))
        return Fit::Refused;
    upload.size = line["size"].asInt64();
    upload.metadata.duration = MV::JsonHelpers::getInt(line, "duration");
    std::string device;
    std::string id;
    std::string location;
    bool read = readText(line["path"], upload.path) && readText(line["key"], upload.key) &&
                readText(line["title"], upload.metadata.title) && readText(line["artist"], upload.metadata.artist) &&
                readText(line["album"], upload.metadata.album) && readText(line["playlist"], upload.playlistName) &&
                readText(line["device"], device) && readText(line["id"], id) && readText(line["location"], location);
    const Json::Value sources = getArray(line, "sources");
    for (Json::ArrayIndex i = 0; read && i < sources.size(); ++i) {
        upload.sourcePaths.emplace_back();
        read = readText(sources[i], upload.sourcePaths.back());
    }
    upload.identity = PlaylistIdentity(std::move(device), std::move(id), std::move(location));
    return read ? fit(upload) : Fit::Refused;
}

std::string folderOf(const UploadRecord::Upload& upload) {
    return WebDav::Path(upload.path).parent().str();
}

}  // namespace

std::shared_ptr<UploadRecord> UploadRecord::forWatch(const std::string& wireId) {
    return std::make_shared<UploadRecord>(pathFor(wireId, kExtension));
}

std::string UploadRecord::pathFor(const std::string& wireId, const std::string& extension) {
    return recordFolder() + "/" + fileNameFor(wireId, extension);
}

UploadRecord::UploadRecord(std::string filePath)
    : filePath_(std::move(filePath)) {}

void UploadRecord::load() {
    if (loaded_)
        return;
    loaded_ = true;
    // Made here, on the sync's thread, rather than with the watch's tracker,
    // which the screens make.
    const std::string folder = std::filesystem::path(filePath_).parent_path().string();
    if (!platform::KnownFolders::createFolder(folder))
        logWarningFormat("[%s] load: cannot create %s", kTag, folder.c_str());
    const platform::FileDescriptor in(openRegular(filePath_, O_RDONLY, "load"));
    if (in.get() < 0)
        return;
    // Each line alone, as it comes: one an abrupt end cut short does not
    // parse and is skipped, and the append after it starts a line of its
    // own. Only the line being read is held, never the whole file.
    size_t unread = 0;
    size_t cut = 0;
    const auto take = [&](const std::string& text) {
        if (text.empty())
            return;
        Upload upload;
        const Fit fitted = readLine(text, upload);
        if (fitted == Fit::Refused) {
            ++unread;
            return;
        }
        cut += fitted == Fit::Cut ? 1 : 0;
        byFolder_[folderOf(upload)].push_back(std::move(upload));
    };
    std::string line;
    char buffer[65536];
    bool whole = true;
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            logErrorFormat("[%s] load: cannot read %s: %s", kTag, filePath_.c_str(), std::strerror(errno));
            whole = false;
        }
        if (got <= 0)
            break;
        const char* const end = buffer + got;
        for (const char* at = buffer; at < end;) {
            const char* const newline = std::find(at, end, '\n');
            line.append(at, newline);
            if (newline == end)
                break;
            take(line);
            line.clear();
            at = newline + 1;
        }
    }
    take(line);
    if (unread == 0 && cut == 0)
        return;
    logWarningFormat("[%s] load: %s: %zu lines not read; %zu uploads cut to %zu bytes a text and %zu entries",
                     kTag, filePath_.c_str(), unread, cut, TrackMetadata::kLongestText, kMostEntries);
    // Otherwise every start would read and leave out the same lines again:
    // the file becomes what was read, unless the reading ended early.
    if (!whole)
        return;
    std::string text;
    for (const auto& folder : byFolder_) {
        for (const Upload& upload : folder.second)
            text += lineOf(upload);
    }
    if (!platform::AtomicFile::write(filePath_, text, 0644))
        logErrorFormat("[%s] load: cannot replace %s: %s", kTag, filePath_.c_str(), std::strerror(errno));
}

void UploadRecord::append(const Upload& sent) {
    std::lock_guard<std::mutex> lock(mutex_);
    load();
    // Judged before the upload is copied to be cut to the bounds.
    if (isRefused(sent)) {
        logWarningFormat("[%s] append: %s is no audio file of a playlist named after its key, or its playlist's "
                         "identity is longer than any",
                         kTag, sent.path.c_str());
        return;
    }
    Upload upload = sent;
    const Fit fitted = fit(upload);
    if (fitted == Fit::Cut)
        logWarningFormat("[%s] append: %s is noted with each text cut to %zu bytes and %zu of its entries", kTag,
                         upload.path.c_str(), TrackMetadata::kLongestText, kMostEntries);
    const platform::FileDescriptor out(openRegular(filePath_, O_RDWR | O_APPEND | O_CREAT, "append"));
    std::string text = lineOf(upload);
    byFolder_[folderOf(upload)].push_back(std::move(upload));
    if (out.get() < 0)
        return;
    // A line an abrupt end cut short has no end: this one starts on a line of
    // its own, so that only the cut one is lost.
    struct stat facts {};
    char last = '\n';
    if (::fstat(out.get(), &facts) == 0 && facts.st_size > 0 && ::pread(out.get(), &last, 1, facts.st_size - 1) == 1 &&
        last != '\n')
        text.insert(text.begin(), '\n');
    if (!platform::writeAll(out.get(), text.data(), text.size()))
        logWarningFormat("[%s] append: cannot write %s", kTag, filePath_.c_str());
}

std::vector<UploadRecord::Upload> UploadRecord::uploadsIn(const WebDav::Path& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    load();
    const auto found = byFolder_.find(folder.str());
    return found == byFolder_.end() ? std::vector<Upload>() : found->second;
}

std::vector<WebDav::Path> UploadRecord::folders() {
    std::lock_guard<std::mutex> lock(mutex_);
    load();
    std::vector<WebDav::Path> named;
    for (const auto& folder : byFolder_) {
        if (!folder.second.empty())
            named.emplace_back(folder.first);
    }
    return named;
}

bool UploadRecord::retain(const std::function<bool(const Upload&)>& keep) {
    std::lock_guard<std::mutex> lock(mutex_);
    load();
    // The uploads refused are forgotten only once the file no longer holds
    // them: a record that forgot what its file still holds would take the
    // next call for one with nothing to forget, and the file would bring it
    // all back at the next start. The verdicts are kept meanwhile, so that
    // the uploads are neither copied nor judged twice.
    std::vector<bool> kept;
    bool changed = false;
    std::string text;
    for (const auto& folder : byFolder_) {
        for (const Upload& upload : folder.second) {
            kept.push_back(keep(upload));
            if (kept.back())
                text += lineOf(upload);
            else
                changed = true;
        }
    }
    if (!changed)
        return true;
    // Replaced whole, so that an abrupt end leaves the old record or the new
    // one; 0644, as the appends that start it make it.
    if (!platform::AtomicFile::write(filePath_, text, 0644)) {
        logErrorFormat("[%s] retain: cannot replace %s: %s; it keeps what it holds", kTag, filePath_.c_str(),
                       std::strerror(errno));
        return false;
    }
    auto verdict = kept.begin();
    for (auto folder = byFolder_.begin(); folder != byFolder_.end();) {
        std::vector<Upload>& uploads = folder->second;
        size_t held = 0;
        for (size_t at = 0; at < uploads.size(); ++at) {
            if (!*verdict++)
                continue;
            if (held != at)
                uploads[held] = std::move(uploads[at]);
            ++held;
        }
        uploads.resize(held);
        folder = uploads.empty() ? byFolder_.erase(folder) : std::next(folder);
    }
    return true;
}

int UploadRecord::removeLeftovers() {
    // The leftovers of records whose file is gone count too: the names of
    // the temporary files give the records'.
    const std::string folder = recordFolder();
    const std::string mark = ".tmp-";
    const std::string notes = FolderNotes::kExtension;
    std::set<std::string> records;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        const size_t found = name.rfind(mark);
        if (found == std::string::npos)
            continue;
        const std::string written = name.substr(0, found);
        for (const std::string& extension : {std::string(kExtension), notes}) {
            if (written.size() > extension.size() &&
                written.compare(written.size() - extension.size(), extension.size(), extension) == 0)
                records.insert(written);
        }
    }
    int removed = 0;
    for (const std::string& record : records)
        removed += platform::AtomicFile::removeLeftovers(folder + "/" + record);
    return removed;
}

}  // namespace Music
