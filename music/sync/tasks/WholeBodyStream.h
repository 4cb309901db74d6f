#pragma once

#include "toolkit/InputStream.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace Music {

// Passes an upload's body through and notes the length of the last body whose
// end was read: every byte of it had gone out to the watch, whatever became
// of the answer. A sender that tries again opens the body anew; an attempt
// that sends nothing (no link to send on) leaves the last whole body standing,
// one that sends a byte replaces it.
class WholeBodyStream : public MV::InputStream {
public:
    explicit WholeBodyStream(std::shared_ptr<MV::InputStream> body);

    bool open() override;
    void close() override;
    int read(char* buffer, int size) override;
    int position() override;

    std::optional<uint64_t> sentWhole() const;

private:
    std::shared_ptr<MV::InputStream> body_;
    // Counted on the transport's worker thread, asked by the task afterwards.
    std::atomic<uint64_t> bytes_{0};
    std::atomic<int64_t> wholeBytes_{-1};
};

}  // namespace Music
