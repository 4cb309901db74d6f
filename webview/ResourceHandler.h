#pragma once

#include <cstdint>
#include <memory>
#include <string>

class Browser;

// What a request for a custom scheme's resource carries.
struct ResourceRequest {
    std::string url;
};

// The answer's headers.
struct ResourceResponse {
    int status = 0;
    std::string mimeType;
};

// Answers one request of a custom scheme, in the engine's order:
// ProcessRequest once, GetResponseHeaders once, then ReadResponse until it
// returns false, or Cancel. The engine's IO happens outside the UI thread.
class ResourceHandler {
public:
    virtual ~ResourceHandler() = default;
    // True when the request is taken; the headers are ready when it returns.
    virtual bool ProcessRequest(const ResourceRequest& request) = 0;
    // responseLength: the size of the body, or -1 when unknown.
    virtual void GetResponseHeaders(ResourceResponse& response, int64_t& responseLength) = 0;
    // Copies at most bytesToRead bytes of the body into the buffer; false
    // when nothing is left.
    virtual bool ReadResponse(char* buffer, int bytesToRead, int& bytesRead) = 0;
    virtual void Cancel() = 0;
};

// Makes the handler of each request of a scheme.
class SchemeHandlerFactory {
public:
    virtual ~SchemeHandlerFactory() = default;
    // browser may be null when the request has no browser the engine knows.
    virtual std::unique_ptr<ResourceHandler> Create(Browser* browser, const std::string& schemeName,
                                                    const ResourceRequest& request) = 0;
};
