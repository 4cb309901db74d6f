/*
 * Connects the main window to the login manager and the native music screens. Sign-ins go to the
 * login manager, whose notices come back here as a listener and are posted on to the window as
 * messages. The music flow is created when a signed-in user opens the music entry, and it reports
 * its end to this object as its delegate. A finished flow is parked in a list and released by a
 * later message, so it is not destroyed inside its own call.
 */
#include "app/MainWindowMusicHookup.h"

#include "music/context/MVMusicContext.h"
#include "music/context/MVPlaylistsSyncManager.h"
#include "site/TrackerInfo.h"
#include "settings/Settings.h"
#include "site/UserInfo.h"
#include "toolkit/LogRoute.h"
#include "toolkit/TextConversion.h"
#include "uikit/UIStrings.h"

#include <algorithm>

namespace {

constexpr unsigned MainMenuStringId = 177;
const char* const OnlineLoginFormValue = "UseOnlineLoginFormForMusic";

// These commands are blocked while the music screens are shown and allowed again by
// closeMusicFlow.
const InPageCommand ClosingCommands[] = {InPageCommand::Close, InPageCommand::CloseAndGoTo};

}  // namespace

MainWindowMusicHookup::MainWindowMusicHookup(MainWindowMusicHost& window, MVMusicContext& context,
                                             MVMusicFlowController::MainScreenFactory makeMainScreen)
    : window_(window),
      context_(context),
      loginManager_(context.loginManager()),
      screens_(context),
      makeMainScreen_(std::move(makeMainScreen)),
      messageWindow_(&windowObject_, [this](unsigned code, uintptr_t wParam, intptr_t) { onMessage(code, wParam); }) {
    windowObject_.setObjectName("MainWindowMusicHookup");
    loginManager_->addListener(this);
}

// The listener goes first, so that nothing the login manager reports from here on reaches an
// object being destroyed. closeMusicFlow then moves a running flow into the finished list, which
// is emptied here because the posted release message may not arrive any more.
MainWindowMusicHookup::~MainWindowMusicHookup() {
    loginManager_->removeListener(this);
    closeMusicFlow();
    // A finished flow tells its delegate once more as it goes: while this
    // object is still whole.
    finished_.clear();
}

bool MainWindowMusicHookup::isSignedIn() const {
    return loginManager_->isLoggedIn();
}

std::string MainWindowMusicHookup::userId() const {
    return loginManager_->userInfo().userId;
}

bool MainWindowMusicHookup::isSyncing() const {
    // The local shared pointer keeps the manager alive during the call; having no manager counts
    // as not syncing.
    const std::shared_ptr<MVPlaylistsSyncManager> syncManager = context_.syncManager();
    return syncManager && syncManager->isSyncing();
}

void MainWindowMusicHookup::logout(bool reset) {
    loginManager_->logout(reset);
}

// The two fetches return their results directly, so the caller waits for both. A failed tracker
// fetch or a missing music device ends the sign-in without a message.
void MainWindowMusicHookup::signIn(const Site::OAuth& tokens) {
    const Site::Result<std::vector<Site::TrackerInfo>> trackers = context_.fetchTrackers(tokens);
    if (trackers.error || !trackers.value)
        return;
    const auto tracker = std::find_if(trackers.value->begin(), trackers.value->end(),
                                      [](const Site::TrackerInfo& record) { return record.hasMusicFeature(); });
    if (tracker == trackers.value->end())
        return;
    const Site::Result<Site::UserInfo> profile = context_.fetchUserInfo(tokens);
    // A failed profile fetch does not stop the sign-in; it goes on with a default user record.
    const Site::UserInfo user = !profile.error && profile.value ? *profile.value : Site::UserInfo();
    loginManager_->login(tokens, *tracker, user);
}

void MainWindowMusicHookup::login(const std::string& userName, const std::string& password) {
    context_.login(userName, password,
                   [this, userName](const std::optional<Site::OAuth>& tokens,
                                    const std::optional<Site::TrackerInfo>& tracker) {
                       loginFinished(userName, tokens, tracker);
                   });
}

void MainWindowMusicHookup::loginFinished(const std::string& userName, const std::optional<Site::OAuth>& tokens,
                                          const std::optional<Site::TrackerInfo>& tracker) {
    // Three outcomes are told apart: tokens with a tracker sign in, tokens alone mean an account
    // without a suitable device, and no tokens are logged as wrong credentials. The last two lead
    // back to the login page.
    if (tokens && tracker) {
        loginManager_->login(*tokens, *tracker, Site::UserInfo(userName, std::string()));
        // The screens open when the login manager took the sign-in, the page
        // for a missing music device when it did not.
        window_.openMusicScreensLater();
        return;
    }
    if (tokens)
        logWarningFormat("[MVMusicLoginManager]: Account %s has not paired tracker", userName.c_str());
    else
        logWarningFormat("[MVMusicLoginManager]: Wrong credentials for account %s", userName.c_str());
    showLoginPageAgain();
}

void MainWindowMusicHookup::showLoginPageAgain() {
    window_.showWindowWithMainMenu();
    showMusicLoginPage();
}

void MainWindowMusicHookup::showMusicLoginPage() {
    if (isSignedIn()) {
        // A flow that is already running is kept, so asking for the music entry twice does not
        // start a second one.
        if (!musicFlowController_) {
            musicFlowController_ =
                MVMusicFlowController::create(&screens_, window_.musicScreensParent(), makeMainScreen_);
            musicFlowController_->start(this);
        }
        for (InPageCommand command : ClosingCommands)
            window_.setCommandBlocked(command, true);
        return;
    }
    // The value starts at 1, which selects the online page; a setting with another value, such as
    // 0, selects the local page.
    uint32_t onlineForm = 1;
    Settings::instance().readRegistryDWORD(OnlineLoginFormValue, onlineForm);
    if (onlineForm == 1)
        window_.navigateWhenReady(MovaroWinToolkit::Utf8ToUtf16(MVMusicLoginManager::ipAddressKey()));
    else
        window_.showLocalLoginPage(MVMusicLoginManager::ipAddressKey());
}

void MainWindowMusicHookup::closeMusicFlow() {
    // Moving the pointer out before finish empties the member, so the delegate call fails the
    // comparison in flowControllerDidFinish and does not start a second close.
    if (std::shared_ptr<MVMusicFlowController> controller = std::move(musicFlowController_)) {
        musicFlowController_.reset();
        // The flow's delegate call that this causes finds a flow that is no
        // longer the current one. The flow may be inside its own handler
        // now: it goes once that has returned.
        controller->finish(MVMusicFlowResultBack);
        finished_.push_back(std::move(controller));
        messageWindow_.postMessage(ReleaseFinishedMessage, 0, 0);
    }
    // Runs even when there was no flow, so the commands are allowed after each call.
    for (InPageCommand command : ClosingCommands)
        window_.setCommandBlocked(command, false);
}

void MainWindowMusicHookup::relayoutPage() {
    if (musicFlowController_)
        musicFlowController_->relayoutPage();
}

void MainWindowMusicHookup::flowControllerDidFinish(MVMusicFlowController* controller, int result) {
    // Accepts the current flow alone; a late report from a parked flow is ignored and cannot close
    // its successor.
    if (!controller || controller != musicFlowController_.get())
        return;
    // Comes before the result is handled, because showLoginPageAgain may open the music entry
    // again, and that would keep a flow still stored in the member. The finished controller stays
    // alive in the list meanwhile.
    closeMusicFlow();
    if (result == MVMusicFlowResultLoggedOut) {
        showLoginPageAgain();
    } else if (window_.isMusicLoginPending()) {
        window_.showMainMenu();
    } else {
        window_.requestMainMenu();
    }
}

std::string MainWindowMusicHookup::backButtonTitle() {
    return UIStrings::load(MainMenuStringId);
}

// Posting instead of calling the window lets the login manager finish its notification first. The
// first parameter carries the state: 1 for signed in, 0 for signed out.
void MainWindowMusicHookup::loggedIn(MVMusicLoginManager*) {
    messageWindow_.postMessage(MusicStatusMessage, 1, 0);
}

void MainWindowMusicHookup::loggedOut(MVMusicLoginManager*) {
    messageWindow_.postMessage(MusicStatusMessage, 0, 0);
}

// The swap empties the list before the flows are destroyed with the temporary vector, so a
// delegate call made during their destruction does not meet a list being cleared. When several
// flows were parked, the first message releases them together and the later ones find the list
// empty.
void MainWindowMusicHookup::onMessage(unsigned code, uintptr_t wParam) {
    if (code == MusicStatusMessage)
        window_.notifyMusicStatusChanged(wParam != 0);
    else if (code == ReleaseFinishedMessage)
        std::vector<std::shared_ptr<MVMusicFlowController>>().swap(finished_);
}
