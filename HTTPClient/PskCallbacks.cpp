/*
 * Gives a libcurl connection its TLS pre-shared key in two steps that meet in the SSL context.
 * Once libcurl has made the context, the first callback stores a private copy of the key text in
 * it and registers the second. During the handshake OpenSSL calls the second, which finds the
 * context through the connection, decodes the text and fills in identity and key. Both reach the
 * copy through one process-wide index.
 */
#include "HTTPClient/PskCallbacks.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>

#include <cstring>
#include <string>

namespace {

// The key travels with the SSL context that libcurl makes for one
// connection, so each handshake finds its own key and the copy lives exactly
// as long as the context.
void freeKey(void*, void* key, CRYPTO_EX_DATA*, int, long, void*) {
    delete static_cast<std::string*>(key);
}

int keyIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, &freeKey);
    return index;
}

}  // namespace

CURLcode sslContextCallback(CURL*, void* sslContext, void* keyText) {
    auto* context = static_cast<SSL_CTX*>(sslContext);
    const auto* key = static_cast<const std::string*>(keyText);
    if (!context || !key || key->empty())
        return CURLE_OK;
    // Setting a slot overwrites its pointer without freeing what was there, so an earlier key is
    // deleted first.
    delete static_cast<std::string*>(SSL_CTX_get_ex_data(context, keyIndex()));
    auto* copy = new std::string(*key);
    if (SSL_CTX_set_ex_data(context, keyIndex(), copy) != 1) {
        delete copy;
        return CURLE_OK;
    }
    SSL_CTX_set_psk_client_callback(context, &pskClientCallback);
    return CURLE_OK;
}

unsigned int pskClientCallback(SSL* ssl, const char*, char* identity, unsigned int identityCapacity,
                               unsigned char* key, unsigned int keyCapacity) {
    SSL_CTX* context = ssl ? SSL_get_SSL_CTX(ssl) : nullptr;
    const auto* keyText = context ? static_cast<const std::string*>(SSL_CTX_get_ex_data(context, keyIndex())) : nullptr;
    if (!keyText || keyText->empty())
        return 0;

    // The 14 characters of the identity and the closing null need a capacity of at least 15.
    const int written = BIO_snprintf(identity, identityCapacity, "%s", kPskIdentity);
    if (written < 0 || static_cast<unsigned int>(written) >= identityCapacity)
        return 0;

    long length = 0;
    // Two digits make one byte, so 64 digits give a key of 32 bytes.
    unsigned char* bytes = OPENSSL_hexstr2buf(keyText->c_str(), &length);
    if (!bytes)
        return 0;
    if (length <= 0 || static_cast<unsigned long>(length) > keyCapacity) {
        OPENSSL_clear_free(bytes, static_cast<size_t>(length > 0 ? length : 0));
        return 0;
    }
    std::memcpy(key, bytes, static_cast<size_t>(length));
    OPENSSL_clear_free(bytes, static_cast<size_t>(length));
    return static_cast<unsigned int>(length);
}
