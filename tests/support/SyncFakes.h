#pragma once

#include "music/audio/EmptyReplayGainConverter.h"
#include "music/audio/PCMInputStream.h"
#include "music/audio/ReplayGainAnalyzer.h"
#include "music/audio/SBCTranscoder.h"
#include "music/audio/TrackReader.h"
#include "music/library/LocalPlaylist.h"
#include "music/library/LocalTrack.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace synctest {

// Called with the number of bytes read so far, after each read.
using ReadHook = std::function<void(size_t)>;

// PCM that is a fixed byte string.
class BytesPcm : public Music::PCM::InputStream {
public:
    explicit BytesPcm(std::string bytes, ReadHook hook = nullptr) : bytes_(std::move(bytes)), hook_(std::move(hook)) {}
    bool open() override {
        position_ = 0;
        return true;
    }
    void close() override {}
    int read(char* buffer, int size) override {
        const int count = std::min<int>(size, int(bytes_.size() - position_));
        std::memcpy(buffer, bytes_.data() + position_, size_t(count));
        position_ += size_t(count);
        if (hook_)
            hook_(position_);
        return count;
    }
    int position() override { return int(position_); }
    Music::PCM::Format format() override { return Music::PCM::Format{2, 44100}; }
    int64_t length() override { return int64_t(bytes_.size()); }

private:
    std::string bytes_;
    ReadHook hook_;
    size_t position_ = 0;
};

// "Encodes" by copying the PCM, so the uploaded file is the reader's bytes.
class CopyTranscoder : public Music::SBC::Transcoder {
public:
    int transcode(const std::shared_ptr<Music::PCM::InputStream>& from, char* buffer, int size) override {
        return from->read(buffer, size);
    }
};

// How the fake analysis ends; UntilCancelled runs until its cancellation
// check answers Cancel, as a long track's analysis would.
enum class Analysis { PassThrough, Cancelled, Failed, UntilCancelled };

class FakeAnalyzer : public Music::ReplayGainAnalyzer {
public:
    explicit FakeAnalyzer(Analysis outcome, std::function<void()> cancelled = nullptr)
        : outcome_(outcome), cancelled_(std::move(cancelled)) {}
    Result analyze(const std::shared_ptr<Music::PCM::InputStream>&, const CancellationFunction& cancel) override {
        switch (outcome_) {
        case Analysis::UntilCancelled:
            while (!cancel || cancel() == MV::CancellationResult::Continue)
                std::this_thread::yield();
            if (cancelled_)
                cancelled_();
            return Result::fromError(Cancelled);
        case Analysis::Cancelled:
            return Result::fromError(Cancelled);
        case Analysis::Failed:
            return Result::fromError(Failed);
        case Analysis::PassThrough:
            break;
        }
        return Result::fromValue(std::make_shared<Music::EmptyReplayGainConverter>());
    }

private:
    Analysis outcome_;
    std::function<void()> cancelled_;
};

// A reader over a fixed byte string: its SBC data is those bytes.
class BytesReader : public Music::TrackReader {
public:
    BytesReader(std::string key, std::string bytes, Analysis analysis = Analysis::PassThrough, int error = Ok)
        : key_(std::move(key)), bytes_(std::move(bytes)), analysis_(analysis), error_(error) {}

    int error() const override { return error_; }
    std::shared_ptr<Music::PCM::InputStream> createPCMStream() const override {
        return std::make_shared<BytesPcm>(bytes_, hook);
    }
    std::shared_ptr<Music::ReplayGainAnalyzer> createReplayGainAnalyzer() const override {
        return std::make_shared<FakeAnalyzer>(analysis_, cancelled);
    }
    std::shared_ptr<Music::SBC::Transcoder> createSBCTranscoder() const override {
        return std::make_shared<CopyTranscoder>();
    }
    int64_t sbcSize() const override { return error_ == Ok && sized ? int64_t(bytes_.size()) : 0; }
    std::string contentKey() const override { return error_ == Ok ? key_ : std::string(); }

    // Sees every read of every PCM stream of the track.
    ReadHook hook;
    // The track's SBC size is known before it is encoded.
    bool sized = true;
    // Runs on the analysis's thread once an UntilCancelled analysis saw its
    // cancellation, before the analysis returns.
    std::function<void()> cancelled;

private:
    std::string key_;
    std::string bytes_;
    Analysis analysis_;
    int error_;
};

// The bytes a track of that key uploads.
inline std::string bytesOf(const std::string& key, size_t size = 3000) {
    std::string bytes;
    while (bytes.size() < size)
        bytes += key + ";";
    bytes.resize(size);
    return bytes;
}

// A local track "/music/<title>.mp3" whose audio is bytesOf(key).
inline Music::LocalTrackPtr localTrack(const std::string& title, const std::string& key,
                                       Analysis analysis = Analysis::PassThrough, size_t size = 3000) {
    Music::LocalTrack::Builder builder;
    builder.track()->path = "/music/" + title + ".mp3";
    builder.track()->metadata.title = title;
    builder.track()->metadata.artist = "Artist";
    builder.track()->metadata.album = "Album";
    builder.track()->metadata.duration = 60;
    builder.track()->reader = std::make_shared<BytesReader>(key, bytesOf(key, size), analysis);
    return builder.build();
}

// A playlist of the program's database; its identity comes from the id, the
// name when none is given.
inline std::shared_ptr<const Music::LocalPlaylist> localPlaylist(const std::string& name,
                                                                 std::initializer_list<Music::LocalTrackPtr> tracks,
                                                                 const std::string& id = std::string()) {
    Music::LocalPlaylist::Builder builder;
    builder.playlist()->description.identity =
        Music::PlaylistIdentity("machine", "id-" + (id.empty() ? name : id), "database");
    builder.playlist()->description.name = name;
    for (const Music::LocalTrackPtr& track : tracks)
        builder.content()->addItem(track->path, track);
    return builder.build();
}

}  // namespace synctest
