/*
 * Makes a throwaway certificate authority and a server certificate signed by it, using OpenSSL
 * within the process, and leaves them as PEM files in a folder. make creates two keys, calls
 * newCertificate first for the self-signed authority and then for the server, and writes the
 * results. The authority's private key is not written, so nothing more can be signed with it once
 * make returns. Failures travel up as empty pointers or false.
 */
#include "tests/peers/ThrowawayCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace testpeers {

namespace {

// Made in the process: a run of the openssl program per step cost a test
// program more than the certificates' use.
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;
using Extension = std::unique_ptr<X509_EXTENSION, decltype(&X509_EXTENSION_free)>;
using File = std::unique_ptr<FILE, decltype(&std::fclose)>;

Key newKey() {
    return Key(EVP_EC_gen("P-256"), EVP_PKEY_free);
}

bool setName(X509_NAME* name, const std::string& commonName) {
    return X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                      reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0) == 1;
}

// The value is OpenSSL's configuration text, such as "CA:FALSE". The context supplies the two
// certificates from which key identifiers are derived. X509_add_ext adds a copy, so the local
// extension is still freed here.
bool addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    const Extension extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()), X509_EXTENSION_free);
    return extension && X509_add_ext(certificate, extension.get(), -1) == 1;
}

// A certificate of the subject's key for two days, signed by the issuer's key:
// without an issuer a certificate authority's, signed by its own, else a
// server's for the names.
Certificate newCertificate(EVP_PKEY* subjectKey, const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey,
                           const std::string& names = "") {
    Certificate certificate(X509_new(), X509_free);
    unsigned char serial[16];
    if (!certificate || RAND_bytes(serial, sizeof(serial)) != 1)
        return Certificate(nullptr, X509_free);
    // The bytes are read as a big-endian number, so clearing the first one's top bit, as from 0xff
    // to 0x7f, keeps the encoded serial number within 16 bytes.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof(serial), nullptr);
    const bool numbered = number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
    BN_free(number);
    X509* signer = issuer ? issuer : certificate.get();
    // Version 2 stands for X.509 v3, which extensions need, and the end lies 2 * 24 * 60 * 60 =
    // 172800 seconds ahead. The subject is named before the issuer is set, since a self-signed
    // certificate copies its own subject name.
    const bool made = numbered && X509_set_version(certificate.get(), 2) == 1 &&
                      X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0) &&
                      X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 2L * 24 * 60 * 60) &&
                      X509_set_pubkey(certificate.get(), subjectKey) == 1 &&
                      setName(X509_get_subject_name(certificate.get()), commonName) &&
                      X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer)) == 1;
    if (!made)
        return Certificate(nullptr, X509_free);
    // The authority's subject key identifier must be in place before its authority key identifier,
    // which copies it. The server's "keyid" reads the same value from the issuer.
    const bool extended =
        issuer ? addExtension(certificate.get(), signer, NID_basic_constraints, "CA:FALSE") &&
                     addExtension(certificate.get(), signer, NID_authority_key_identifier, "keyid") &&
                     addExtension(certificate.get(), signer, NID_subject_alt_name, names)
               : addExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
                     addExtension(certificate.get(), signer, NID_subject_key_identifier, "hash") &&
                     addExtension(certificate.get(), signer, NID_authority_key_identifier, "keyid:always");
    // Signing comes last because the signature covers everything set above. It returns the
    // signature's length, so zero or less means failure.
    if (!extended || X509_sign(certificate.get(), issuerKey, EVP_sha256()) <= 0)
        return Certificate(nullptr, X509_free);
    return certificate;
}

// Without a cipher the key is written unencrypted, so it can be loaded without a passphrase.
bool writeKey(const std::string& path, EVP_PKEY* key) {
    const File file(std::fopen(path.c_str(), "w"), std::fclose);
    return file && PEM_write_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
}

bool writeCertificate(const std::string& path, X509* certificate) {
    const File file(std::fopen(path.c_str(), "w"), std::fclose);
    return file && PEM_write_X509(file.get(), certificate) == 1;
}

}  // namespace

// The paths are set first, so they are filled in even when existing files are reused. If one of
// the three is missing, the whole set is made anew, because a new key would not fit an old
// certificate.
bool ThrowawayCertificates::make(const std::string& folder, const std::string& caName, const std::string& names) {
    caFile = folder + "/ca.crt";
    serverKey = folder + "/server.key";
    serverCertificate = folder + "/server.crt";
    std::error_code error;
    if (std::filesystem::exists(caFile, error) && std::filesystem::exists(serverKey, error) &&
        std::filesystem::exists(serverCertificate, error))
        return true;
    // The error is not looked at: without the folder the files below can't be opened, and the
    // result is false.
    std::filesystem::create_directories(folder, error);
    const Key authorityKey = newKey();
    const Key key = newKey();
    if (!authorityKey || !key)
        return false;
    const Certificate authority = newCertificate(authorityKey.get(), caName, nullptr, authorityKey.get());
    if (!authority)
        return false;
    const Certificate server = newCertificate(key.get(), "127.0.0.1", authority.get(), authorityKey.get(), names);
    if (!server)
        return false;
    return writeCertificate(caFile, authority.get()) && writeKey(serverKey, key.get()) &&
           writeCertificate(serverCertificate, server.get());
}

}  // namespace testpeers
