/*
 * Looks up the web API's host and client credential in the settings at each call, with the
 * built-in defaults as fallback.
 */
#include "site/WebApiSettings.h"

#include "settings/Settings.h"

namespace Site {
namespace {

std::string registryStringOr(const char* valueName, const char* fallback) {
    std::string value;
    // An empty value counts as absent, so blanking it brings the default back.
    if (!Settings::instance().readRegistryString(valueName, value) || value.empty())
        return fallback;
    return value;
}

}  // namespace

std::string WebApiSettings::host() {
    return registryStringOr(HostValue, DefaultHost);
}

std::string WebApiSettings::clientCredential() {
    return registryStringOr(ClientCredentialValue, DefaultClientCredential);
}

}  // namespace Site
