/*
 * Ties MVHTTPError to the standard error machinery: make_error_code() pairs the enum's number with
 * the shared category, whose message() turns it back into text.
 */
#include "HTTPClient/MVHTTPError.h"

#include <string>

namespace {

class HttpErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "MVHTTPError"; }

    std::string message(int value) const override {
        // Without a default label the compiler can warn about an enumerator that has no text;
        // numbers outside the enum reach the return below.
        switch (static_cast<MVHTTPError>(value)) {
        case MVHTTPError::Success:
            return "success";
        case MVHTTPError::TransportFailure:
            return "transport failure";
        case MVHTTPError::AccessOrTlsFailure:
            return "access or TLS failure";
        case MVHTTPError::RequestNotSetUp:
            return "request not set up";
        case MVHTTPError::BodyReadFailure:
            return "body read failure";
        case MVHTTPError::SendFailure:
            return "send failure";
        case MVHTTPError::Cancelled:
            return "cancelled";
        }
        return "unknown transport error";
    }
};

}  // namespace

const std::error_category& httpErrorCategory() {
    // Error categories are compared by address, so there must be just this one object.
    static const HttpErrorCategory category;
    return category;
}

std::error_code make_error_code(MVHTTPError error) {
    return std::error_code(static_cast<int>(error), httpErrorCategory());
}
