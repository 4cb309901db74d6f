// libFuzzer entry point: a watch's record of uploads is read at every start
// of the watch's session, from a file that an abrupt end may have cut or
// anything may have damaged. Whatever its bytes, the record must list only
// audio files of a playlist's folder, and what it lists must read back
// unchanged once written again.
//
// The input is the record file's bytes.
#include "music/sync/watchlibrary/UploadRecord.h"
#include "tests/support/FuzzFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

bool isAudioFileOfAPlaylist(const std::string& path) {
    const std::string root = "/personal/";
    const std::string extension = ".sbc";
    if (path.compare(0, root.size(), root) != 0 || path.size() < root.size() + extension.size() ||
        path.compare(path.size() - extension.size(), extension.size(), extension) != 0)
        return false;
    const size_t slash = path.find('/', root.size());
    return slash != std::string::npos && slash > root.size() && path.find('/', slash + 1) == std::string::npos &&
           path.size() > slash + 1 + extension.size();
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
            if (!isAudioFileOfAPlaylist(upload.path))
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
    return 0;
}
