#pragma once

namespace WebDav {

// The error codes that every layer of the WebDAV client reports.
enum class Error : int {
    GeneralFailure = 1,        // nothing to send with, or a transport failure of no other kind
    CommunicationFailure = 2,  // produced by nobody; ends a keep-alive session like 3
    ConnectionFailure = 3,     // the watch was not reached or gave no answer, or the connection is closed
    HttpFailure = 4,           // any other status outside 2xx but 404 and 5xx; a listing without its folder
    NotFound = 5,              // a 404 status, or an empty path
    UploadFailed = 6,          // a PUT could not send its body
    TransferFailed = 7,        // any other request could not send, or the upload stream failed
    Cancelled = 8,
    InsufficientStorage = 9,   // a 507 status: the watch has no room for what was sent
    // Any other status of 500 or above: the watch answered with a failure of
    // its own. The sender tries it again and ends a keep-alive session as it
    // does for 3; whether it counts as a lost watch is the caller's matter.
    // An upload so answered did not leave the watch holding a file it might
    // have taken whole.
    ServerFailure = 10,
};

}  // namespace WebDav
