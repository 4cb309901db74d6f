#pragma once

#include "toolkit/InputStream.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace WebDav {

// Wraps the stream of an upload and counts the bytes read through it since it
// was last opened: the progress of the transfer and the size of the upload.
class InputStreamProxy : public MV::InputStream {
public:
    // An empty stream gives an empty proxy; a proxy is taken as it is, so
    // that it hears of the answers itself.
    static std::shared_ptr<InputStreamProxy> create(const std::shared_ptr<MV::InputStream>& inner);

    explicit InputStreamProxy(std::shared_ptr<MV::InputStream> inner);

    bool open() override;
    void close() override;
    // Adds a positive result to the count; any result is passed on unchanged.
    int read(char* buffer, int size) override;
    int position() override;

    uint32_t bytesRead() const { return bytesRead_; }

    // Told after each attempt of the upload that the watch answered, whatever
    // the status; nothing by default.
    virtual void answered() {}

private:
    std::shared_ptr<MV::InputStream> inner_;
    // Counted on the transport's worker thread, read by the caller afterwards.
    std::atomic<uint32_t> bytesRead_{0};
};

}  // namespace WebDav
