#pragma once

namespace Site {

// The error codes of every layer of the web API client.
enum ErrorCode : int {
    // Not carried out, or no usable answer: no handler, the handler busy, a
    // transport failure, or a status the handler does not pass on.
    NotCarriedOut = 0,
    // HTTP 400 other than the error code 1011.
    BadRequest = 1,
    // Any other status outside 200 to 299 (403, and 407 reported as 403).
    Refused = 2,
    // Signed out, credentials replaced during the call, 401 after the one
    // refresh, or a refresh the server refused.
    Unauthorized = 3,
    // HTTP 400 whose body holds {"error":{"errorCode":1011}}.
    ErrorCode1011 = 4,
    // The reply is not what the call expects.
    UnexpectedReply = 5,
    // The caller's cancellation check stopped the call.
    Cancelled = 6,
};

}  // namespace Site
