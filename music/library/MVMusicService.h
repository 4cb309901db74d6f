#pragma once

#include <atomic>

// Base of the music services that follow the user's sign-in state. The music
// context sets started and calls start (signed in) or stop (signed out)
// whenever the state it was last told differs from the new one.
class MVMusicService {
public:
    // A bool that one thread may set while others read it: the context sets
    // it under its state lock, on whichever thread the sign-in changed, and
    // the services read it without that lock.
    class StartedFlag {
    public:
        StartedFlag& operator=(bool value) {
            value_.store(value);
            return *this;
        }
        operator bool() const { return value_.load(); }

    private:
        std::atomic<bool> value_{false};
    };

    MVMusicService() = default;
    MVMusicService(const MVMusicService&) = delete;
    MVMusicService& operator=(const MVMusicService&) = delete;
    virtual ~MVMusicService() = default;

    virtual void start() = 0;
    virtual void stop() = 0;

    // The sign-in state the service was last told.
    StartedFlag started;
};
