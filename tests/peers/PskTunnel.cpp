#include "tests/peers/PskTunnel.h"

#include "tests/peers/ListeningProgram.h"
#include "tests/support/TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

namespace testpeers {

namespace {

// Each tunnel of a test keeps its files apart; its port is known only once
// it listens.
std::atomic<int> tunnelsMade{0};

}  // namespace

PskTunnel::PskTunnel(unsigned short backendPort, const std::string& hexKey, const std::string& identity)
    : backendPort_(backendPort), hexKey_(hexKey), identity_(identity) {}

PskTunnel::~PskTunnel() {
    stop();
    // The key goes with the tunnel; its log stays for a look at a failed run.
    if (!folder_.empty())
        ::unlink((folder_ + "/psk.txt").c_str());
}

bool PskTunnel::start() {
    const std::string program = testsupport::findProgram("stunnel4");
    if (program.empty())
        return false;
    // A tunnel started again comes back at its address, as a watch does.
    if (folder_.empty())
        folder_ = testsupport::rootPath("stunnel-" + std::to_string(++tunnelsMade));
    const std::string keyFile = folder_ + "/psk.txt";
    const std::string configFile = folder_ + "/stunnel.conf";
    testsupport::writeFile(keyFile, identity_ + ":" + hexKey_ + "\n");
    ::chmod(keyFile.c_str(), 0600);
    return startListeningProgram(
        process_, port_,
        [&](unsigned short port) {
            testsupport::writeFile(configFile,
                                   "foreground = yes\n"
                                   "pid =\n"
                                   "debug = 5\n"
                                   "[watch]\n"
                                   "accept = 127.0.0.1:" + std::to_string(port) + "\n"
                                   "connect = 127.0.0.1:" + std::to_string(backendPort_) + "\n"
                                   "PSKsecrets = " + keyFile + "\n"
                                   "ciphers = ECDHE-PSK-AES128-CBC-SHA256\n"
                                   "sslVersionMin = TLSv1.2\n"
                                   "sslVersionMax = TLSv1.2\n");
            return std::vector<std::string>{program, configFile};
        },
        folder_ + "/stunnel.out");
}

void PskTunnel::stop() {
    process_.stop();
}

std::string PskTunnel::baseUrl() const {
    return "https://127.0.0.1:" + std::to_string(port_);
}

std::string PskTunnel::logText() const {
    return testsupport::readFile(folder_ + "/stunnel.out");
}

}  // namespace testpeers
