/*
 * Sets up a client-side stunnel and times curl uploads, which can go through it. ClientTunnel
 * writes its key and configuration files and starts stunnel; once that succeeds, baseUrl gives the
 * plain HTTP address to pass to uploadWithCurl.
 */
#include "bench/support/WatchUpload.h"

#include "bench/support/BenchSupport.h"
#include "tests/peers/ListeningProgram.h"
#include "tests/peers/MusicPeers.h"
#include "tests/peers/PskTunnel.h"
#include "tests/support/TestSupport.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace bench {

bool ClientTunnel::start(const std::string& folder, const std::string& front) {
    const std::string keyFile = folder + "/client-psk.txt";
    const std::string config = folder + "/client-stunnel.conf";
    std::ofstream(keyFile) << testpeers::PskTunnel::kIdentity << ":" << testpeers::MusicPeers::WatchKey << "\n";
    ::chmod(keyFile.c_str(), 0600);
    // The configuration is written inside the callback because the port to accept on is known only
    // there.
    return testpeers::startListeningProgram(
        process_, port_,
        [&](unsigned short port) {
            std::ofstream(config) << "foreground = yes\npid =\n[client]\nclient = yes\naccept = 127.0.0.1:" << port
                                  << "\nconnect = " << front.substr(front.find("//") + 2)
                                  << "\nPSKsecrets = " << keyFile
                                  << "\nciphers = ECDHE-PSK-AES128-CBC-SHA256\nsslVersionMin = TLSv1.2\n"
                                     "sslVersionMax = TLSv1.2\n";
            return std::vector<std::string>{testsupport::findProgram("stunnel4"), config};
        },
        folder + "/client-stunnel.out");
}

std::string ClientTunnel::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

double uploadWithCurl(const std::vector<std::string>& encoded, const std::string& folder, const std::string& url,
                      const std::string& watchFolder, Framing framing) {
    const std::string config = folder + "/curl.config";
    {
        // The inner block closes the file, and so flushes it, before curl reads it.
        std::ofstream out(config);
        // A header applies to every transfer of the configuration.
        if (framing == Framing::Chunked)
            out << "header = \"Transfer-Encoding: chunked\"\n";
        // Each url line pairs with the upload-file line after it: a/track0.sbc for the folder
        // /tools goes to /tools/track0.sbc.
        for (const std::string& file : encoded)
            out << "url = \"" << url << watchFolder << "/" << std::filesystem::path(file).filename().string()
                << "\"\nupload-file = \"" << file << "\"\n";
    }
    // With --fail an HTTP error status becomes a non-zero exit, and so a result of -1.
    const ProcessCost cost = runProcess({"curl", "--silent", "--show-error", "--fail", "--config", config});
    return cost.succeeded ? cost.wallSeconds : -1;
}

}  // namespace bench
