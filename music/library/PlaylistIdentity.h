#pragma once

#include <string>

namespace Music {

// Names a playlist across runs, machines and sides (PC and watch):
// sourceDevice ":" sourceId ":" sourceLocation, or "" when it cannot name one.
struct PlaylistIdentity {
    // The computer the playlist comes from (its machine GUID).
    std::string sourceDevice;
    // The source's id of the playlist: an iTunes persistent id, the GUID of a
    // database playlist; empty for playlist files.
    std::string sourceId;
    // The playlist file's path, "database", or empty for iTunes.
    std::string sourceLocation;
    // Derived from the three fields above by update().
    std::string text;

    PlaylistIdentity() = default;
    PlaylistIdentity(std::string device, std::string id, std::string location);

    // Recomputes text; call it after setting any of the three source fields.
    void update();
    bool isValid() const { return !text.empty(); }
};

}  // namespace Music
