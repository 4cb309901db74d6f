// libFuzzer entry point: PROPFIND reply bodies and date texts from the watch
// are outside input, so the parser must take any bytes.
#include "webdav/HttpDate.h"
#include "webdav/MVPropFindParser.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<char> body(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
    MVPropFindParser parser(body, "http://127.0.0.1:8080");
    for (const WebDav::PropFindEntry& entry : parser.parse()) {
        // Every listed entry has a path in normal form.
        if (entry.path.empty() || entry.path.str().front() != '/')
            __builtin_trap();
        if (entry.path.str().size() > 1 && entry.path.str().back() == '/')
            __builtin_trap();
    }
    WebDav::parseHttpDate(std::string(body.begin(), body.end()));
    return 0;
}
