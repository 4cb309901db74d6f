#pragma once

#include "toolkit/CancellationResult.h"
#include "webdav/Error.h"
#include "webdav/Path.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace WebDav {

class InputStreamProxy;

// The caller's check, asked before and during a transfer.
using CancellationFunction = std::function<MV::CancellationResult()>;
// The caller's progress function of an upload, given the bytes read so far.
using ProgressFunction = std::function<MV::CancellationResult(uint32_t bytesRead)>;

// One WebDAV request as a sender builds it and the native API performs it.
// It lives for one sender operation, across all its attempts.
class Request {
public:
    Request(const std::string& baseUrl, const Path& path);
    virtual ~Request() = default;

    // Asked before each attempt; an error stops the request unsent.
    virtual std::optional<Error> cancellationError() const = 0;

    // Replaces an earlier value of the name; an empty name is ignored.
    void setHeader(const std::string& name, const std::string& value);

    std::string baseUrl;  // scheme, host and port of the watch
    Path path;
    std::string psk;  // hexadecimal key, set before each attempt; empty for plain HTTP
    std::map<std::string, std::string> headers;
};

template <typename F>
class RequestWithCallback : public Request {
public:
    using Request::Request;

    F callback;  // may be empty
};

// A request whose callback is the caller's cancellation check.
class RequestWithCancellation : public RequestWithCallback<CancellationFunction> {
public:
    using RequestWithCallback::RequestWithCallback;

    // Cancelled when the callback answers so.
    std::optional<Error> cancellationError() const override;
};

class PropFindRequest : public RequestWithCancellation {
public:
    using RequestWithCancellation::RequestWithCancellation;

    std::vector<char> body;  // the PROPFIND document
};

class GetRequest : public RequestWithCancellation {
public:
    using RequestWithCancellation::RequestWithCancellation;
};

class HeadRequest : public RequestWithCancellation {
public:
    using RequestWithCancellation::RequestWithCancellation;
};

class SimplePutRequest : public RequestWithCancellation {
public:
    using RequestWithCancellation::RequestWithCancellation;

    std::vector<char> body;
};

// An upload read from a stream while it is sent. Its callback is the progress
// function, which the transfer asks with the bytes read so far.
class StreamedPutRequest : public RequestWithCallback<ProgressFunction> {
public:
    using RequestWithCallback::RequestWithCallback;

    // Never an error: only the transfer asks the progress function.
    std::optional<Error> cancellationError() const override;

    std::shared_ptr<InputStreamProxy> stream;
};

class MakeCollectionRequest : public RequestWithCancellation {
public:
    using RequestWithCancellation::RequestWithCancellation;
};

class DeleteRequest : public RequestWithCancellation {
public:
    using RequestWithCancellation::RequestWithCancellation;
};

// Property flags of a PROPFIND: the basic properties and the quota ones.
constexpr int PropFindBasicProperties = 1;
constexpr int PropFindQuotaProperties = 2;

// The PROPFIND document asking for the properties of the flags, as UTF-8 bytes.
std::vector<char> propFindDocument(int propertyFlags);

}  // namespace WebDav
