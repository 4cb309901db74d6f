#pragma once

#include "tests/peers/StandInWebApi.h"

#include <cstdint>
#include <memory>

namespace Music {
class PersonalMusicCache;
class Tracker;
}  // namespace Music

namespace librarycheck {

// The web API's reservation for the music feature, posted as the sync posts
// it after reading the library back: the library's own figure of the room
// beside its playlists, sent through the sync's own reservation call to the
// stand-in web API, which then holds what the check weighs. The web API
// client hands its requests to the stand-in in process: the check posts
// after every run of thousands of cases, and the HTTPS way there is the
// other suites' to test.
class PostedReservation {
public:
    PostedReservation();
    ~PostedReservation();
    PostedReservation(const PostedReservation&) = delete;
    PostedReservation& operator=(const PostedReservation&) = delete;

    // Signs the web API client in; false when it cannot be made.
    bool start();
    // The web API holds this reservation, as when a case begins.
    void hold(uint64_t bytes);

    struct Posted {
        // The reservation the web API holds after the post.
        uint64_t bytes = 0;
        // The post set it, lower or higher: the room of every folder the
        // library could not read was known.
        bool exact = true;
    };
    Posted post(Music::PersonalMusicCache& cache);

private:
    uint64_t held() const;

    testpeers::StandInWebApi webApi_;
    std::shared_ptr<Music::Tracker> tracker_;
};

}  // namespace librarycheck
