#include "music/library/PlaylistIdentity.h"

#include <utility>

namespace Music {

PlaylistIdentity::PlaylistIdentity(std::string device, std::string id, std::string location)
    : sourceDevice(std::move(device)), sourceId(std::move(id)), sourceLocation(std::move(location)) {
    update();
}

void PlaylistIdentity::update() {
    if (sourceDevice.empty() || (sourceId.empty() && sourceLocation.empty())) {
        text.clear();
        return;
    }
    // Empty parts keep their place: a playlist file gives "device::path",
    // an iTunes playlist "device:id:".
    text = sourceDevice + ":" + sourceId + ":" + sourceLocation;
}

}  // namespace Music
