#pragma once

#include <memory>

namespace MovaroWinToolkit {

// Keeps the open connections and TLS sessions of one owner's transfers for
// its next ones: a request to a server the owner spoke to shortly before
// goes over the connection it left open instead of a new TCP and TLS
// handshake. The transfers that share one cache must run one at a time
// (libcurl does not support one connection cache in concurrent transfers);
// the locks only order their hand-over between threads.
class HttpConnectionCache {
public:
    HttpConnectionCache();
    // Closes the connections kept. Every transfer that used the cache must be
    // gone.
    ~HttpConnectionCache();
    HttpConnectionCache(const HttpConnectionCache&) = delete;
    HttpConnectionCache& operator=(const HttpConnectionCache&) = delete;

    // libcurl's share handle, or null when none could be made (transfers then
    // connect afresh each time).
    void* shareHandle() const;

private:
    struct Internal;
    std::unique_ptr<Internal> internal_;
};

}  // namespace MovaroWinToolkit
