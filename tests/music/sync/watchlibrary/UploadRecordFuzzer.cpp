// libFuzzer entry point: a watch's record of uploads is read at every start
// of the watch's session, from a file that an abrupt end may have cut or
// anything may have damaged. Whatever its bytes, the record must list only
// audio files of a playlist's folder, each named after its key, and what it
// lists must read back unchanged once written again. The texts too long to
// be copied in place that the entries of the playlists made from it hold,
// every recorded file listed whole, stay within three times the record's
// bytes, counted entry by entry: a copy in each entry counts each time.
//
// The input is the record file's bytes.
#include "music/sync/watchlibrary/UploadRecord.h"
#include "music/sync/watchlibrary/WholeUploads.h"
#include "tests/support/FuzzFolder.h"
#include "tests/support/HeldBytes.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

std::vector<Music::UploadRecord::Upload> everyUpload(Music::UploadRecord& record) {
    std::vector<Music::UploadRecord::Upload> all;
    record.retain([&all](const Music::UploadRecord::Upload& upload) {
        all.push_back(upload);
        return true;
    });
    return all;
}

bool isAudioFileOfAPlaylist(const std::string& path, const std::string& key) {
    const std::string root = "/personal/";
    const std::string extension = ".sbc";
    if (path.compare(0, root.size(), root) != 0 || path.size() < root.size() + extension.size() ||
        path.compare(path.size() - extension.size(), extension.size(), extension) != 0)
        return false;
    const size_t slash = path.find('/', root.size());
    return slash != std::string::npos && slash > root.size() && path.find('/', slash + 1) == std::string::npos &&
           path.size() > slash + 1 + extension.size() && path.size() - slash - 1 <= 255 &&
           path.compare(slash + 1, std::string::npos, key + extension) == 0;
}

// The long texts the entries of the playlists made from the record's
// uploads hold, with every recorded file listed whole.
size_t longTextBytesOfPlaylists(const std::vector<Music::UploadRecord::Upload>& uploads) {
    std::map<std::string, std::vector<Music::UploadRecord::Upload>> byFolder;
    for (const Music::UploadRecord::Upload& upload : uploads)
        byFolder[WebDav::Path(upload.path).parent().str()].push_back(upload);
    testsupport::HeldBytes held(Music::SharedText::kLongestCopied);
    std::vector<std::shared_ptr<const Music::RemotePlaylist>> kept;
    for (const auto& [folder, inFolder] : byFolder) {
        WebDav::FolderContent listing;
        listing.folder = std::make_shared<WebDav::ObjectInfo>();
        listing.folder->path = folder;
        listing.folder->isCollection = true;
        for (const Music::UploadRecord::Upload& upload : inFolder) {
            listing.children.push_back(std::make_shared<WebDav::ObjectInfo>());
            listing.children.back()->path = upload.path;
            listing.children.back()->contentLength = uint64_t(upload.size);
        }
        kept.push_back(Music::WholeUploads(inFolder, listing).place(nullptr, folder + "/playlist.jspf"));
        if (!kept.back())
            continue;
        for (const auto& item : kept.back()->items) {
            held.text(item->id.key);
            held.text(item->id.text);
            if (const Music::RemoteTrackPtr& track = item->track) {
                for (const Music::SharedText* text :
                     {&track->metadata.title, &track->metadata.artist, &track->metadata.album, &track->path})
                    held.text(text->str(), text, sizeof(*text));
                held.text(track->key(), track.get(), sizeof(*track));
            }
        }
    }
    return held.bytes();
}

bool same(const Music::UploadRecord::Upload& a, const Music::UploadRecord::Upload& b) {
    return a.path == b.path && a.size == b.size && a.key == b.key && a.metadata.title == b.metadata.title &&
           a.metadata.artist == b.metadata.artist && a.metadata.album == b.metadata.album &&
           a.metadata.duration == b.metadata.duration && a.sourcePaths == b.sourcePaths &&
           a.playlistName == b.playlistName && a.identity.text == b.identity.text;
}

// The run's own folder, removed when the run ends.
std::string folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder = testsupport::makeFuzzFolder();
    // Registered after the name was made, the removal runs before the name
    // is destroyed.
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = folder + "/input.uploads";
    const std::string copy = folder + "/copy.uploads";
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  std::streamsize(size));
    std::remove(copy.c_str());

    Music::UploadRecord record(file);
    const std::vector<Music::UploadRecord::Upload> read = everyUpload(record);
    {
        Music::UploadRecord written(copy);
        for (const Music::UploadRecord::Upload& upload : read) {
            if (!isAudioFileOfAPlaylist(upload.path, upload.key))
                __builtin_trap();
            written.append(upload);
        }
    }
    Music::UploadRecord reread(copy);
    const std::vector<Music::UploadRecord::Upload> again = everyUpload(reread);
    if (again.size() != read.size())
        __builtin_trap();
    for (size_t i = 0; i < read.size(); ++i) {
        if (!same(read[i], again[i]))
            __builtin_trap();
    }
    // An entry's id holds its text twice.
    if (longTextBytesOfPlaylists(read) > 3 * size)
        __builtin_trap();
    return 0;
}
