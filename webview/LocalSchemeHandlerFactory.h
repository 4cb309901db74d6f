#pragma once

#include "webview/ResourceHandler.h"

// Makes a CEFLocalResourceLoader for every request of the "asset" scheme.
class LocalSchemeHandlerFactory : public SchemeHandlerFactory {
public:
    std::unique_ptr<ResourceHandler> Create(Browser* browser, const std::string& schemeName,
                                            const ResourceRequest& request) override;
};
