#pragma once

#include "music/audio/TrackReader.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Music {

// Creates track readers on demand and caches them by file path, so that all
// playlists holding the same file share one reader. At most one reader per
// path is being created at a time; readers of different paths are created in
// parallel, outside the provider's mutex.
class TrackReaderProvider {
public:
    // The reader of every file that cannot be read.
    class StubReader;

    TrackReaderProvider();
    virtual ~TrackReaderProvider();
    TrackReaderProvider(const TrackReaderProvider&) = delete;
    TrackReaderProvider& operator=(const TrackReaderProvider&) = delete;

    virtual bool canRead(const std::string& path) = 0;
    // May return an empty pointer.
    virtual std::shared_ptr<TrackReader> createReader(const std::string& path) = 0;

    // The current cached reader of the path, or a new one, or the stub
    // reader; never empty.
    std::shared_ptr<TrackReader> reader(const std::string& path);
    // The cache only: the stub reader (current) for a path that cannot be
    // read; otherwise the path's cached reader, empty when there is none, and
    // current when it was created in the present generation.
    std::shared_ptr<TrackReader> cachedReader(const std::string& path, bool* current = nullptr);
    std::shared_ptr<TrackReader> stubReader() const { return stubReader_; }
    // Makes every cached reader stale: each is created again on its next
    // request, while readers already handed out stay valid for their holders.
    void invalidate();

private:
    struct Entry {
        std::shared_ptr<TrackReader> reader;
        int generation = 0;
    };

    std::shared_ptr<TrackReader> stubReader_;
    std::recursive_mutex mutex_;
    int generation_ = 0;
    // One entry per path ever served; entries are never removed.
    std::map<std::string, Entry> readers_;
    // An entry exists only while a reader of that path is being created.
    std::map<std::string, std::shared_ptr<std::recursive_mutex>> creationLocks_;
};

class TrackReaderProvider::StubReader : public TrackReader {
public:
    int error() const override { return NotReadable; }
    std::shared_ptr<PCM::InputStream> createPCMStream() const override { return nullptr; }
    std::shared_ptr<ReplayGainAnalyzer> createReplayGainAnalyzer() const override { return nullptr; }
    std::shared_ptr<SBC::Transcoder> createSBCTranscoder() const override { return nullptr; }
    int64_t sbcSize() const override { return 0; }
    std::string contentKey() const override { return std::string(); }
};

}  // namespace Music
