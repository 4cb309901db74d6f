#pragma once

#include "music/sync/tasks/UploadFileTask.h"

#include <memory>
#include <string>

namespace Music {

class TrackReader;

// Encodes a local track to SBC, through its ReplayGain stage, while
// uploading it. Its total is the track's expected SBC size.
class UploadAudioDataTask : public UploadFileTask {
public:
    static std::shared_ptr<UploadAudioDataTask> create(std::shared_ptr<WebDav::RequestsSender> sender,
                                                       const WebDav::Path& path,
                                                       std::shared_ptr<TrackReader> reader);

    // The reader's content key; empty without a reader.
    std::string contentKey() const;
    const std::shared_ptr<TrackReader>& reader() const { return reader_; }

protected:
    Status statusFor(const std::optional<int>& code) const override;
    StreamResult createStream(const WebDav::CancellationFunction& cancellation) override;

private:
    UploadAudioDataTask(std::shared_ptr<WebDav::RequestsSender> sender, const WebDav::Path& path,
                        std::shared_ptr<TrackReader> reader);

    static uint64_t totalOf(const std::shared_ptr<TrackReader>& reader);

    std::shared_ptr<TrackReader> reader_;
};

}  // namespace Music
