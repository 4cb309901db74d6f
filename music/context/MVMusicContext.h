#pragma once

#include "music/context/MVMusicDeviceManager.h"
#include "music/context/MVMusicLoginManager.h"
#include "music/context/MVMusicSyncServiceListener.h"
#include "site/OAuth.h"
#include "site/RequestHandler.h"
#include "site/Result.h"
#include "site/TrackerInfo.h"
#include "site/UserInfo.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class MVArtworksProvider;
class MVAuthenticationManager;
class MVLocalPlaylistsManager;
class MVMusicDataProvider;
class MVMusicErrorsController;
class MVMusicRefreshManager;
class MVMusicService;
class MVMusicSignIn;
class MVPlaylistsSelection;
class MVPlaylistsSyncManager;

namespace MV {
class Clock;
}

namespace Site {
class API;
}

namespace Music {
class MDNSResolver;
class SiteDataStorage;
class TrackerManager;
}  // namespace Music

// The root of the music feature: it builds the web API objects, the tracker
// manager and every music manager, starts the services while the user is
// signed in and stops them when the user signs out, and binds the device
// services to the current watch. The shell makes one with the main window and
// destroys it with that window; the music screens reach the managers through
// it. After a sync that failed for any reason but a lost watch it resets the
// user's pending ticks (an untick stays until the playlist is gone), and it
// clears a playlist's pending tick once its upload has carried it out; an
// untick goes with the reading that shows the playlist gone, or, for another
// computer's copy, one that shows a later copy of that computer's elsewhere.
class MVMusicContext : public MVMusicDeviceManagerDelegate,
                       public MVMusicSyncServiceListenerDelegate,
                       public MVMusicLoginManagerListener {
public:
    // What the context stands on besides its managers. The program takes the
    // standard set; tests hand in their own, for example a clock they move.
    struct Dependencies {
        // The request handler, the saved credentials and the stored site data
        // of the program, and the steady clock.
        static Dependencies standard();

        std::shared_ptr<Site::RequestHandler> requestHandler;
        std::shared_ptr<MVAuthenticationManager> authenticationManager;
        std::shared_ptr<Music::SiteDataStorage> siteDataStorage;
        // The timers of the managers and of the automatic connection, and
        // the time of the device's sync runs.
        std::shared_ptr<MV::Clock> clock;
        // Looks the watch up on the local network when its record is
        // refreshed; without one the web API's address is kept and no query
        // leaves the machine (tests).
        std::shared_ptr<Music::MDNSResolver> trackerResolver;
    };

    // The new token pair, or none, and the user's first music watch, or none.
    using LoginCompletion =
        std::function<void(const std::optional<Site::OAuth>&, const std::optional<Site::TrackerInfo>&)>;

    // The web API environment: 0 production, 1 to 3 the test environments.
    explicit MVMusicContext(int environment);
    MVMusicContext(int environment, Dependencies dependencies);
    // Leaves the services as they are: only the shell's sign-out stops them.
    ~MVMusicContext() override;

    MVMusicContext(const MVMusicContext&) = delete;
    MVMusicContext& operator=(const MVMusicContext&) = delete;

    std::shared_ptr<MVMusicLoginManager> loginManager() const { return loginManager_; }
    std::shared_ptr<MVMusicDeviceManager> deviceManager() const { return deviceManager_; }
    std::shared_ptr<MVMusicDataProvider> dataProvider() const { return dataProvider_; }
    std::shared_ptr<MVLocalPlaylistsManager> localPlaylistsManager() const { return localPlaylistsManager_; }
    std::shared_ptr<MVMusicRefreshManager> refreshManager() const { return refreshManager_; }
    std::shared_ptr<MVPlaylistsSelection> playlistsSelection() const { return playlistsSelection_; }
    std::shared_ptr<MVPlaylistsSyncManager> syncManager() const { return syncManager_; }
    std::shared_ptr<MVArtworksProvider> artworksProvider() const { return artworksProvider_; }
    std::shared_ptr<MVMusicErrorsController> errorsController() const { return errorsController_; }
    std::shared_ptr<Music::TrackerManager> trackerManager() const { return trackerManager_; }
    std::shared_ptr<MV::Clock> clock() const { return clock_; }

    // Brings the device manager in line with the sign-in state and the typed
    // watch address, key and TLS choice: signed out it lets the device go;
    // signed in it makes a new device when any of the three changed. True
    // when the device manager was given new parameters.
    bool updateDevice();

    // Signs in with a password: the password grant, then the device list with
    // the new pair. Blocks until both are answered, calls the completion
    // before it returns and stores nothing; the shell hands the results to
    // the login manager.
    void login(const std::string& userName, const std::string& password, const LoginCompletion& completion);
    // The device list and the profile read with the given pair.
    Site::Result<std::vector<Site::TrackerInfo>> fetchTrackers(const Site::OAuth& oauth);
    Site::Result<Site::UserInfo> fetchUserInfo(const Site::OAuth& oauth);

    void currentDeviceChanged(MVMusicDeviceManager* manager,
                              const std::shared_ptr<Music::MovaroMusicDevice>& device) override;
    void syncStateChanged(const std::shared_ptr<Music::SyncService>& service, Music::Service::State oldState,
                          Music::Service::State newState) override;
    void operationFinished(const std::shared_ptr<Music::SyncService>& service,
                           const std::shared_ptr<Music::SyncServiceOperation>& operation) override;
    void loggedIn(MVMusicLoginManager* manager) override;
    void loggedOut(MVMusicLoginManager* manager) override;

private:
    // Starts every service when signed in, stops every one when signed out,
    // in list order; a service already told the state is left alone.
    void updateServices();
    // Binds every device service to the device, or unbinds it for none.
    void bindServicesToDevice(const std::shared_ptr<Music::MovaroMusicDevice>& device);

    const int environment_;
    const std::shared_ptr<MV::Clock> clock_;

    std::shared_ptr<MVMusicLoginManager> loginManager_;
    std::shared_ptr<MVMusicDeviceManager> deviceManager_;
    std::shared_ptr<MVMusicDataProvider> dataProvider_;
    std::shared_ptr<MVLocalPlaylistsManager> localPlaylistsManager_;
    std::shared_ptr<MVMusicRefreshManager> refreshManager_;
    std::shared_ptr<MVPlaylistsSelection> playlistsSelection_;
    std::shared_ptr<MVPlaylistsSyncManager> syncManager_;
    std::shared_ptr<MVMusicSyncServiceListener> syncServiceListener_;
    std::shared_ptr<MVArtworksProvider> artworksProvider_;
    std::shared_ptr<MVMusicErrorsController> errorsController_;
    std::vector<std::shared_ptr<MVMusicService>> services_;
    std::shared_ptr<Site::RequestHandler> requestHandler_;
    std::shared_ptr<MVAuthenticationManager> authenticationManager_;
    std::shared_ptr<Site::API> api_;
    std::shared_ptr<Music::SiteDataStorage> siteDataStorage_;
    std::shared_ptr<Music::TrackerManager> trackerManager_;

    std::unique_ptr<MVMusicSignIn> signIn_;
    // The sign-in state reaches the context on the UI thread and on the
    // thread of a failed token refresh; one change is carried out at a time.
    std::recursive_mutex stateMutex_;
};
