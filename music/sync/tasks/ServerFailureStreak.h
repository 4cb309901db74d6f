#pragma once

#include <atomic>

namespace Music {

// The uploads of one run that the watch failed with an answer of its own
// (5xx), one after the other. One such upload is the watch's word on that
// file, which goes again at the next sync while the run goes on; the next
// upload failed the same way shows a watch that fails its writes, and the
// run ends there rather than send it the rest of the selection, each file
// as many times as the sender tries.
class ServerFailureStreak {
public:
    static constexpr int mostUploads = 2;

    // Notes how an upload that reached the watch ended; true once the watch
    // has failed mostUploads of them in a row.
    bool noteUpload(bool serverFailure);

private:
    std::atomic<int> uploads_{0};
};

}  // namespace Music
