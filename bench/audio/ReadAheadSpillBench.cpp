// Reads ahead the tracks of a sync whose encoding outruns its upload, the
// usual case over Wi-Fi: the running track's reader takes 64 KiB at a time
// at the upload's pace, while the tracks ahead, whose readers have not
// started, are made at full speed, every stream spilling past its first MiB
// into scratch files of one folder as the sync's uploads do. It samples, as
// the files themselves say (their names are gone, their handles are not),
// how many bytes the scratch files hold on disk, and prints last the peak
// against the bound that the scratch files of a sync are held to.
//
//   read_ahead_spill_bench [tracks] [MiB per track] [MiB uploaded] [upload MiB/s]
//
// Defaults: 4 tracks of 384 MiB (a long chapter's SBC), 96 MiB uploaded of
// the first at 64 MiB/s. Needs some 2 GiB free in the system's temporary
// folder.

#include "bench/support/BenchSupport.h"
#include "music/audio/ReadAheadStream.h"
#include "music/audio/ScratchSpace.h"
#include "tests/support/ScratchBytes.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t kMiB = 1024 * 1024;
// What the sync gives each encoding in memory, and the bound and margin of
// the scratch files its encodings share.
constexpr size_t kMemoryAhead = 1024 * 1024;
constexpr uint64_t kScratchBound = 256 * kMiB;
constexpr uint64_t kDiskMargin = 1024 * kMiB;

// An encoder far faster than any upload: bytes of a pattern, at memory speed.
class FastSource : public MV::InputStream {
public:
    explicit FastSource(uint64_t size) : size_(size) {}

    bool open() override {
        offset_ = 0;
        return true;
    }
    void close() override {}
    int read(char* buffer, int size) override {
        const uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(size), size_ - offset_);
        for (uint64_t i = 0; i < count; ++i)
            buffer[i] = static_cast<char>((offset_ + i) % 251);
        offset_ += count;
        return static_cast<int>(count);
    }
    int position() override { return static_cast<int>(offset_); }

private:
    const uint64_t size_;
    uint64_t offset_ = 0;
};

Music::ReadAheadStream::Spill spillInto(const std::string& folder, const std::shared_ptr<Music::ScratchSpace>& space) {
    return {folder, space};
}

}  // namespace

int main(int argc, char** argv) {
    const int tracks = argc > 1 ? std::atoi(argv[1]) : 4;
    const uint64_t trackBytes = (argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 384) * kMiB;
    const uint64_t uploadBytes = (argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 96) * kMiB;
    const double uploadRate = (argc > 4 ? std::atof(argv[4]) : 64) * static_cast<double>(kMiB);
    if (tracks < 1 || trackBytes == 0 || uploadRate <= 0) {
        std::fprintf(stderr, "usage: read_ahead_spill_bench [tracks] [MiB per track] [MiB uploaded] [upload MiB/s]\n");
        return 2;
    }
    const std::string root = bench::makeRoot("read-ahead-spill");
    if (root.empty())
        return 1;
    const std::string folder = root + "/Cache";
    std::filesystem::create_directories(folder);

    const auto space = std::make_shared<Music::ScratchSpace>(kScratchBound, kDiskMargin);
    std::vector<std::shared_ptr<Music::ReadAheadStream>> streams;
    for (int i = 0; i < tracks; ++i) {
        streams.push_back(Music::ReadAheadStream::start(
            [trackBytes](const Music::ReadAheadStream::CancellationFunction&) {
                return Music::ReadAheadStream::Source::fromValue(std::make_shared<FastSource>(trackBytes));
            },
            kMemoryAhead, nullptr, spillInto(folder, space)));
        if (!streams.back())
            return 1;
    }

    // The upload of the first track, paced as a link of the given rate.
    uint64_t peak = 0;
    uint64_t uploaded = 0;
    std::vector<char> chunk(64 * 1024);
    const auto start = std::chrono::steady_clock::now();
    if (!streams.front()->open())
        return 1;
    while (uploaded < std::min(uploadBytes, trackBytes)) {
        const int count = streams.front()->read(chunk.data(), static_cast<int>(chunk.size()));
        if (count <= 0)
            break;
        uploaded += static_cast<uint64_t>(count);
        peak = std::max(peak, testsupport::scratchBytesOnDisk(folder));
        const double due = static_cast<double>(uploaded) / uploadRate;
        std::this_thread::sleep_until(start + std::chrono::duration<double>(due));
    }
    peak = std::max(peak, testsupport::scratchBytesOnDisk(folder));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const auto& stream : streams)
        stream->stop();
    streams.clear();
    std::filesystem::remove_all(root);

    std::printf("%d tracks of %llu MiB, %llu MiB of the first uploaded in %.1f s\n", tracks,
                static_cast<unsigned long long>(trackBytes / kMiB), static_cast<unsigned long long>(uploaded / kMiB),
                seconds);
    std::printf("peak scratch bytes held: %.1f MiB against a bound of %.1f MiB (%.2fx)\n",
                static_cast<double>(peak) / kMiB, static_cast<double>(kScratchBound) / kMiB,
                static_cast<double>(peak) / static_cast<double>(kScratchBound));
    return 0;
}
