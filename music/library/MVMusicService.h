#pragma once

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

    // The sign-in state the service was last told.
    bool started = false;
};
