#pragma once

#include "webview/ResourceHandler.h"

#include <cstdint>
#include <string>

// Serves one "asset" request from the program's embedded resources. The
// resource's name is the text after the last "/" of the URL (query and
// fragment included), compared without regard to case; it is looked up in
// the UI language, then in English, and a name ending in "png" also among
// the screens' PNG resources (English, then the UI language). The bytes are
// read straight from the embedded data. A missing resource is logged and
// answered 404 without a body.
class CEFLocalResourceLoader : public ResourceHandler {
public:
    // The UI language the lookups start from.
    explicit CEFLocalResourceLoader(uint16_t uiLanguage);
    // The user's UI language, as the settings give it.
    CEFLocalResourceLoader();

    bool ProcessRequest(const ResourceRequest& request) override;
    void GetResponseHeaders(ResourceResponse& response, int64_t& responseLength) override;
    bool ReadResponse(char* buffer, int bytesToRead, int& bytesRead) override;
    void Cancel() override;

    static constexpr uint16_t EnglishLanguage = 1033;

private:
    const char* data = nullptr;
    int32_t remaining = 0;
    std::string mimeType;
    uint16_t uiLanguage_;
};
