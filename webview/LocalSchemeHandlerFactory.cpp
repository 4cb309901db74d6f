/*
 * Ignores browser, scheme name and request, and hands the caller a new loader that it owns.
 */
#include "webview/LocalSchemeHandlerFactory.h"

#include "webview/CEFLocalResourceLoader.h"

std::unique_ptr<ResourceHandler> LocalSchemeHandlerFactory::Create(Browser*, const std::string&,
                                                                   const ResourceRequest&) {
    return std::make_unique<CEFLocalResourceLoader>();
}
