#pragma once

#include <atomic>

// Base of the music services that follow the user's sign-in state. The music
// context sets started and calls start (signed in) or stop (signed out)
// whenever the state it was last told differs from the new one.
class MVMusicService {
public:
    MVMusicService() = default;
    MVMusicService(const MVMusicService&) = delete;
    MVMusicService& operator=(const MVMusicService&) = delete;
    virtual ~MVMusicService() = default;

    virtual void start() = 0;
    virtual void stop() = 0;

    // The sign-in state the service was last told. The context sets it under
    // its state lock, on whichever thread the sign-in changed; the services
    // read it without that lock.
    std::atomic<bool> started{false};
};
