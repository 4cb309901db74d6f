#pragma once

#include "tests/peers/ChildProcess.h"

#include <string>
#include <vector>

namespace bench {

// stunnel on the client side: plain HTTP in, TLS-PSK out to the stand-in
// watch's front, with the key the stand-in web API hands out.
class ClientTunnel {
public:
    // Keeps its key, configuration and log in the folder.
    bool start(const std::string& folder, const std::string& front);
    std::string baseUrl() const;

private:
    unsigned short port_ = 0;
    testpeers::ChildProcess process_;
};

// How curl frames each body: with its length, as it does for a file, or in
// chunks, as a stream of unknown length goes.
enum class Framing { Sized, Chunked };

// One curl process for every file over one connection into the watch's
// folder: the wall time, or -1.
double uploadWithCurl(const std::vector<std::string>& encoded, const std::string& folder, const std::string& url,
                      const std::string& watchFolder, Framing framing = Framing::Sized);

}  // namespace bench
