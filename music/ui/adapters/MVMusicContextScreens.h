#pragma once

#include "music/context/MVMusicDeviceManager.h"
#include "music/context/MVMusicLoginManager.h"
#include "music/library/ListenerSet.h"
#include "music/ui/base/MVMusicScreenContext.h"

#include <memory>

class MVMusicContext;

// What the music screens use of the program's music context. It listens to
// the context's device and login managers for as long as it lives and passes
// their news on to the screens; once a screen has removed itself, it is not
// called again, even from a device thread already under way.
class MVMusicContextScreens : public MVMusicScreenContext,
                              public MVMusicDeviceManagerListener,
                              public MVMusicLoginManagerListener {
public:
    explicit MVMusicContextScreens(MVMusicContext& context);
    ~MVMusicContextScreens() override;

    MVMusicContextScreens(const MVMusicContextScreens&) = delete;
    MVMusicContextScreens& operator=(const MVMusicContextScreens&) = delete;

    int connectionState() override;
    void addConnectionListener(ConnectionListener* listener) override;
    void removeConnectionListener(ConnectionListener* listener) override;
    void addLoginListener(LoginListener* listener) override;
    void removeLoginListener(LoginListener* listener) override;
    std::string userId() override;
    std::string userName() override;
    std::optional<Tracker> currentTracker() override;
    void logout(bool reset) override;
    bool updateDevice() override;
    std::shared_ptr<AutoConnection> createAutoConnection(int retryIntervalMs) override;
    MVMusicSettings& musicSettings() override;
    MVLocalPlaylistsManager& localPlaylistsManager() override;
    const MV::Clock& clock() override;
    void trackEvent(const std::string& element, const std::string& action, const std::string& view) override;

    void connectionStatusChanged(MVMusicDeviceManager* manager, MVMusicDeviceConnectionState oldState,
                                 MVMusicDeviceError oldError, MVMusicDeviceConnectionState newState,
                                 MVMusicDeviceError newError) override;
    void loggedOut(MVMusicLoginManager* manager) override;

private:
    MVMusicContext& context_;
    const std::shared_ptr<MVMusicDeviceManager> deviceManager_;
    const std::shared_ptr<MVMusicLoginManager> loginManager_;
    Music::ListenerSet<ConnectionListener> connectionListeners_;
    Music::ListenerSet<LoginListener> loginListeners_;
};
