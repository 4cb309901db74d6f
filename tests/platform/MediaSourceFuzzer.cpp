// libFuzzer entry point: the user's music is outside input, read through
// FFmpeg within the program's bounds (plain local files only, a small seek
// index, no sample rate or channel count beyond real audio's). Any file must
// open or be refused, tell its type, duration and tags, and decode to PCM in
// the asked format until it ends or fails, without the sanitizers finding
// anything on the way.
#include "platform/media/MediaSource.h"
#include "tests/support/FuzzFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

// One file rewritten for every input, in the run's own folder, removed when
// the fuzzer ends.
class InputFile {
public:
    InputFile() : folder_(testsupport::makeFuzzFolder()), path_(folder_ + "/input") {
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ < 0)
            std::abort();
    }
    ~InputFile() {
        ::close(fd_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    const std::string& write(const uint8_t* data, size_t size) {
        if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, data, size, 0) != static_cast<ssize_t>(size))
            std::abort();
        return path_;
    }

private:
    const std::string folder_;
    const std::string path_;
    int fd_ = -1;
};

// A track long enough to take time is no finding: a few thousand pieces
// cover every path through the reader.
constexpr int kMostPieces = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static InputFile file;
    if (size == 0)
        return 0;
    // The first byte picks the output format, as the sync's settings would.
    static const int rates[] = {44100, 48000, 32000, 16000};
    const int channels = 1 + (data[0] & 1);
    const int rate = rates[(data[0] >> 1) & 3];

    platform::MediaSource source;
    if (source.open(file.write(data + 1, size - 1)) != 0)
        return 0;
    source.formatTag();
    source.isProtected();
    source.duration();
    for (const char* key : {"title", "album", "artist", "album_artist"})
        source.tag(key);
    if (!source.hasAudioStream() || source.startDecoding(channels, rate) != 0)
        return 0;
    std::vector<uint8_t> pcm;
    for (int piece = 0; piece < kMostPieces; ++piece) {
        if (source.read(pcm) != platform::MediaSource::ReadResult::Data)
            break;
        // Whole frames of 16-bit samples in the asked channels.
        if (pcm.size() % (2 * channels) != 0)
            __builtin_trap();
    }
    return 0;
}
