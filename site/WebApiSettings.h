#pragma once

#include <string>

namespace Site {

// The deployment values of the web API, registry values under the settings
// key with built-in defaults.
class WebApiSettings {
public:
    // "WebApiHost": the production host, optionally with ":port"; the test
    // hosts are it with "qa1" to "qa3" in front.
    static std::string host();
    // "WebApiClientCredential": the OAuth2 client's HTTP Basic credential
    // (Base64 of id:secret). Never to be logged.
    static std::string clientCredential();

    static constexpr const char* HostValue = "WebApiHost";
    static constexpr const char* ClientCredentialValue = "WebApiClientCredential";
    static constexpr const char* DefaultHost = "api.movaro.com";
    static constexpr const char* DefaultClientCredential = "MjNRTVZMOjZmMWMwZThhOWIyZDRjN2U1YTNmMWIwZDllOGM3YTZi";
};

}  // namespace Site
