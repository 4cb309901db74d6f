#include "tests/peers/ThrowawayCertificates.h"

#include "tests/peers/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <vector>

namespace testpeers {

namespace {

bool runOpenssl(const std::vector<std::string>& arguments, const std::string& logFile) {
    const std::string program = testsupport::findProgram("openssl");
    if (program.empty())
        return false;
    std::vector<std::string> command{program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ChildProcess process;
    return process.start(command, logFile) && process.wait() == 0;
}

}  // namespace

bool ThrowawayCertificates::make(const std::string& folder, const std::string& caName) {
    const std::string caKey = folder + "/ca.key";
    const std::string request = folder + "/server.csr";
    const std::string extensions = folder + "/server.ext";
    const std::string log = folder + "/openssl.log";
    caFile = folder + "/ca.crt";
    serverKey = folder + "/server.key";
    serverCertificate = folder + "/server.crt";
    testsupport::writeFile(extensions, "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    const std::vector<std::vector<std::string>> steps = {
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", caKey,
         "-out", caFile, "-days", "2", "-subj", "/CN=" + caName},
        {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", serverKey, "-out",
         request, "-subj", "/CN=127.0.0.1"},
        {"x509", "-req", "-in", request, "-CA", caFile, "-CAkey", caKey, "-CAcreateserial", "-out", serverCertificate,
         "-days", "2", "-extfile", extensions},
    };
    for (const auto& step : steps) {
        if (!runOpenssl(step, log))
            return false;
    }
    return true;
}

}  // namespace testpeers
