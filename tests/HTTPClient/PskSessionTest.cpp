/*
 * Checks TLS with a pre-shared key at two levels. The first tests call the OpenSSL callbacks
 * directly and look at the buffers they fill. The others send requests through a PskTunnel run by
 * stunnel, which forwards decrypted traffic to a StandInWatch. The key travels as hexadecimal text
 * in the options of each request, so it has to be set again every time. The watch's request
 * counter shows whether anything got past the handshake. Without stunnel4 the tunnel tests are
 * skipped.
 */
#include "HTTPClient/MVHTTPError.h"
#include "HTTPClient/MVHTTPGetRequest.h"
#include "HTTPClient/MVHTTPHeadRequest.h"
#include "HTTPClient/MVHTTPSession.h"
#include "HTTPClient/MVHTTPStreamedPutRequest.h"
#include "HTTPClient/PskCallbacks.h"
#include "tests/peers/ChildProcess.h"
#include "tests/peers/ListeningProgram.h"
#include "tests/peers/PskTunnel.h"
#include "tests/peers/StandInWatch.h"
#include "tests/support/MemoryStream.h"
#include "tests/support/RecordingLogger.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::RecordingLogger;
using testpeers::PskTunnel;
using testpeers::StandInWatch;

// Thirty-two hexadecimal digits make 16 bytes. The pairs run 00, 11, 22 and so on, so byte i
// equals i * 0x11, which lets a test compute the expected bytes.
const char* const kKey = "00112233445566778899aabbccddeeff";

// Calls the pre-shared-key callback the way OpenSSL does, on a connection of
// a context that libcurl's context callback prepared with the key.
struct PskQuery {
    unsigned int length = 0;
    char identity[129];
    unsigned char key[64];
};

// The capacities are what the callback is told, not the real buffer sizes. A smaller value tests
// the refusal without risking an overrun, but a value above 129 or 64 would let the callback write
// past the arrays.
PskQuery askForKey(const std::string* keyText, unsigned int identityCapacity = 129, unsigned int keyCapacity = 64) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    // libcurl's context callback takes its user data as a plain void pointer, so the const has to
    // be cast away. A null keyText stands for a request without a key.
    EXPECT_EQ(sslContextCallback(nullptr, context, const_cast<std::string*>(keyText)), CURLE_OK);
    // SSL_new takes over the context's settings at this moment, so the context has to be prepared
    // first.
    SSL* ssl = SSL_new(context);
    PskQuery query;
    // The filler makes untouched bytes recognisable afterwards, and it leaves the identity without
    // a terminator unless the callback writes one.
    std::memset(query.identity, '#', sizeof query.identity);
    std::memset(query.key, '#', sizeof query.key);
    // By OpenSSL's convention the return value is the key length in bytes, and 0 means that there
    // is no usable key.
    query.length = pskClientCallback(ssl, "hint", query.identity, identityCapacity, query.key, keyCapacity);
    SSL_free(ssl);
    SSL_CTX_free(context);
    return query;
}

TEST(PskCallbacksTest, AnswersWithIdentityAndKeyBytes) {
    const std::string key = kKey;
    const PskQuery query = askForKey(&key);
    ASSERT_EQ(query.length, 16u);
    // The string comparison also proves that the terminator was written, because the buffer was
    // full of '#'.
    EXPECT_STREQ(query.identity, "hjebjahp_ljbfd");
    for (unsigned int i = 0; i < 16; ++i)
        EXPECT_EQ(query.key[i], i * 0x11) << i;
    // The first byte after the key is still filler, so exactly 16 bytes were written.
    EXPECT_EQ(query.key[16], '#');
}

TEST(PskCallbacksTest, RefusesWithoutWritingTheKey) {
    // Only the last digit is bad. A conversion that wrote as it went would leave 15 key bytes
    // behind, which the check of the whole buffer would catch.
    const std::string notHex = "00112233445566778899aabbccddeefg";
    const std::string odd = "0011223";
    const std::string empty;
    // 130 digits would make 65 bytes, one more than the 64 that the key buffer holds.
    const std::string tooLong(2 * 65, 'a');
    struct Case {
        const char* name;
        const std::string* key;
        unsigned int identityCapacity;
    } cases[] = {
        {"not hexadecimal", &notHex, 129},
        {"odd length", &odd, 129},
        {"empty key", &empty, 129},
        {"no key", nullptr, 129},
        {"longer than the buffer", &tooLong, 129},
        {"identity does not fit", &notHex, 8},
    };
    for (const Case& c : cases) {
        const PskQuery query = askForKey(c.key, c.identityCapacity);
        EXPECT_EQ(query.length, 0u) << c.name;
        for (unsigned char byte : query.key)
            ASSERT_EQ(byte, '#') << c.name;
    }
}

class PskSessionTest : public testing::Test {
protected:
    // The watch has to start first because the tunnel needs its port. GTEST_SKIP returns from
    // SetUp and the test body does not run, so the members created below may stay null only in
    // skipped or failed tests.
    void SetUp() override {
        if (testsupport::findProgram("stunnel4").empty())
            GTEST_SKIP() << "stunnel4 is not installed";
        ASSERT_TRUE(watch.start());
        tunnel = std::make_unique<PskTunnel>(watch.port(), kKey);
        ASSERT_TRUE(tunnel->start()) << tunnel->logText();
        MVHTTPSessionConfig config;
        config.logger = &logger;
        session = std::make_unique<MVHTTPSession>(config);
    }

    // Returns the error code instead of perform()'s bool. An error_code converts to false when
    // there is no error, so in the tests below EXPECT_FALSE(head(...)) means that the request
    // succeeded.
    std::error_code send(MVHTTPRequest& request, const std::string& key) {
        MVHTTPRequestOptions options;
        options.psk = key;
        // Bounds the whole request, so a handshake that hangs fails the test instead of blocking
        // it.
        options.timeoutSeconds = 20;
        request.setOptions(options);
        request.addHeader("Connection", "keep-alive");
        std::error_code error;
        session->perform(&request, error);
        return error;
    }

    std::error_code head(const std::string& baseUrl, const std::string& key, uint16_t* status = nullptr) {
        MVHTTPHeadRequest request(baseUrl + "/personal");
        const std::error_code error = send(request, key);
        if (status)
            *status = request.responseStatus();
        return error;
    }

    StandInWatch watch;
    std::unique_ptr<PskTunnel> tunnel;
    RecordingLogger logger;
    // Declared last and so destroyed first, while the logger it points to, the tunnel and the
    // watch still exist.
    std::unique_ptr<MVHTTPSession> session;
};

TEST_F(PskSessionTest, TalksToTheWatchThroughTlsPsk) {
    PskTunnel& front = *tunnel;
    uint16_t status = 0;
    ASSERT_FALSE(head(front.baseUrl(), kKey, &status)) << front.logText();
    EXPECT_EQ(status, 200);
    ASSERT_FALSE(head(front.baseUrl(), kKey, &status));

    // A chunked upload over the same connection.
    watch.addFolder("/personal/tls");
    MVHTTPStreamedPutRequest put(front.baseUrl() + "/personal/tls/track.sbc",
                                 std::make_shared<testsupport::MemoryStream>(std::string(1 << 20, 't'), 4096));
    // The options are set by hand because send() would put a 20-second limit on the whole upload.
    // The low-speed time gives up only on a transfer that stalls.
    MVHTTPRequestOptions options;
    options.psk = kKey;
    options.lowSpeedTimeSeconds = 25;
    put.setOptions(options);
    std::error_code error;
    ASSERT_TRUE(session->perform(&put, error)) << error.message();
    EXPECT_EQ(put.responseStatus(), 201);
    EXPECT_EQ(watch.fileContent("/personal/tls/track.sbc"), std::string(1 << 20, 't'));

    // Both HEAD requests and the upload arrived over one connection, so the key was negotiated
    // once and the connection then reused.
    EXPECT_EQ(watch.connectionCount(), 1);
    EXPECT_EQ(logger.count("[HTTP] New session"), 1);
    // Looks for the first and the last four digits of the key: neither end of it may appear in the
    // log.
    EXPECT_FALSE(logger.contains("0011"));
    EXPECT_FALSE(logger.contains("eeff"));
    EXPECT_TRUE(front.logText().find("PSK identity \"hjebjahp_ljbfd\"") != std::string::npos);
}

TEST_F(PskSessionTest, WrongOrBrokenKeysFailTheHandshake) {
    PskTunnel& front = *tunnel;
    struct Case {
        // The keys are a well-formed one that does not match, one with a bad last digit, and a
        // valid but short one of two bytes. They fail for different reasons, yet the caller sees
        // the same error.
        const char* key;
        std::error_code error;
    } cases[] = {
        {"ffeeddccbbaa99887766554433221100", make_error_code(MVHTTPError::AccessOrTlsFailure)},
        {"00112233445566778899aabbccddeefX", make_error_code(MVHTTPError::AccessOrTlsFailure)},
        {"0011", make_error_code(MVHTTPError::AccessOrTlsFailure)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(head(front.baseUrl(), c.key), c.error) << c.key;
        // Each case gets a new handle and connection, so nothing carries over from the previous
        // handshake.
        session->reset();
    }
    EXPECT_EQ(watch.requestCount(), 0);
    // Without a key the tunnel is an ordinary TLS server without a certificate.
    EXPECT_TRUE(head(front.baseUrl(), ""));
    EXPECT_EQ(watch.requestCount(), 0);
    // The right key works straight after the keyless failure, with no reset in between, so the
    // handle takes its key from the current request.
    EXPECT_FALSE(head(front.baseUrl(), kKey));
    EXPECT_EQ(watch.requestCount(), 1);
}

TEST_F(PskSessionTest, FaultsThroughTheTunnel) {
    const std::string base = tunnel->baseUrl();
    uint16_t status = 0;
    watch.failNext(1, 503);
    // The 503 is a complete reply, so there is no error and the status carries the news.
    EXPECT_FALSE(head(base, kKey, &status));
    EXPECT_EQ(status, 503);

    watch.addFile("/personal/cut.sbc", std::string(200000, 'c'));
    watch.dropNextMidBody();
    MVHTTPGetRequest cut(base + "/personal/cut.sbc");
    EXPECT_EQ(send(cut, kKey), make_error_code(MVHTTPError::TransportFailure));

    watch.delayNext(std::chrono::seconds(30));
    MVHTTPGetRequest late(base + "/personal/cut.sbc");
    MVHTTPRequestOptions options;
    options.psk = kKey;
    // The reply is held back for 30 seconds and the request gives up after one. A timeout gives
    // the same TransportFailure as the cut connection above, so callers cannot tell the two apart
    // by the code.
    options.timeoutSeconds = 1;
    late.setOptions(options);
    std::error_code error;
    EXPECT_FALSE(session->perform(&late, error));
    EXPECT_EQ(error, make_error_code(MVHTTPError::TransportFailure));

    // The same handle reconnects for the next request.
    EXPECT_FALSE(head(base, kKey, &status));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(logger.count("[HTTP] New session"), 1);
}

TEST_F(PskSessionTest, KeyOnPlainHttpIsUnused) {
    uint16_t status = 0;
    // The address is the watch's own, without the tunnel. No TLS context is needed for plain http,
    // so the key is never asked for.
    EXPECT_FALSE(head(watch.baseUrl(), kKey, &status));
    EXPECT_EQ(status, 200);
}

// A server that has a certificate but no key must not pass for the watch,
// with the key (no TLS 1.3 or certificate suite to fall back on) or without
// it (the certificate is checked).
TEST_F(PskSessionTest, RefusesAnImpostorWithACertificate) {
    const std::string openssl = testsupport::findProgram("openssl");
    ASSERT_FALSE(openssl.empty());
    const std::string folder = testsupport::rootPath("impostor");
    testsupport::writeFile(folder + "/.keep", "");
    testpeers::ChildProcess makeCertificate;
    ASSERT_TRUE(makeCertificate.start({openssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                       folder + "/key.pem", "-out", folder + "/cert.pem", "-days", "1", "-subj",
                                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                                      folder + "/req.log"));
    ASSERT_EQ(makeCertificate.wait(), 0) << testsupport::readFile(folder + "/req.log");

    unsigned short port = 0;
    testpeers::ChildProcess server;
    // The helper supplies the port from which the command line is built, and the outer variable
    // receives the one in use. The lambda's parameter hides that variable on purpose of its own
    // call.
    ASSERT_TRUE(testpeers::startListeningProgram(
        server, port,
        [&](unsigned short port) {
            return std::vector<std::string>{openssl, "s_server", "-accept", "127.0.0.1:" + std::to_string(port),
                                            "-cert", folder + "/cert.pem", "-key", folder + "/key.pem", "-www"};
        },
        folder + "/server.log"))
        << testsupport::readFile(folder + "/server.log");
    const std::string base = "https://127.0.0.1:" + std::to_string(port);

    MVHTTPGetRequest withKey(base + "/");
    EXPECT_EQ(send(withKey, kKey), make_error_code(MVHTTPError::AccessOrTlsFailure));
    // Makes the second request start from a new handle instead of one that was set up for the key.
    session->reset();
    MVHTTPGetRequest withoutKey(base + "/");
    EXPECT_EQ(send(withoutKey, ""), make_error_code(MVHTTPError::TransportFailure));
    // 60 is libcurl's code for a peer certificate that failed verification. It maps to
    // TransportFailure, while the failed handshake with the key above gives AccessOrTlsFailure.
    EXPECT_TRUE(logger.contains("[HTTP] Response: error = 60 time = "));
}

}  // namespace
