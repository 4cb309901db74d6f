#pragma once

#include <optional>

namespace Music {

// The error codes of the music services' jobs, their WebDAV work and the sync
// operations; the WebDAV client's codes pass through unchanged. No code means
// success; a code not named here is a common failure.
enum class SyncError : int {
    GenericFailure = 1,
    CommunicationFailure = 2,
    // The watch is unreachable: no connection, no transfer session, or the web
    // API's storage service failed.
    ConnectionFailure = 3,
    // The web API refused the storage reservation, or an upload could not send.
    OutOfSpace = 6,
    Cancelled = 8,
    // The watch refused a write for lack of room (its 507).
    InsufficientStorage = 9,
    // The watch answered with a failure of its own (a 5xx status but 507).
    // A reading of the library skips a playlist's file, a folder's listing
    // or a stray file's delete so answered and goes on; it ends with this
    // code only when the watch so answers the listing of its music root or
    // the read of its master playlist. A write is the watch's word: an
    // upload so answered fails as a refused file; a playlist operation ends
    // with it when the watch failed a write of its library or uploads one
    // after the other, and the run then ends early as one that left
    // playlists short, unless the reading after it ends with a code that
    // reports a communication failure (below), which this one is: a result
    // that ends with it is taken for a lost watch by the screens.
    ServerFailure = 10,
};

// How a result reports an error code.
enum class SyncErrorKind : int {
    None = 0,
    Common = 1,
    Communication = 2,
    OutOfSpace = 3,
};

// The kind of a result's error; a cancellation is no error kind of its own
// (the result's status tells it).
SyncErrorKind syncErrorKind(const std::optional<int>& error);

// True for the codes that results report as communication failures: a lost
// link (2, 3) and a failure of the watch's own (10).
bool isCommunicationErrorCode(int error);

}  // namespace Music
