#pragma once

#include <memory>
#include <optional>
#include <string>

class MVLocalPlaylistsManager;
class MVMusicSettings;

namespace MV {
class Clock;
}

// What the screens of the music flow use of the music context: the device
// manager's connection state and its listeners, the signed-in user and watch
// record of the login manager, logging out, rebuilding the device from the
// music settings, automatic connection, the local playlists, the usage
// events and the clock. The program hands the screens one over its music context; tests
// hand them one of their own.
class MVMusicScreenContext {
public:
    // Told of every change of the device manager's {state, error} pair, on
    // the thread that changed it (often a device worker).
    class ConnectionListener {
    public:
        virtual ~ConnectionListener() = default;
        virtual void connectionStatusChanged(int oldState, int oldError, int newState, int newError) = 0;
    };

    // Told when the user logged out, on the thread that logged out.
    class LoginListener {
    public:
        virtual ~LoginListener() = default;
        virtual void loggedOut() = 0;
    };

    // Keeps trying to connect the current watch while it is not connected.
    class AutoConnection {
    public:
        virtual ~AutoConnection() = default;
        // Whether it runs afterwards.
        virtual bool start() = 0;
        virtual void stop() = 0;
        // False while it does not run.
        virtual bool connectNow() = 0;
        virtual bool isRunning() = 0;
    };

    // What the screens show of the watch record of the web API.
    struct Tracker {
        std::string version;
        std::string ipAddress;
    };

    // The device manager's connection states.
    static constexpr int Disconnected = 0;
    static constexpr int Connecting = 1;
    static constexpr int Connected = 2;

    virtual ~MVMusicScreenContext() = default;

    virtual int connectionState() = 0;
    virtual void addConnectionListener(ConnectionListener* listener) = 0;
    virtual void removeConnectionListener(ConnectionListener* listener) = 0;

    virtual void addLoginListener(LoginListener* listener) = 0;
    virtual void removeLoginListener(LoginListener* listener) = 0;
    // The signed-in user's id and name; empty when nobody is signed in.
    virtual std::string userId() = 0;
    virtual std::string userName() = 0;
    // The watch record of the signed-in user, if any.
    virtual std::optional<Tracker> currentTracker() = 0;
    virtual void logout(bool reset) = 0;

    // Rebuilds the device from the login state and the music settings; true
    // when the device manager was given new parameters.
    virtual bool updateDevice() = 0;
    // A new automatic connection, not started, retrying at the interval.
    virtual std::shared_ptr<AutoConnection> createAutoConnection(int retryIntervalMs) = 0;

    virtual MVMusicSettings& musicSettings() = 0;
    virtual MVLocalPlaylistsManager& localPlaylistsManager() = 0;
    // The time of the screens: their controls' timers.
    virtual const MV::Clock& clock() = 0;

    // One usage event of the music feature for the signed-in user.
    virtual void trackEvent(const std::string& element, const std::string& action, const std::string& view) = 0;
};
