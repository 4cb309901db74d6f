#pragma once

#include "webdav/NativeAPI.h"
#include "webdav/Request.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace webdavtest {

// A native API that records every call. Requests are answered by the
// answer function, by the inner native API when there is one, or with 200.
class RecordingNativeAPI : public WebDav::NativeAPI {
public:
    struct Call {
        std::string operation;  // "open", "close", "reset", "get", "head", ...
        std::string path;
        std::map<std::string, std::string> headers;
        std::string psk;
        std::optional<int> error;  // of the answer
        int status = 0;
    };
    using Answer = std::function<MVHTTPResult(const std::string& operation, const WebDav::Request& request)>;

    explicit RecordingNativeAPI(std::shared_ptr<WebDav::NativeAPI> inner = nullptr);

    void setAnswer(const Answer& answer);
    void setOpenError(std::optional<WebDav::Error> error) { openError_ = error; }
    void setOpenThrows(bool throws) { openThrows_ = throws; }

    std::vector<Call> calls() const;
    std::vector<std::string> operations() const;
    // How many recorded calls are the operation.
    int count(const std::string& operation) const;

    // Numbers its sessions itself unless an inner native API does.
    WebDav::Result<uint64_t> open() override;
    void close() override;
    void close(uint64_t session) override;
    MVHTTPResult deleteResource(const WebDav::DeleteRequest& request) override;
    MVHTTPResult makeCollection(const WebDav::MakeCollectionRequest& request) override;
    MVHTTPResult putStreamed(const WebDav::StreamedPutRequest& request) override;
    MVHTTPResult putSimple(const WebDav::SimplePutRequest& request) override;
    MVHTTPResult head(const WebDav::HeadRequest& request) override;
    MVHTTPResult get(const WebDav::GetRequest& request) override;
    MVHTTPResult propFind(const WebDav::PropFindRequest& request) override;
    WebDav::Result<std::vector<WebDav::PropFindEntry>> parsePropFind(const std::string& baseUrl,
                                                                     const std::vector<char>& body) override;
    void reset() override;

private:
    MVHTTPResult perform(const std::string& operation, const WebDav::Request& request,
                         const std::function<MVHTTPResult(WebDav::NativeAPI&)>& forward);
    void record(const Call& call);

    std::shared_ptr<WebDav::NativeAPI> inner_;
    mutable std::mutex mutex_;
    Answer answer_;
    std::optional<WebDav::Error> openError_;
    bool openThrows_ = false;
    std::vector<Call> calls_;
    uint64_t sessions_ = 0;
};

// Answers for the recording native API.
MVHTTPResult statusAnswer(int status, const std::string& body = std::string());
MVHTTPResult errorAnswer(WebDav::Error error);

}  // namespace webdavtest
