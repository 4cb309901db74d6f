#pragma once

#include <string>

namespace testpeers {

// A certificate authority made for one test, and a server
// certificate signed by it for the names of its subjectAltName.
struct ThrowawayCertificates {
    std::string caFile;
    std::string serverCertificate;
    std::string serverKey;

    // Makes the files in the folder (PEM); false when that fails. A folder that
    // holds them from an earlier call keeps them: peers that serve one after
    // the other in a test program may share one set.
    bool make(const std::string& folder, const std::string& caName,
              const std::string& names = "IP:127.0.0.1,DNS:localhost");
};

}  // namespace testpeers
