// Another computer of the same user, sharing the watch, in a program of its
// own: its machine identifier and settings are those of its MOVARO_ROOT
// (the test writes the identifier there first). It composes the music
// context as the program does (selection store, loader, sync service),
// signs in at its first run with the token pair the web API honours (the
// stand-in honours one pair at a time: a sign-in of its own would end the
// test's), reads the music folder and the watch as the music window does
// when it opens, clicks the row of one M3U playlist of the folder, and syncs
// until the run ends.
//
//   MOVARO_ROOT=<folder> music_other_computer tick|untick <M3U file>
//       <web API host> <CA file> <watch address> <access token> <refresh token>
//
// tick clicks the row while it shows the playlist not on the watch, untick
// while it shows it synced. Prints "outcome: <the run's result name>" and
// exits 0, or prints what it waited for in vain and exits 1; 2 for wrong
// arguments.
#include "tests/music/context/MusicWindowSteps.h"
#include "tests/music/context/SyncManagerRecorder.h"

#include "music/context/MVMusicLoginManager.h"
#include "music/context/MVPlaylistItem.h"
#include "music/context/MVPlaylistSyncStatus.h"
#include "music/context/MVPlaylistsSyncManager.h"
#include "music/device/BackgroundThreads.h"
#include "settings/MVMusicSettings.h"
#include "settings/Settings.h"
#include "site/WebApiSettings.h"
#include "tests/support/TestSupport.h"
#include "toolkit/MVBlockAction.h"
#include "toolkit/MVMusicUtils.h"

#include <openssl/crypto.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

// A sync under the sanitizer on a loaded machine.
constexpr std::chrono::minutes kSyncTime{2};

struct Arguments {
    bool tick = false;
    std::string playlistFile;
    std::string webApiHost;
    std::string caFile;
    std::string watchAddress;
    Site::OAuth pair;
};

std::optional<Arguments> parse(int argc, char** argv) {
    if (argc != 8)
        return std::nullopt;
    const std::string command = argv[1];
    if (command != "tick" && command != "untick")
        return std::nullopt;
    return Arguments{command == "tick", argv[2], argv[3], argv[4], argv[5], Site::OAuth(argv[6], argv[7])};
}

// What this computer's user set up once: the web API, the watch at its
// address, and the music folder of the playlist as the only one read.
void configure(const Arguments& arguments) {
    Settings::instance().writeRegistryString(Site::WebApiSettings::HostValue, arguments.webApiHost);
    Settings::instance().writeRegistryString("CACertificatesFile", arguments.caFile);
    MVMusicSettings& settings = MVMusicSettings::instance();
    settings.setManualDeviceAddress(arguments.watchAddress);
    settings.setManualDeviceKey("");
    settings.useTls = true;
    settings.setMusicFolders({std::filesystem::path(arguments.playlistFile).parent_path().string()});
    settings.writeDword(MVMusicSettings::SearchITunesValue, 0);
}

// The user Ann with the pair and the first music watch of the account.
bool signIn(MVMusicContext& context, const Site::OAuth& pair) {
    const auto login = context.loginManager();
    if (login->isLoggedIn())
        return true;
    const Site::Result<std::vector<Site::TrackerInfo>> trackers = context.fetchTrackers(pair);
    if (!trackers.value)
        return false;
    for (const Site::TrackerInfo& tracker : *trackers.value) {
        if (tracker.hasMusicFeature())
            return login->login(pair, tracker, Site::UserInfo("Ann", "ABC12"));
    }
    return false;
}

// Clicks the playlist's row once a view shows it with the status.
bool click(MVAllPlaylistsLoader& loader, const std::string& identity, int status) {
    std::shared_ptr<MVPlaylistItem> item;
    const bool shown = testsupport::waitFor([&] {
        const auto view = contexttest::loadView(loader);
        item = view ? view->itemForIdentity(identity) : nullptr;
        return item && item->syncStatus() == status;
    }, kSyncTime);
    const auto action = shown ? std::dynamic_pointer_cast<MVBlockAction>(item->toggleAction(status)) : nullptr;
    if (!action)
        return false;
    action->perform(nullptr);
    return true;
}

// The run's result name, once the run the view asks for has ended.
std::optional<std::string> syncToTheEnd(MVMusicContext& context, MVAllPlaylistsLoader& loader,
                                        const contexttest::SyncManagerRecorder& recorder) {
    const auto view = contexttest::loadView(loader);
    if (!view)
        return std::nullopt;
    const size_t before = recorder.finishes();
    contexttest::handOver(context, *view);
    if (!recorder.waitForFinish(before + 1, kSyncTime))
        return std::nullopt;
    return MVPlaylistsSyncManager::resultName(context.syncManager()->lastResult());
}

// Signs in, opens the window, clicks and syncs; what the run came to, or
// what was waited for in vain.
std::string clickAndSync(MVMusicContext& context, const Arguments& arguments) {
    if (!signIn(context, arguments.pair))
        return "no sign-in";
    if (!contexttest::openWindow(context, kSyncTime))
        return "no reading of the watch";
    const std::shared_ptr<MVAllPlaylistsLoader> loader = MVAllPlaylistsLoader::create(&context);
    contexttest::SyncManagerRecorder recorder;
    context.syncManager()->addListener(&recorder);
    std::string outcome;
    const std::string identity = MVMusicUtils::machineId() + "::" + arguments.playlistFile;
    if (!click(*loader, identity,
               arguments.tick ? MVPlaylistSyncStatusNotOnWatch : MVPlaylistSyncStatusSynced)) {
        outcome = "no row to click";
    } else if (const std::optional<std::string> result = syncToTheEnd(context, *loader, recorder)) {
        outcome = "outcome: " + *result;
    } else {
        outcome = "no end of the run";
    }
    context.syncManager()->removeListener(&recorder);
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Arguments> arguments = parse(argc, argv);
    if (!arguments)
        return 2;
    // OpenSSL without its clean-up at the exit: the workers of the context's
    // queues end in the static destruction, after that clean-up, and their
    // per-thread random state would be left to the leak check.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    configure(*arguments);
    MVMusicContext::Dependencies dependencies = MVMusicContext::Dependencies::standard();
    dependencies.trackerResolver = nullptr;
    auto context = std::make_unique<MVMusicContext>(0, dependencies);
    const std::string outcome = clickAndSync(*context, *arguments);
    // As the program ends: the context goes, and the threads it left end
    // before the process does, the watch's record last.
    const std::weak_ptr<Music::TrackerManager> trackers = context->trackerManager();
    context.reset();
    const bool ended = Music::BackgroundThreads::instance().waitUntilIdle(kSyncTime) &&
                       testsupport::waitFor([&] { return trackers.expired(); }, kSyncTime);
    std::printf("%s\n", ended ? outcome.c_str() : "threads left running");
    // Before a sanitizer's report at the exit, which ends the process at once.
    std::fflush(stdout);
    return ended && outcome.rfind("outcome: ", 0) == 0 ? 0 : 1;
}
