#pragma once

#include <string>

namespace WebDav {

// How to reach a watch.
struct ConnectionConfig {
    std::string url;  // scheme, address and port: 8080 for plain HTTP, 443 with TLS
    std::string psk;  // hexadecimal pre-shared key; empty for plain HTTP
    bool useTls = false;
};

}  // namespace WebDav
