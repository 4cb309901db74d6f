#pragma once

#include <curl/curl.h>
#include <openssl/ssl.h>

// The identity the watch expects with its pre-shared key.
constexpr const char* kPskIdentity = "hjebjahp_ljbfd";

// libcurl's SSL context callback: called for each new TLS connection of a
// handle, with the hexadecimal key text as data. A non-empty key is attached
// to the context (freed with it) and the pre-shared-key client callback is
// installed; without one, nothing is installed.
CURLcode sslContextCallback(CURL* handle, void* sslContext, void* keyText);

// OpenSSL's pre-shared-key client callback: writes the identity and the key
// of the connection's context; 0 (the handshake fails) when there is no key,
// the identity does not fit, or the key is not hexadecimal or too long.
unsigned int pskClientCallback(SSL* ssl, const char* hint, char* identity, unsigned int identityCapacity,
                               unsigned char* key, unsigned int keyCapacity);
