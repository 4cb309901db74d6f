/*
 * Runs a ResourceHandler through its life for each request: requestStarted makes it, has it
 * process the request and give its headers, then moves it into a device from which the engine
 * pulls the body. From then on the device owns the handler and the job owns the device, so the end
 * of the job ends both. A request that fails earlier drops its handler on return.
 */
#include "webview/SchemeHandlerAdapter.h"

#include "webview/ResourceHandler.h"

#include <QtCore/QIODevice>
#include <QtWebEngineCore/QWebEngineUrlRequestJob>

#include <algorithm>
#include <climits>

namespace {

// The body of one reply, read straight from the resource handler. The
// engine reads it on its IO thread; nothing else touches it after the reply.
class ResourceHandlerDevice : public QIODevice {
public:
    ResourceHandlerDevice(std::unique_ptr<ResourceHandler> handler, int64_t length, QObject* parent)
        : QIODevice(parent), handler_(std::move(handler)), length_(length) {
        open(QIODevice::ReadOnly);
    }

    // Cancel runs also after a body that was read to its end, so a handler must accept it then.
    ~ResourceHandlerDevice() override { handler_->Cancel(); }

    bool isSequential() const override { return length_ < 0; }
    qint64 size() const override { return length_ < 0 ? QIODevice::size() : length_; }
    qint64 bytesAvailable() const override {
        // With 100 bytes announced and 40 delivered this gives 60, plus what QIODevice has
        // buffered. With an unknown length only the buffered bytes count.
        return (length_ < 0 ? 0 : length_ - delivered_) + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        int bytesRead = 0;
        // ReadResponse counts in int, so a larger 64-bit request is cut down here instead of
        // overflowing in the cast.
        int want = static_cast<int>(std::min<qint64>(maxSize, INT_MAX));
        // At the end: 0 when the whole announced body went out, else -1.
        if (!handler_->ReadResponse(data, want, bytesRead))
            return length_ >= 0 && delivered_ >= length_ ? 0 : -1;
        delivered_ += bytesRead;
        return bytesRead;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::unique_ptr<ResourceHandler> handler_;
    int64_t length_;
    int64_t delivered_ = 0;
};

}  // namespace

SchemeHandlerAdapter::SchemeHandlerAdapter(std::string schemeName, std::shared_ptr<SchemeHandlerFactory> factory)
    : schemeName_(std::move(schemeName)), factory_(std::move(factory)) {}

void SchemeHandlerAdapter::setFactory(std::shared_ptr<SchemeHandlerFactory> factory) {
    factory_ = std::move(factory);
}

void SchemeHandlerAdapter::requestStarted(QWebEngineUrlRequestJob* job) {
    ResourceRequest request{job->requestUrl().toString(QUrl::FullyEncoded).toStdString()};
    std::unique_ptr<ResourceHandler> handler = factory_ ? factory_->Create(nullptr, schemeName_, request) : nullptr;
    if (!handler || !handler->ProcessRequest(request)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    ResourceResponse response;
    // A handler that leaves the length alone gets a sequential device of unknown size.
    int64_t length = -1;
    handler->GetResponseHeaders(response, length);
    if (response.status != 200) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* device = new ResourceHandlerDevice(std::move(handler), length, job);
    job->reply(QByteArray::fromStdString(response.mimeType), device);
}
