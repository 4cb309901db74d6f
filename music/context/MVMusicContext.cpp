#include "music/context/MVMusicContext.h"

#include "music/context/MVMusicErrorsController.h"
#include "music/context/MVMusicSignIn.h"
#include "music/sync/TrackerManager.h"
#include "music/library/MVArtworksProvider.h"
#include "music/library/MVLocalPlaylistsManager.h"
#include "settings/MVMusicSettings.h"
#include "site/API.h"
#include "site/MVAuthenticationManager.h"
#include "site/MVSiteDataStorage.h"
#include "site/MVSiteRequestHandler.h"
#include "toolkit/MVScopedRecursiveLock.h"
#include "toolkit/SteadyClock.h"

#include <utility>

MVMusicContext::Dependencies MVMusicContext::Dependencies::standard() {
    Dependencies dependencies;
    dependencies.requestHandler = std::make_shared<MVSiteRequestHandler>();
    dependencies.authenticationManager = MVAuthenticationManager::create();
    dependencies.siteDataStorage = MVSiteDataStorage::create();
    dependencies.clock = MV::SteadyClock::instance();
    return dependencies;
}

MVMusicContext::MVMusicContext(int environment) : MVMusicContext(environment, Dependencies::standard()) {}

MVMusicContext::MVMusicContext(int environment, Dependencies dependencies)
    : environment_(environment),
      clock_(dependencies.clock ? dependencies.clock : MV::SteadyClock::instance()),
      requestHandler_(std::move(dependencies.requestHandler)),
      authenticationManager_(std::move(dependencies.authenticationManager)),
      siteDataStorage_(std::move(dependencies.siteDataStorage)) {
    api_ = Site::API::create(environment_, requestHandler_, authenticationManager_);
    trackerManager_ = Music::TrackerManager::create(api_, siteDataStorage_);
    signIn_ = std::make_unique<MVMusicSignIn>(environment_, requestHandler_);

    loginManager_ = std::make_shared<MVMusicLoginManager>(authenticationManager_, trackerManager_, siteDataStorage_);
    loginManager_->addListener(this);

    localPlaylistsManager_ = std::make_shared<MVLocalPlaylistsManager>(&MVMusicSettings::instance(), clock_);
    services_.push_back(localPlaylistsManager_);

    errorsController_ = std::make_shared<MVMusicErrorsController>();
    artworksProvider_ = std::make_shared<MVArtworksProvider>(localPlaylistsManager_.get());

    if (loginManager_->isLoggedIn())
        updateServices();
}

MVMusicContext::~MVMusicContext() {
    loginManager_->removeListener(this);

    artworksProvider_.reset();
    localPlaylistsManager_.reset();

    trackerManager_.reset();
    siteDataStorage_.reset();
    api_.reset();
    signIn_.reset();
    authenticationManager_.reset();
    requestHandler_.reset();
    services_.clear();
    errorsController_.reset();
    loginManager_.reset();
}

void MVMusicContext::login(const std::string& userName, const std::string& password,
                           const LoginCompletion& completion) {
    std::optional<Site::OAuth> oauth = signIn_->requestTokens(userName, password);
    std::optional<Site::TrackerInfo> tracker;
    if (oauth)
        tracker = signIn_->firstMusicTracker(*oauth);
    if (completion)
        completion(oauth, tracker);
}

Site::Result<std::vector<Site::TrackerInfo>> MVMusicContext::fetchTrackers(const Site::OAuth& oauth) {
    return signIn_->fetchTrackers(oauth);
}

Site::Result<Site::UserInfo> MVMusicContext::fetchUserInfo(const Site::OAuth& oauth) {
    return signIn_->fetchUserInfo(oauth);
}

void MVMusicContext::loggedIn(MVMusicLoginManager* manager) {
    if (manager != loginManager_.get())
        return;
    MVScopedRecursiveLock lock(stateMutex_);
    updateServices();
}

void MVMusicContext::loggedOut(MVMusicLoginManager* manager) {
    if (manager != loginManager_.get())
        return;
    MVScopedRecursiveLock lock(stateMutex_);
    updateServices();
}

void MVMusicContext::updateServices() {
    MVScopedRecursiveLock lock(stateMutex_);
    const bool loggedIn = loginManager_->isLoggedIn();
    for (const std::shared_ptr<MVMusicService>& service : services_) {
        if (service->started == loggedIn)
            continue;
        service->started = loggedIn;
        if (loggedIn)
            service->start();
        else
            service->stop();
    }
}
