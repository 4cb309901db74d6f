// The music feature's sign-in parts as the program composes them, in a
// program of their own that ends the way the program does when its display
// goes away: an exit() caught by platform::UnplannedExit, whose last work
// writes the saves still queued, and no destructor run.
//
//   MOVARO_ROOT=<folder> music_abrupt_end login <access token> <refresh token>
//       signs in with the pair, a music watch and the user "Ann", and ends
//       at once.
//   MOVARO_ROOT=<folder> music_abrupt_end refresh
//       asks for the profile with the saved pair; once the web API's refusal
//       of the access token has been answered with a refresh, ends at once,
//       in the middle of the request.
//   MOVARO_ROOT=<folder> music_abrupt_end report
//       prints what a start finds: "signed in", the pair, the user's name and
//       the watch's wireId, one a line, then "profile: <name>" or
//       "profile: error <code>" for a profile request with that pair.
//
// The web API's host and CA come from the folder's settings.
#include "music/context/MVMusicLoginManager.h"
#include "music/sync/tracker/TrackerManager.h"
#include "platform/UnplannedExit.h"
#include "settings/UserStore.h"
#include "site/API.h"
#include "site/MVAuthenticationManager.h"
#include "site/MVAuthenticationManagerDelegate.h"
#include "site/MVSiteDataStorage.h"
#include "site/MVSiteRequestHandler.h"
#include "toolkit/PendingSaves.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// A change of the credentials ends the program where it happens.
class ExitOnChange : public MVAuthenticationManagerDelegate {
public:
    void credentialsChanged() override { std::exit(1); }
};

Site::TrackerInfo musicWatch() {
    Site::TrackerInfo record;
    record.data.version = "W1";
    record.data.deviceId = "1001";
    record.data.wireId = "0A1B2C3D";
    record.data.ipAddress = "10.0.0.5";
    record.data.features = {"MUSIC"};
    return record;
}

}  // namespace

// Read by ThreadSanitizer alone: this program ends as the program does, in
// the middle of a request whose thread nobody joins any more.
extern "C" const char* __tsan_default_options() {
    return "report_thread_leaks=0";
}

int main(int argc, char** argv) {
    const std::string step = argc > 1 ? argv[1] : "";
    // The program's bound is not under test here: a loaded machine gets time.
    platform::UnplannedExit unplanned(
        [](platform::UnplannedExit::Statics) {
            return platform::UnplannedExit::Ending{1, [] { PendingSaves::writeAll(); }};
        },
        std::chrono::seconds(30));

    std::shared_ptr<MVAuthenticationManager> authentication = MVAuthenticationManager::create();
    std::shared_ptr<MVSiteDataStorage> storage = MVSiteDataStorage::create();
    std::shared_ptr<Site::API> api =
        Site::API::create(0, std::make_shared<MVSiteRequestHandler>(), authentication);
    std::shared_ptr<Music::TrackerManager> trackers = Music::TrackerManager::create(api, storage, nullptr);
    auto login = std::make_shared<MVMusicLoginManager>(authentication, trackers, storage);

    if (step == "login" && argc == 4) {
        login->login(Site::OAuth(argv[2], argv[3]), musicWatch(), Site::UserInfo("Ann", "ABC12"));
        std::exit(1);
    }
    if (step == "refresh") {
        ExitOnChange exitOnChange;
        authentication->setDelegate(&exitOnChange);
        api->getProfile(nullptr);
        return 3;
    }
    if (step == "report") {
        std::printf("%s\n", login->isLoggedIn() ? "signed in" : "signed out");
        const std::string saved = UserStore::getProtectedValue(MVAuthenticationManager::CredentialsKey);
        Site::OAuth pair;
        pair.fromJson(saved);
        std::printf("%s %s\n", pair.accessToken.c_str(), pair.refreshToken.c_str());
        std::printf("%s\n", login->userInfo().name.c_str());
        std::shared_ptr<Music::Tracker> tracker = login->currentTracker();
        std::printf("%s\n", tracker ? tracker->trackerInfo().data.wireId.c_str() : "no watch");
        const Site::Result<Site::UserInfo> profile = api->getProfile(nullptr);
        if (profile.value)
            std::printf("profile: %s\n", profile.value->name.c_str());
        else
            std::printf("profile: error %d\n", profile.error.value_or(-1));
        return 0;
    }
    return 2;
}
