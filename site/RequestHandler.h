#pragma once

#include "net/MVHTTPResult.h"
#include "site/Request.h"
#include "toolkit/CancellationResult.h"

#include <functional>

namespace Site {

// Asked while a call waits: Cancel stops it. An empty check never cancels.
using CancellationCheck = std::function<MV::CancellationResult()>;

// Carries out web API requests: the answer is an HTTP status and body, or one
// of the error codes of Site::ErrorCode. Implementations are final classes,
// destroyed through their own type.
class RequestHandler {
public:
    // Blocks until the request has ended or the check cancelled it.
    virtual MVHTTPResult perform(const Request& request, const CancellationCheck& check) = 0;

protected:
    ~RequestHandler() = default;
};

}  // namespace Site
