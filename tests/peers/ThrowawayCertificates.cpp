#include "tests/peers/ThrowawayCertificates.h"

#include "tests/support/TestSupport.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace testpeers {

bool ThrowawayCertificates::make(const std::string& folder, const std::string& caName, const std::string& names) {
    const std::string caKey = folder + "/ca.key";
    const std::string request = folder + "/server.csr";
    const std::string extensions = folder + "/server.ext";
    caFile = folder + "/ca.crt";
    serverKey = folder + "/server.key";
    serverCertificate = folder + "/server.crt";
    std::error_code error;
    if (std::filesystem::exists(caFile, error) && std::filesystem::exists(serverKey, error) &&
        std::filesystem::exists(serverCertificate, error))
        return true;
    testsupport::writeFile(extensions, "subjectAltName=" + names + "\n");
    const std::vector<std::vector<std::string>> steps = {
        {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         caKey, "-out", caFile, "-days", "2", "-subj", "/CN=" + caName},
        {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", serverKey,
         "-out", request, "-subj", "/CN=127.0.0.1"},
        {"openssl", "x509", "-req", "-in", request, "-CA", caFile, "-CAkey", caKey, "-CAcreateserial", "-out",
         serverCertificate, "-days", "2", "-extfile", extensions},
    };
    for (const auto& step : steps) {
        if (testsupport::runProgram(step) != 0)
            return false;
    }
    return true;
}

}  // namespace testpeers
