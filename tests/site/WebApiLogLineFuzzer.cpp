// libFuzzer entry point: a web API reply reaches the log as one line, its
// secrets masked, JSON re-indented and the whole cut to 64 KiB. Whatever the
// server sends, the line stays within its bound, JSON is laid out as the JSON
// library's styled writer lays it out (as far as the line shows it), and the
// key mask finds nothing more in what it already masked.
#include "site/JsonHelpers.h"
#include "site/SiteTextHelpers.h"
#include "toolkit/BoundedLogText.h"
#include "toolkit/LogMask.h"

#include <json/writer.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    if (replyForLog(body).size() > MV::BoundedLogText::Limit)
        __builtin_trap();

    const std::string masked = MV::hidePskInLog(body);
    if (MV::hidePskInLog(masked) != masked)
        __builtin_trap();

    Json::Value root;
    if (!MV::JsonHelpers::parse(body, root))
        return 0;
    const std::string whole = Json::StyledWriter().write(root);
    MV::BoundedLogText expected;
    expected.append(whole);
    if (formatJsonForLog(body) != expected.text())
        __builtin_trap();
    return 0;
}
