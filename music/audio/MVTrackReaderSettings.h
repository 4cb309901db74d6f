#pragma once

// The switch every reader of a provider shares.
class MVTrackReaderSettings {
public:
    virtual ~MVTrackReaderSettings() = default;
    virtual bool useReplayGain() = 0;
};
