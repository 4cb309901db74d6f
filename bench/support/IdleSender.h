/*
 * Implements the WebDAV sender interface without any network: each request returns a general
 * failure at once and ignores its arguments. It keeps no state, so calls do not affect one another
 * and may come in any order.
 */
#pragma once

#include "webdav/RequestsSender.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace benchsupport {

// The sender of the benchmarks that plan a sync and send nothing: a plan
// needs one all the same, and any request would fail.
class IdleSender : public WebDav::RequestsSender {
public:
    // An error instead of an empty list, so that a caller cannot take the answer for a folder
    // without entries.
    WebDav::Result<std::vector<WebDav::PropFindEntry>> propFind(const WebDav::Path&, uint8_t, int,
                                                                const WebDav::CancellationFunction&) override {
        return WebDav::Result<std::vector<WebDav::PropFindEntry>>::fromError(WebDav::Error::GeneralFailure);
    }
    WebDav::Result<WebDav::Response> get(const WebDav::Path&, const WebDav::CancellationFunction&) override {
        return WebDav::Result<WebDav::Response>::fromError(WebDav::Error::GeneralFailure);
    }
    WebDav::Result<bool> head(const WebDav::Path&, const WebDav::CancellationFunction&) override {
        return WebDav::Result<bool>::fromError(WebDav::Error::GeneralFailure);
    }
    // The stream is not read and the progress function is not called, so the source stays where it
    // was.
    WebDav::Result<uint64_t> putStreamed(const WebDav::Path&, const std::shared_ptr<MV::InputStream>&,
                                         const WebDav::ProgressFunction&) override {
        return WebDav::Result<uint64_t>::fromError(WebDav::Error::GeneralFailure);
    }
    WebDav::Result<> putSimple(const WebDav::Path&, const std::vector<char>&,
                               const WebDav::CancellationFunction&) override {
        return WebDav::Result<>::fromError(WebDav::Error::GeneralFailure);
    }
    WebDav::Result<> makeCollection(const WebDav::Path&, const WebDav::CancellationFunction&) override {
        return WebDav::Result<>::fromError(WebDav::Error::GeneralFailure);
    }
    // Fails like the others, so code that deletes before it uploads sees the error at its first
    // step.
    WebDav::Result<> deleteResource(const WebDav::Path&, const WebDav::CancellationFunction&) override {
        return WebDav::Result<>::fromError(WebDav::Error::GeneralFailure);
    }
};

}  // namespace benchsupport
