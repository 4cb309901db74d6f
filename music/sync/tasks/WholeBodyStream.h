#pragma once

#include "webdav/InputStreamProxy.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace Music {

// Passes an upload's body through, counting it as the transport's proxy
// does, and notes the length of the last body whose end was read and whose
// answer never came: every byte of it had gone out to the watch, which may
// hold the file whole. A sender that tries again opens the body anew; an
// attempt that sends nothing (no link to send on) leaves the last whole body
// standing, one that sends a byte replaces it. An answer, whatever its
// status, is the watch's own word on the file, and voids the note for the
// rest of the upload: a watch that failed a whole body may keep a changed
// copy of full length, which a later attempt that got no answer may never
// have replaced.
class WholeBodyStream : public WebDav::InputStreamProxy {
public:
    using InputStreamProxy::InputStreamProxy;

    int read(char* buffer, int size) override;
    void answered() override;

    std::optional<uint64_t> sentWhole() const;

private:
    // Noted on the transport's worker thread, asked by the task afterwards.
    std::atomic<int64_t> wholeBytes_{-1};
    std::atomic<bool> answered_{false};
};

}  // namespace Music
