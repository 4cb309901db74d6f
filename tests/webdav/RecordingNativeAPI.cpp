/*
 * Stands in for the native transport in tests: calls are noted in a list and answered by a
 * scripted function, a wrapped native API, or a made-up success. The seven request methods funnel
 * through perform(), which picks the answer and files it together with the request. The list, the
 * answer function and the session counter are guarded by one mutex, so tests can read the list
 * while a heartbeat or upload thread adds to it. parsePropFind is the exception: it is handed on
 * or parsed directly and leaves no entry.
 */
#include "tests/webdav/RecordingNativeAPI.h"

#include "webdav/MVPropFindParser.h"

#include <algorithm>
#include <stdexcept>

namespace webdavtest {

// The error stays unset, which marks an attempt that was answered, even for a status such as 503.
// The status is narrowed to 16 bits.
MVHTTPResult statusAnswer(int status, const std::string& body) {
    MVHTTPResult result;
    result.response =
        MVHTTPResult::Response{static_cast<uint16_t>(status), std::vector<char>(body.begin(), body.end())};
    return result;
}

// The response stays unset, so the sender sees an attempt without an answer and the recorded
// status is 0.
MVHTTPResult errorAnswer(WebDav::Error error) {
    MVHTTPResult result;
    result.error = static_cast<int>(error);
    return result;
}

namespace {

RecordingNativeAPI::Call named(const std::string& operation) {
    RecordingNativeAPI::Call call;
    call.operation = operation;
    return call;
}

}  // namespace

RecordingNativeAPI::RecordingNativeAPI(std::shared_ptr<WebDav::NativeAPI> inner) : inner_(std::move(inner)) {}

void RecordingNativeAPI::setAnswer(const Answer& answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = answer;
}

// Returns a copy made under the lock, so a test can walk it while other threads go on recording.
std::vector<RecordingNativeAPI::Call> RecordingNativeAPI::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

// Takes no lock here because calls() does; the mutex is not recursive, and holding it across that
// call would deadlock.
std::vector<std::string> RecordingNativeAPI::operations() const {
    std::vector<std::string> names;
    for (const Call& call : calls())
        names.push_back(call.operation);
    return names;
}

int RecordingNativeAPI::count(const std::string& operation) const {
    const std::vector<std::string> names = operations();
    return static_cast<int>(std::count(names.begin(), names.end(), operation));
}

void RecordingNativeAPI::record(const Call& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
}

WebDav::Result<uint64_t> RecordingNativeAPI::open() {
    // Recorded before the outcome is decided, so an open that throws or fails still counts.
    record(named("open"));
    if (openThrows_)
        throw std::runtime_error("Failed to create worker thread(boost exception)");
    if (openError_)
        return WebDav::Result<uint64_t>::fromError(*openError_);
    if (inner_)
        return inner_->open();
    // record() has already released the mutex, so it can be taken again. Numbering starts at 1.
    std::lock_guard<std::mutex> lock(mutex_);
    return WebDav::Result<uint64_t>::fromValue(++sessions_);
}

void RecordingNativeAPI::close() {
    record(named("close"));
    if (inner_)
        inner_->close();
}

void RecordingNativeAPI::close(uint64_t session) {
    // Shares its name with the close that takes no session, so count("close") adds up both.
    record(named("close"));
    if (inner_)
        inner_->close(session);
}

void RecordingNativeAPI::reset() {
    record(named("reset"));
    if (inner_)
        inner_->reset();
}

MVHTTPResult RecordingNativeAPI::perform(const std::string& operation, const WebDav::Request& request,
                                         const std::function<MVHTTPResult(WebDav::NativeAPI&)>& forward) {
    Answer answer;
    {
        // The function is copied out and run without the lock. An answer may block until the test
        // acts, and calls() must keep working meanwhile.
        std::lock_guard<std::mutex> lock(mutex_);
        answer = answer_;
    }
    MVHTTPResult result;
    if (answer)
        result = answer(operation, request);
    else if (inner_)
        result = forward(*inner_);
    else
        result = statusAnswer(200);
    // Recorded only once the answer is there, so a request still in progress is not in the list
    // yet.
    record(Call{operation, request.path.str(), request.headers, request.psk, result.error,
                result.response ? result.response->status : 0});
    return result;
}

MVHTTPResult RecordingNativeAPI::deleteResource(const WebDav::DeleteRequest& request) {
    return perform("deleteResource", request, [&](WebDav::NativeAPI& api) { return api.deleteResource(request); });
}

MVHTTPResult RecordingNativeAPI::makeCollection(const WebDav::MakeCollectionRequest& request) {
    return perform("makeCollection", request, [&](WebDav::NativeAPI& api) { return api.makeCollection(request); });
}

MVHTTPResult RecordingNativeAPI::putStreamed(const WebDav::StreamedPutRequest& request) {
    return perform("putStreamed", request, [&](WebDav::NativeAPI& api) { return api.putStreamed(request); });
}

MVHTTPResult RecordingNativeAPI::putSimple(const WebDav::SimplePutRequest& request) {
    return perform("putSimple", request, [&](WebDav::NativeAPI& api) { return api.putSimple(request); });
}

MVHTTPResult RecordingNativeAPI::head(const WebDav::HeadRequest& request) {
    return perform("head", request, [&](WebDav::NativeAPI& api) { return api.head(request); });
}

MVHTTPResult RecordingNativeAPI::get(const WebDav::GetRequest& request) {
    return perform("get", request, [&](WebDav::NativeAPI& api) { return api.get(request); });
}

MVHTTPResult RecordingNativeAPI::propFind(const WebDav::PropFindRequest& request) {
    return perform("propFind", request, [&](WebDav::NativeAPI& api) { return api.propFind(request); });
}

WebDav::Result<std::vector<WebDav::PropFindEntry>> RecordingNativeAPI::parsePropFind(const std::string& baseUrl,
                                                                                    const std::vector<char>& body) {
    if (inner_)
        return inner_->parsePropFind(baseUrl, body);
    MVPropFindParser parser(body, baseUrl);
    return WebDav::Result<std::vector<WebDav::PropFindEntry>>::fromValue(parser.parse());
}

}  // namespace webdavtest
