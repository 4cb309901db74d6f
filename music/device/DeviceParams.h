#pragma once

#include <memory>
#include <string>

namespace MV {
class Clock;
}

namespace WebDav {
class NativeAPI;
}

namespace Music {

class TrackerManager;

// How a device reaches its watch.
struct DeviceParams {
    // The transport of its connections; without it none can be made.
    std::shared_ptr<WebDav::NativeAPI> nativeAPI;
    std::shared_ptr<TrackerManager> trackerManager;
    // A fixed base URL; empty: the tracker record's address.
    std::string url;
    // A fixed hexadecimal pre-shared key; empty: the tracker record's.
    std::string psk;
    // TLS with the pre-shared key on port 443, else plain HTTP on port 8080.
    bool useTls = true;
    // The time of its sync runs; empty: the system's.
    std::shared_ptr<MV::Clock> clock;
};

}  // namespace Music
