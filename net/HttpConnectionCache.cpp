/*
 * Builds one libcurl share handle through which successive transfers reuse open connections and
 * TLS sessions, guarded by one mutex per kind of data; if any set-up step fails, the handle stays
 * null.
 */
#include "net/HttpConnectionCache.h"

#include "net/HttpTransfer.h"

#include <curl/curl.h>

#include <array>
#include <mutex>

namespace MovaroWinToolkit {

struct HttpConnectionCache::Internal {
    CURLSH* share = nullptr;
    // One lock for each kind of data libcurl keeps in the share.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    // The access mode is ignored, so shared readers take the same exclusive mutex as writers.
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Internal*>(self)->locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<Internal*>(self)->locks[data].unlock();
    }
};

HttpConnectionCache::HttpConnectionCache() : internal_(std::make_unique<Internal>()) {
    HttpTransfer::initialiseLibrary();
    CURLSH* share = curl_share_init();
    if (!share)
        return;
    // Internal sits on the heap, so the address handed over as user data holds for the share's
    // whole life.
    const bool made = curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Internal::lock) == CURLSHE_OK &&
                      curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Internal::unlock) == CURLSHE_OK &&
                      curl_share_setopt(share, CURLSHOPT_USERDATA, internal_.get()) == CURLSHE_OK &&
                      curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) == CURLSHE_OK &&
                      curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
    if (!made) {
        curl_share_cleanup(share);
        return;
    }
    internal_->share = share;
}

// libcurl calls the lock callbacks while cleaning up, so this must run while internal_ and its
// mutexes still exist.
HttpConnectionCache::~HttpConnectionCache() {
    if (internal_->share)
        curl_share_cleanup(internal_->share);
}

void* HttpConnectionCache::shareHandle() const {
    return internal_->share;
}

}  // namespace MovaroWinToolkit
