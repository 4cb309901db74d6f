/*
 * Shows the music context to the screens: requests go down to the context and its managers, and
 * connection and login news comes up to the screens' listeners. The device and login managers are
 * fetched once and held, so that the destructor leaves the same objects the constructor joined.
 * Each kind of listener has a set of its own, so a screen can follow one without the other. The
 * context is held by reference and must outlive this object.
 */
#include "music/ui/adapters/MVMusicContextScreens.h"

#include "music/context/MVMusicContext.h"
#include "music/sync/tracker/Tracker.h"
#include "music/ui/adapters/MVMusicContextAutoConnection.h"
#include "servicelink/Analytics.h"
#include "settings/MVMusicSettings.h"

MVMusicContextScreens::MVMusicContextScreens(MVMusicContext& context)
    : context_(context), deviceManager_(context.deviceManager()), loginManager_(context.loginManager()) {
    deviceManager_->addListener(this);
    loginManager_->addListener(this);
}

MVMusicContextScreens::~MVMusicContextScreens() {
    // Both managers must forget this object while its listener sets still exist, as they may live
    // on through other shared pointers.
    loginManager_->removeListener(this);
    deviceManager_->removeListener(this);
}

int MVMusicContextScreens::connectionState() {
    return deviceManager_->connectionState();
}

void MVMusicContextScreens::addConnectionListener(ConnectionListener* listener) {
    connectionListeners_.add(listener);
}

void MVMusicContextScreens::removeConnectionListener(ConnectionListener* listener) {
    connectionListeners_.remove(listener);
}

void MVMusicContextScreens::addLoginListener(LoginListener* listener) {
    loginListeners_.add(listener);
}

void MVMusicContextScreens::removeLoginListener(LoginListener* listener) {
    loginListeners_.remove(listener);
}

std::string MVMusicContextScreens::userId() {
    return loginManager_->userInfo().userId;
}

std::string MVMusicContextScreens::userName() {
    return loginManager_->userInfo().name;
}

std::optional<MVMusicScreenContext::Tracker> MVMusicContextScreens::currentTracker() {
    const std::shared_ptr<Music::Tracker> tracker = loginManager_->currentTracker();
    if (!tracker)
        return std::nullopt;
    // One copy of the record is taken and both fields are read from it, so the version and the
    // address belong together even if the tracker's record changes meanwhile.
    const Site::TrackerInfo record = tracker->trackerInfo();
    // Inside this class Tracker means the screens' small struct, not the Music::Tracker read
    // above.
    return Tracker{record.data.version, record.data.ipAddress};
}

void MVMusicContextScreens::logout(bool reset) {
    loginManager_->logout(reset);
}

bool MVMusicContextScreens::updateDevice() {
    return context_.updateDevice();
}

std::shared_ptr<MVMusicScreenContext::AutoConnection> MVMusicContextScreens::createAutoConnection(
    int retryIntervalMs) {
    // Each call makes a new object that belongs to the caller; releasing the last reference to it
    // stops the connection through its destructor.
    return std::make_shared<MVMusicContextAutoConnection>(context_, retryIntervalMs);
}

MVMusicSettings& MVMusicContextScreens::musicSettings() {
    return MVMusicSettings::instance();
}

MVLocalPlaylistsManager& MVMusicContextScreens::localPlaylistsManager() {
    // The caller gets a plain reference and no share in the manager, so it must not keep it longer
    // than the context keeps the manager. The same holds for clock().
    return *context_.localPlaylistsManager();
}

const MV::Clock& MVMusicContextScreens::clock() {
    return *context_.clock();
}

void MVMusicContextScreens::trackEvent(const std::string& element, const std::string& action,
                                       const std::string& view) {
    // The user id is read for each event, so an event after a change of user carries the new id.
    Analytics::instance().trackEvent(element, action, view, Analytics::Properties(), userId());
}

void MVMusicContextScreens::connectionStatusChanged(MVMusicDeviceManager* manager, MVMusicDeviceConnectionState oldState,
                                                    MVMusicDeviceError oldError, MVMusicDeviceConnectionState newState,
                                                    MVMusicDeviceError newError) {
    if (manager != deviceManager_.get())
        return;
    // Both the old and the new pair are handed on, so a listener can react to the change without
    // remembering the last state. They are captured by reference and are valid only until this
    // method returns.
    connectionListeners_.notify([&](ConnectionListener* listener) {
        listener->connectionStatusChanged(oldState, oldError, newState, newError);
    });
}

void MVMusicContextScreens::loggedOut(MVMusicLoginManager* manager) {
    if (manager != loginManager_.get())
        return;
    loginListeners_.notify([](LoginListener* listener) { listener->loggedOut(); });
}
