#pragma once

#include "music/audio/MVTrackReaderSettings.h"
#include "music/audio/TrackReaderProvider.h"

#include <memory>
#include <mutex>

// The provider of readers of local files, with the ReplayGain switch all its
// readers share.
class MVTrackReaderProvider : public Music::TrackReaderProvider {
public:
    class TrackReaderSettings : public MVTrackReaderSettings {
    public:
        bool useReplayGain() override;
        void setUseReplayGain(bool use);

    private:
        std::recursive_mutex mutex_;
        bool useReplayGain_ = false;
    };

    // A new provider with ReplayGain off.
    static std::shared_ptr<MVTrackReaderProvider> create();

    const std::shared_ptr<TrackReaderSettings>& settings() const { return settings_; }

    // True for a path that makes a file URL.
    bool canRead(const std::string& path) override;
    // A reader of an existing file; empty otherwise.
    std::shared_ptr<Music::TrackReader> createReader(const std::string& path) override;

private:
    MVTrackReaderProvider();

    std::shared_ptr<TrackReaderSettings> settings_;
};
