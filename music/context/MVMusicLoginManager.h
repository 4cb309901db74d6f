#pragma once

#include "music/library/ListenerSet.h"
#include "site/MVAuthenticationManagerDelegate.h"
#include "site/OAuth.h"
#include "site/TrackerInfo.h"
#include "site/UserInfo.h"
#include "toolkit/PendingSaves.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

class MVAuthenticationManager;
class MVMusicLoginManager;
class OperationQueue;

namespace Music {
class SiteDataStorage;
class Tracker;
class TrackerManager;
}  // namespace Music

class MVMusicLoginManagerListener {
public:
    virtual ~MVMusicLoginManagerListener() = default;
    virtual void loggedIn(MVMusicLoginManager* /*manager*/) {}
    virtual void loggedOut(MVMusicLoginManager* /*manager*/) {}
};

// The sign-in state of the music feature: whether the user counts as signed
// in to the web API, the user's profile and the watch handed to the tracker
// manager. It takes completed sign-ins from the shell, signs the user out on
// request or when a token refresh fails, and keeps the stored profile in step
// on a process-wide one-worker queue.
//
// credentialsChanged arrives on whatever thread changed the credentials (a
// web API thread after a failed refresh), so the state is guarded; listeners
// are called without the lock and may remove themselves during the call.
class MVMusicLoginManager : public MVAuthenticationManagerDelegate,
                            public std::enable_shared_from_this<MVMusicLoginManager> {
public:
    // Signed in when the authentication manager restored a valid pair; then
    // the stored profile and watch are loaded, otherwise the watch is cleared.
    MVMusicLoginManager(std::shared_ptr<MVAuthenticationManager> authenticationManager,
                        std::shared_ptr<Music::TrackerManager> trackerManager,
                        std::shared_ptr<Music::SiteDataStorage> siteDataStorage);
    // Writes the profile change still queued, so that a sign-in made just
    // before the window closes is there at the next start; an end of the
    // process that runs no destructors does the same (PendingSaves).
    ~MVMusicLoginManager() override;

    MVMusicLoginManager(const MVMusicLoginManager&) = delete;
    MVMusicLoginManager& operator=(const MVMusicLoginManager&) = delete;

    // Takes the tokens, watch and profile of a completed sign-in; answers the
    // signed-in flag afterwards. Signing in again replaces all three.
    bool login(Site::OAuth oauth, Site::TrackerInfo tracker, Site::UserInfo user);
    // With reset the user is signed out for good (tokens, watch and stored
    // profile go); without, the listeners hear of a sign-out but the state
    // stays, so that the next start finds the user signed in.
    void logout(bool reset);

    bool isLoggedIn();
    Site::UserInfo userInfo();
    std::shared_ptr<Music::Tracker> currentTracker();
    // The key under which the sign-in page reports the watch's address.
    static std::string ipAddressKey();

    void addListener(MVMusicLoginManagerListener* listener);
    void removeListener(MVMusicLoginManagerListener* listener);

    void credentialsChanged() override;

private:
    struct ProfileWrites;
    struct ProfileWrite;

    static OperationQueue& workerQueue();
    static void runWrite(const std::shared_ptr<ProfileWrite>& write);
    // Makes the last change unless a write has; waits for a write under way.
    void writeQueuedProfile();
    // A profile to save, or none to delete the stored one. A newer write makes
    // older ones that have not begun do nothing.
    void queueWrite(const std::optional<Site::UserInfo>& user);

    const std::shared_ptr<MVAuthenticationManager> authenticationManager_;
    const std::shared_ptr<Music::TrackerManager> trackerManager_;
    const std::shared_ptr<Music::SiteDataStorage> siteDataStorage_;

    std::mutex mutex_;
    bool loggedIn_ = false;
    Site::UserInfo userInfo_;

    Music::ListenerSet<MVMusicLoginManagerListener> listeners_;
    // Shared with the queued writes, which may outlive the manager.
    const std::shared_ptr<ProfileWrites> writes_;
    PendingSaves::Registration pendingSaves_{[this] { writeQueuedProfile(); }};
};
