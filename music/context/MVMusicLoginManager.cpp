/*
 * Keeps the signed-in flag and the profile in memory and mirrors the profile to the storage
 * through numbered writes. The constructor restores the state; login and a resetting logout change
 * the flag, credentials and tracker, then queue a save or a delete. The worker makes these writes,
 * but the destructor and PendingSaves can make the newest one on their own thread. All go through
 * runWrite, whose numbers keep a write from being made twice or after a newer one.
 */
#include "music/context/MVMusicLoginManager.h"

#include "music/sync/tracker/SiteDataStorageReadLock.h"
#include "music/sync/tracker/SiteDataStorageWriteLock.h"
#include "music/sync/tracker/TrackerManager.h"
#include "site/MVAuthenticationManager.h"
#include "toolkit/BlockOperation.h"
#include "toolkit/LogRoute.h"
#include "toolkit/OperationQueue.h"

#include <cstdint>
#include <utility>

namespace {

const char* const kLoginManagerTag = "MVMusicLoginManager";

}  // namespace

// What one manager's writes share: they run one at a time, and only the
// newest write of the manager writes at all.
struct MVMusicLoginManager::ProfileWrites {
    // Held for a whole storage write, and guards written. pendingMutex is held only for moments,
    // so queueWrite does not wait for the storage. Where both are needed, this one is taken first.
    std::mutex writeMutex;
    uint64_t written = 0;
    std::mutex pendingMutex;
    uint64_t latest = 0;
    // Stays set after the worker has made the write. The write points back to this struct, a cycle
    // that ends when writeQueuedProfile moves the pointer out.
    std::shared_ptr<ProfileWrite> last;
};

struct MVMusicLoginManager::ProfileWrite {
    std::shared_ptr<ProfileWrites> writes;
    uint64_t sequence = 0;
    std::shared_ptr<Music::SiteDataStorage> storage;
    std::optional<Site::UserInfo> user;
};

MVMusicLoginManager::MVMusicLoginManager(std::shared_ptr<MVAuthenticationManager> authenticationManager,
                                         std::shared_ptr<Music::TrackerManager> trackerManager,
                                         std::shared_ptr<Music::SiteDataStorage> siteDataStorage)
    : authenticationManager_(std::move(authenticationManager)),
      trackerManager_(std::move(trackerManager)),
      siteDataStorage_(std::move(siteDataStorage)),
      writes_(std::make_shared<ProfileWrites>()) {
    OperationQueue& queue = workerQueue();
    queue.setWorkerCount(1);
    queue.start();

    if (authenticationManager_)
        authenticationManager_->setDelegate(this);
    loggedIn_ = authenticationManager_ && authenticationManager_->isAuthorized();
    if (!loggedIn_) {
        if (trackerManager_)
            trackerManager_->clearTracker();
        return;
    }

    std::optional<Site::UserInfo> user;
    std::optional<Site::TrackerInfo> tracker;
    {
        // The storage lock ends with this block, so setTracker below runs without it.
        Music::SiteDataStorageReadLock storage(siteDataStorage_);
        user = storage.loadUserInfo();
        tracker = storage.loadTrackers();
    }
    if (user)
        userInfo_ = *user;
    if (tracker && trackerManager_)
        trackerManager_->setTracker(*tracker);
}

MVMusicLoginManager::~MVMusicLoginManager() {
    if (authenticationManager_)
        authenticationManager_->setDelegate(nullptr);
    writeQueuedProfile();
}

void MVMusicLoginManager::writeQueuedProfile() {
    std::shared_ptr<ProfileWrite> last;
    {
        std::lock_guard<std::mutex> lock(writes_->pendingMutex);
        // The move leaves last null, so a second call, such as the destructor's after
        // PendingSaves, does nothing unless another write was queued in between.
        last = std::move(writes_->last);
    }
    // Waits for a write under way, then makes the last change unless the
    // worker already has.
    if (last)
        runWrite(last);
}

bool MVMusicLoginManager::login(Site::OAuth oauth, Site::TrackerInfo tracker, Site::UserInfo user) {
    // This check and the next come before any change, so a rejected sign-in leaves an earlier one
    // untouched.
    if (oauth.accessToken.empty() || oauth.refreshToken.empty()) {
        logInfoFormat("[%s] Login: Invalid OAuth tokens", kLoginManagerTag);
        return false;
    }
    if (!tracker.hasMusicFeature()) {
        logInfoFormat("[%s] Login: Invalid tracker (%s)", kLoginManagerTag, describeTrackerInfo(tracker).c_str());
        return false;
    }
    if (!authenticationManager_ || !authenticationManager_->setCredentials(oauth)) {
        logInfoFormat("[%s] Login: Authentication failed", kLoginManagerTag);
        return isLoggedIn();
    }

    {
        std::lock_guard<std::mutex> lock(mutex_);
        // On a first sign-in the flag is still clear during setCredentials, so a change reported
        // from within that call cannot make credentialsChanged sign the user out.
        loggedIn_ = true;
    }
    if (trackerManager_)
        trackerManager_->setTracker(tracker);
    // Only the name and the id are kept and stored.
    const Site::UserInfo profile(user.name, user.userId);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        userInfo_ = profile;
    }
    queueWrite(profile);
    logInfoFormat("[%s] Login: Logged in (%s)", kLoginManagerTag, describeTrackerInfo(tracker).c_str());
    listeners_.notify([this](MVMusicLoginManagerListener* listener) { listener->loggedIn(this); });
    return true;
}

void MVMusicLoginManager::logout(bool reset) {
    {
        // Deciding and clearing in one step: of two resetting sign-outs (the
        // UI's and a failed refresh's) only one goes ahead.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!loggedIn_)
            return;
        // Without reset the flag stays set, so a later logout still gets past the check above.
        if (reset)
            loggedIn_ = false;
    }
    logInfoFormat("[%s] Login: Logged out (reset=%s)", kLoginManagerTag, reset ? "YES" : "NO");
    if (reset) {
        // The flag is already clear, so the credentials change this causes
        // signs nobody out again.
        if (authenticationManager_)
            authenticationManager_->clearCredentials();
        if (trackerManager_)
            trackerManager_->clearTracker();
        // Takes a higher number than a save still waiting from login: if the save has 1, the
        // delete gets 2, and runWrite drops the save because latest is 2.
        queueWrite(std::nullopt);
    }
    listeners_.notify([this](MVMusicLoginManagerListener* listener) { listener->loggedOut(this); });
}

bool MVMusicLoginManager::isLoggedIn() {
    std::lock_guard<std::mutex> lock(mutex_);
    return loggedIn_;
}

Site::UserInfo MVMusicLoginManager::userInfo() {
    std::lock_guard<std::mutex> lock(mutex_);
    return userInfo_;
}

std::shared_ptr<Music::Tracker> MVMusicLoginManager::currentTracker() {
    return trackerManager_ ? trackerManager_->currentTracker() : nullptr;
}

std::string MVMusicLoginManager::ipAddressKey() {
    return "ipAddress";
}

void MVMusicLoginManager::addListener(MVMusicLoginManagerListener* listener) {
    listeners_.add(listener);
}

void MVMusicLoginManager::removeListener(MVMusicLoginManagerListener* listener) {
    listeners_.remove(listener);
}

// A set flag implies an authentication manager, since the constructor and login set it only with
// one present; hence the pointer needs no check here.
void MVMusicLoginManager::credentialsChanged() {
    if (isLoggedIn() && !authenticationManager_->isAuthorized())
        logout(true);
}

OperationQueue& MVMusicLoginManager::workerQueue() {
    // Lives until the process ends; its destructor stops and joins the worker.
    static OperationQueue queue;
    return queue;
}

void MVMusicLoginManager::runWrite(const std::shared_ptr<ProfileWrite>& write) {
    ProfileWrites& writes = *write->writes;
    // Kept until the storage is written, so a second caller with the same write waits here and
    // then finds its number in written.
    std::lock_guard<std::mutex> writeLock(writes.writeMutex);
    {
        std::lock_guard<std::mutex> lock(writes.pendingMutex);
        // With 1 and 2 queued, 1 stops at the first test. Then 2 sets written to 2, and whoever
        // brings 2 again, the worker or the destructor, stops at the second.
        if (write->sequence != writes.latest || write->sequence <= writes.written)
            return;
    }
    writes.written = write->sequence;
    Music::SiteDataStorageWriteLock storage(write->storage);
    if (write->user)
        storage.saveUserInfo(*write->user);
    else
        storage.deleteUserInfo();
}

void MVMusicLoginManager::queueWrite(const std::optional<Site::UserInfo>& user) {
    auto write = std::make_shared<ProfileWrite>();
    write->writes = writes_;
    write->storage = siteDataStorage_;
    write->user = user;
    {
        std::lock_guard<std::mutex> lock(writes_->pendingMutex);
        // Numbering and storing share one lock, so last cannot end up holding an older write than
        // latest names.
        write->sequence = ++writes_->latest;
        writes_->last = write;
    }
    // Two threads may add their blocks in the opposite order to their numbers; the check in
    // runWrite still lets the newest win.
    workerQueue().addOperation(BlockOperation::create([write] { runWrite(write); }));
}
