#pragma once

class ILogger;

// The settings of one HTTP session, copied into the session and its curl
// session.
struct MVHTTPSessionConfig {
    // Verify the server certificate and host name. Without it, verification
    // is still done for every TLS request that carries no pre-shared key.
    bool verifyPeer = false;
    // Take a proxy from the session's proxy settings.
    bool useSystemProxy = false;
    // libcurl's debug output and the "CURL" lines go to the logger.
    bool verbose = false;
    // Not owned; with none nothing is logged.
    ILogger* logger = nullptr;
};
