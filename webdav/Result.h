#pragma once

#include "net/MVHTTPResult.h"
#include "toolkit/Result.h"
#include "webdav/Error.h"

namespace WebDav {

// What a WebDAV operation answers: an error, or its value (nothing for the
// operations without one).
template <typename T = void>
using Result = MV::Result<T, Error>;

// The status and body of a completed exchange.
using Response = MVHTTPResult::Response;

}  // namespace WebDav
