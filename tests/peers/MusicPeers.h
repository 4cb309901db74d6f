#pragma once

#include "tests/peers/PskTunnel.h"
#include "tests/peers/StandInWatch.h"
#include "tests/peers/StandInWebApi.h"

#include <memory>
#include <string>
#include <vector>

namespace Site {
class API;
}

namespace testpeers {

// The peers of the music feature as a test of the watch meets them: the
// stand-in web API, which the settings point the web API client at, and the
// stand-in watch behind stunnel, whose key is the one the web API hands out
// for its music watch. Every log line of the test is kept, so that the test
// can make sure no secret was written.
class MusicPeers {
public:
    // The key of the web API's music watch.
    static constexpr const char* WatchKey = "a1b2c3d4e5f60718293a4b5c6d7e8f90";

    MusicPeers();
    ~MusicPeers();
    MusicPeers(const MusicPeers&) = delete;
    MusicPeers& operator=(const MusicPeers&) = delete;

    // False when a peer does not start (stunnel4 missing among them).
    bool start();
    // The web API alone.
    bool startWebApi();

    // A web API client signed in to the stand-in.
    std::shared_ptr<Site::API> makeApi() const;
    // The watch's address behind the tunnel.
    std::string watchUrl() const;
    // The watch goes away and comes back at the same address.
    void loseWatch();
    bool regainWatch();

    // The lines logged since start, in order.
    std::vector<std::string> loggedLines() const;
    // The lines logged since start that hold a secret of the web API or the
    // watch's key, or both ends of one.
    std::vector<std::string> linesWithSecrets() const;

    StandInWebApi webApi;
    StandInWatch watch;
    std::unique_ptr<PskTunnel> tunnel;
};

}  // namespace testpeers
