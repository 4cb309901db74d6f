#pragma once

#include <memory>

namespace Music {

class ConnectionManager;
class PersonalMusicCache;
class TrackerManager;

// What the device's service run loop hands to every job it runs.
struct ServiceParams {
    std::shared_ptr<PersonalMusicCache> personalMusicCache;
    std::shared_ptr<ConnectionManager> connectionManager;
    std::shared_ptr<TrackerManager> trackerManager;
};

}  // namespace Music
