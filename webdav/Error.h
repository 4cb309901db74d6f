#pragma once

namespace WebDav {

// The error codes that every layer of the WebDAV client reports.
enum class Error : int {
    GeneralFailure = 1,        // nothing to send with, or a transport failure of no other kind
    CommunicationFailure = 2,  // produced by nobody; ends a keep-alive session like 3
    ConnectionFailure = 3,     // the watch was not reached, the connection is closed, or a 5xx status
    HttpFailure = 4,           // any other status outside 2xx but 404; a listing without its folder
    NotFound = 5,              // a 404 status, or an empty path
    UploadFailed = 6,          // a PUT could not send its body
    TransferFailed = 7,        // any other request could not send, or the upload stream failed
    Cancelled = 8,
    InsufficientStorage = 9,   // a 507 status: the watch has no room for what was sent
};

}  // namespace WebDav
