#pragma once

#include <system_error>

// The transport error of one HTTP exchange with the watch. It travels as a
// std::error_code of its own category; callers read the value only when the
// category is httpErrorCategory().
enum class MVHTTPError : int {
    Success = 0,
    TransportFailure = 1,   // any libcurl failure not listed below
    AccessOrTlsFailure = 2, // access denied, or a TLS handshake that failed
    RequestNotSetUp = 3,    // the handle or an option was refused
    BodyReadFailure = 4,    // the upload stream failed
    SendFailure = 5,
    Cancelled = 6,          // the transfer callback answered cancel
};

const std::error_category& httpErrorCategory();
std::error_code make_error_code(MVHTTPError error);

namespace std {
template <>
struct is_error_code_enum<MVHTTPError> : true_type {};
}  // namespace std
