// libFuzzer entry point: the watch's listings and playlist files drive the
// library's reading and repair, so any answers must leave the repair ending,
// and its deletes inside the music root and never the root itself.
//
// The input is the watch's answers, separated by zero bytes, handed out in
// the order the repair asks: each listing (a PROPFIND reply) and each fetched
// file takes the next one; once they run out, every path is missing. Writes
// succeed and change nothing.
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "webdav/Client.h"
#include "webdav/MVPropFindParser.h"
#include "webdav/RequestsSender.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

class RecordedAnswers : public WebDav::RequestsSender {
public:
    explicit RecordedAnswers(const std::string& input) {
        size_t start = 0;
        for (;;) {
            const size_t end = input.find('\0', start);
            answers_.push_back(input.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }

    WebDav::Result<std::vector<WebDav::PropFindEntry>> propFind(const WebDav::Path&, uint8_t, int,
                                                                 const WebDav::CancellationFunction&) override {
        const std::string* answer = next();
        if (!answer)
            return WebDav::Result<std::vector<WebDav::PropFindEntry>>::fromError(WebDav::Error::NotFound);
        MVPropFindParser parser(std::vector<char>(answer->begin(), answer->end()), "");
        return WebDav::Result<std::vector<WebDav::PropFindEntry>>::fromValue(parser.parse());
    }

    WebDav::Result<WebDav::Response> get(const WebDav::Path&, const WebDav::CancellationFunction&) override {
        const std::string* answer = next();
        if (!answer)
            return WebDav::Result<WebDav::Response>::fromError(WebDav::Error::NotFound);
        WebDav::Response response;
        response.status = 200;
        response.body.assign(answer->begin(), answer->end());
        return WebDav::Result<WebDav::Response>::fromValue(response);
    }

    WebDav::Result<bool> head(const WebDav::Path&, const WebDav::CancellationFunction&) override {
        return WebDav::Result<bool>::fromValue(true);
    }

    WebDav::Result<uint64_t> putStreamed(const WebDav::Path&, const std::shared_ptr<MV::InputStream>&,
                                         const WebDav::ProgressFunction&) override {
        return WebDav::Result<uint64_t>::fromValue(0);
    }

    WebDav::Result<> putSimple(const WebDav::Path&, const std::vector<char>&,
                               const WebDav::CancellationFunction&) override {
        return WebDav::Result<>();
    }

    WebDav::Result<> makeCollection(const WebDav::Path&, const WebDav::CancellationFunction&) override {
        return WebDav::Result<>();
    }

    WebDav::Result<> deleteResource(const WebDav::Path& path, const WebDav::CancellationFunction&) override {
        const std::string& text = path.str();
        if (text.compare(0, 10, "/personal/") != 0 || text.size() == 10)
            __builtin_trap();
        return WebDav::Result<>();
    }

private:
    const std::string* next() {
        return taken_ < answers_.size() ? &answers_[taken_++] : nullptr;
    }

    std::vector<std::string> answers_;
    size_t taken_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto answers = std::make_shared<RecordedAnswers>(std::string(reinterpret_cast<const char*>(data), size));
    WebDav::Client client(answers, nullptr);
    const auto cache = Music::PersonalMusicCache::create();
    cache->update(client);
    cache->loadedPlaylists();
    return 0;
}
