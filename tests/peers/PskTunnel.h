#pragma once

#include "tests/peers/ChildProcess.h"

#include <string>

namespace testpeers {

// Debian's stunnel4 in server mode in front of a plain peer: TLS 1.2 only,
// the ECDHE-PSK-AES128-CBC-SHA256 suite only, one identity with a hexadecimal
// key. Its configuration, key file (0600) and log are written below
// MOVARO_ROOT; it listens on a free port of 127.0.0.1.
class PskTunnel {
public:
    static constexpr const char* kIdentity = "hjebjahp_ljbfd";

    PskTunnel(unsigned short backendPort, const std::string& hexKey, const std::string& identity = kIdentity);
    ~PskTunnel();
    PskTunnel(const PskTunnel&) = delete;
    PskTunnel& operator=(const PskTunnel&) = delete;

    // Starts stunnel and waits until it accepts connections; a second start
    // after stop listens on the same port again.
    bool start();
    void stop();

    unsigned short port() const { return port_; }
    std::string baseUrl() const;
    std::string logText() const;

private:
    unsigned short backendPort_;
    std::string hexKey_;
    std::string identity_;
    unsigned short port_ = 0;
    std::string folder_;
    ChildProcess process_;
};

}  // namespace testpeers
