/*
 * Runs the waiting screen: it starts an automatic connection, listens for connection changes and
 * offers troubleshooting pages once a timer has fired. Connection changes may arrive on any thread
 * and are posted to window_, whose handler restarts the automatic connection on the UI thread. The
 * troubleshooting pages are built with the screen and lent to a pager, which asks for them by name
 * through the delegate methods. All geometry goes through layout(), which runs again whenever the
 * size or the status text changes. stopMonitoring() ends the timer, the listening and the
 * connection, and a null context_ afterwards marks the screen as stopped.
 */
#include "music/ui/onboarding/MVMusicInitialConnectionViewController.h"

#include "music/context/texts/MVMusicStrings.h"
#include "music/context/texts/MVUIColors.h"
#include "music/ui/kit/MVTextFlags.h"
#include "music/ui/kit/MVViewUtils.h"
#include "music/ui/onboarding/MVMusicInitialConnectionLayout.h"
#include "music/ui/settings/MVMusicPopoverSettings.h"
#include "music/ui/settings/MVMusicSettingsController.h"
#include "music/ui/troubleshooting/MVMusicTroubleshootingFirstScreenViewController.h"
#include "music/ui/troubleshooting/MVMusicTroubleshootingFourthScreenViewController.h"
#include "music/ui/troubleshooting/MVMusicTroubleshootingSecondScreenViewController.h"
#include "music/ui/troubleshooting/MVMusicTroubleshootingThirdScreenViewController.h"
#include "platform/ui/ScreenMetrics.h"
#include "servicelink/Analytics.h"
#include "settings/RegionalSettings.h"
#include "uikit/DialogUnits.h"
#include "uikit/MVFontHelper.h"

#include <boost/algorithm/string/predicate.hpp>

namespace {
constexpr unsigned StillTryingString = 182;
// The order matches troubleshootingScreens_: the same index must name the same page, since both
// lookups pair the two arrays by position.
const char* const PageNames[] = {"firstScreen", "secondScreen", "thirdScreen", "fourthScreen"};
constexpr uint32_t OneLine = MVTextFlags::StaticCenterImage | MVTextFlags::StaticNoPrefix;
constexpr uint32_t Centred = MVTextFlags::StaticCenter | MVTextFlags::StaticNoPrefix;
}  // namespace

// The context must not be null, as the spinner's clock is taken from it in the initializer list.
// window_ is the last member declared and therefore the first destroyed, so its callbacks end
// before the widgets and pages they use are gone.
MVMusicInitialConnectionViewController::MVMusicInitialConnectionViewController(MVMusicScreenContext* context,
                                                                               uint16_t uiLanguage, QWidget* parent)
    : MVViewControllerWithNavigation(parent),
      context_(context),
      uiLanguage_(uiLanguage ? uiLanguage : RegionalSettings::threadUILanguage()),
      gradient_(MVUIColors::argbFromHex("#033346"), MVUIColors::argbFromHex("#011822"), MVGradientView::TopToBottom,
                this),
      backButton_("Menu", this),
      statusLabel_(this, OneLine),
      spinner_(context->clock(), this),
      settingsButton_(this),
      troubleButton_(this),
      picture_(this),
      gettingStarted_(this, MVTextFlags::StaticNoPrefix),
      initiateTransfer_(this, MVTextFlags::StaticNoPrefix),
      instructions_(this, MVTextFlags::StaticNoPrefix),
      noMusic_(this, Centred),
      useApp_(this, Centred),
      transferMusic_(this, Centred),
      window_(this, [this](unsigned code, uintptr_t wParam, intptr_t) { onMessage(code, wParam); },
              [this](uintptr_t timerId) {
                  // A stopped timer is stored as 0, so the second test keeps an id of 0 from
                  // counting as a match.
                  if (timerId == troubleTimer_ && troubleTimer_ != 0)
                      onTroubleTimer();
              }) {
    showPopover = [](MVMusicPopoverSettings& menu, QWidget* owner, const QPoint& point) {
        return menu.show(owner, point);
    };
    runModal = [](QDialog& dialog) { return dialog.exec(); };
    resize(DialogUnits(font()).size(435, 276));
    const uint32_t background = MVUIColors::colorRefFromHex("#033346");
    const uint32_t white = MVUIColors::colorRefFromHex("#FFFFFF");
    const uint32_t turquoise = MVUIColors::colorRefFromHex("#00B0B9");
    setBackgroundColor(background);
    const double s = platform::ui::getScreenScale();
    MVFontHelper& fonts = MVFontHelper::instance();
    // Two labels share this size, and it must be known before the table below is built.
    const int large = MVMusicInitialConnectionLayout::largeFontSize(uiLanguage_);

    spinner_.loadAnimation("Spinner_Teal.gif");
    settingsButton_.loadImages("SettingsButton.png", "SettingsButton.png", "SettingsButton.png", "SettingsButton.png");
    troubleButton_.colors.normal = turquoise;
    troubleButton_.colors.checkedOrFocused = turquoise;
    troubleButton_.colors.third = MVUIColors::colorRefFromHex("#121212");
    troubleButton_.colors.pushed = MVUIColors::colorRefFromHex("#121212");
    troubleButton_.setText("HAVING TROUBLE CONNECTING ?");
    troubleButton_.setFont(
        fonts.font(MVFontHelper::Regular, false, MVMusicInitialConnectionLayout::troubleFontSize(uiLanguage_) * s));
    backButton_.setImage("ArrowBack.bmp");
    backButton_.setColors(background, white);
    backButton_.setFont(fonts.font(MVFontHelper::Regular, false, 15 * s));
    struct LabelSetup {
        MVLabelView& label;
        const char* text;
        uint32_t color;
        int style;
        int size;
    };
    // Each row holds a reference to the label itself, so the loop sets up the members directly.
    // Sizes are for 96 DPI and are multiplied by the scale there: 15 becomes 22.5 at a scale of
    // 1.5.
    const LabelSetup labels[] = {
        {statusLabel_, u8"Looking for your watch\u2026", white, MVFontHelper::Regular, 15},
        {gettingStarted_, "Getting Started", white, MVFontHelper::Regular, 28},
        {initiateTransfer_, "Initiate Transfer Mode", white, MVFontHelper::Regular, 20},
        {instructions_,
         "Put your watch in Transfer Mode by tapping \"Transfer Music\" at the bottom of the Personal Music app.", white,
         MVFontHelper::Regular, 16},
        {noMusic_, "No Music Loaded", turquoise, MVFontHelper::Semibold, large},
        {useApp_, "Use the Movaro desktop app to transfer music to your watch.", turquoise, MVFontHelper::Regular, 13},
        {transferMusic_, "Transfer Music", white, MVFontHelper::Semibold, large},
    };
    for (const LabelSetup& setup : labels) {
        setup.label.setText(QString::fromUtf8(setup.text));
        setup.label.textColor = setup.color;
        setup.label.setFont(fonts.font(setup.style, false, setup.size * s));
    }

    spinner_.startAnimating();
    spinner_.show();
    // Stays hidden until onTroubleTimer shows it.
    troubleButton_.hide();
    gradient_.setGeometry(rect());
    gradient_.lower();
    // Any scale above 1 takes the larger picture, 1.25 as well as 2.
    const char* artboard = s > 1.0 ? "Artboard_2x.png" : "Artboard.png";
    picture_.loadImages(artboard, artboard, artboard, artboard);
    picture_.setGeometry(MVMusicInitialConnectionLayout::pictureRect(width(), height()));
    // Siblings created later lie on top, so the picture would cover the controls made before it,
    // such as the settings button, where they overlap. Putting it under the back button, the first
    // control after the gradient, places it below them all.
    picture_.stackUnder(&backButton_);
    gradient_.lower();

    QObject::connect(&backButton_, &QPushButton::clicked, this, [this] { onMenuClicked(); });
    QObject::connect(&settingsButton_, &QAbstractButton::clicked, this, [this] { onSettingsClicked(); });
    QObject::connect(&troubleButton_, &QAbstractButton::clicked, this, [this] { showTroubleshooting(); });

    if (context_) {
        // Listening begins before the connection is started, so a change that the first attempt
        // brings about is not missed.
        context_->addConnectionListener(this);
        listening_ = true;
        autoConnection_ = context_->createAutoConnection(AutoConnectionIntervalMs);
        // The connection may come back null or already running; a running one is left as it is.
        if (autoConnection_ && !autoConnection_->isRunning()) {
            autoConnection_->start();
            autoConnection_->connectNow();
        }
    }
    // The pages get no parent widget here; the array owns them, and the pager is given plain
    // pointers.
    troubleshootingScreens_[0] = std::make_unique<MVMusicTroubleshootingFirstScreenViewController>(context_);
    troubleshootingScreens_[1] = std::make_unique<MVMusicTroubleshootingSecondScreenViewController>(context_);
    troubleshootingScreens_[2] = std::make_unique<MVMusicTroubleshootingThirdScreenViewController>(context_);
    troubleshootingScreens_[3] = std::make_unique<MVMusicTroubleshootingFourthScreenViewController>(context_);
    // The id is stored only if the timer could be set, so troubleTimerRunning() answers false
    // after a failure.
    if (!troubleTimer_ && window_.setTimer(TroubleTimerId, TroubleTimerIntervalMs))
        troubleTimer_ = TroubleTimerId;
    // Qt holds back the resize event of a widget not yet shown, so the first placing has to be
    // asked for here.
    layout();
}

MVMusicInitialConnectionViewController::~MVMusicInitialConnectionViewController() {
    stopMonitoring();
}

// May be called more than once: each step checks its own state, and the destructor calls it again.
// The listener goes before the connection is dropped, so that stopping cannot report back to this
// screen. A change message that is still queued finds autoConnection_ empty and does nothing.
void MVMusicInitialConnectionViewController::stopMonitoring() {
    if (troubleTimer_)
        window_.killTimer(troubleTimer_);
    troubleTimer_ = 0;
    if (context_ && listening_) {
        // Once this returns, the device manager calls this screen no more.
        context_->removeConnectionListener(this);
        listening_ = false;
    }
    if (autoConnection_) {
        autoConnection_->stop();
        autoConnection_.reset();
    }
    context_ = nullptr;
}

MVMusicTroubleshootingScreenViewController* MVMusicInitialConnectionViewController::troubleshootingScreen(
    int index) const {
    // at() throws for an index outside 0 to 3; a negative one becomes a huge unsigned number and
    // throws too. The page stays owned by this screen.
    return troubleshootingScreens_.at(index).get();
}

void MVMusicInitialConnectionViewController::connectionStatusChanged(int, int, int newState, int) {
    // Any thread: the automatic connection belongs to the UI thread.
    window_.postMessage(ConnectionChangedMessage, static_cast<uintptr_t>(newState), 0);
}

void MVMusicInitialConnectionViewController::onMessage(unsigned code, uintptr_t wParam) {
    if (code == ConnectionChangedMessage) {
        // The state was cast to uintptr_t when posted, so the constant gets the same cast here.
        // States other than Disconnected need no action, and a connection that is still running is
        // not started twice.
        if (wParam == static_cast<uintptr_t>(MVMusicScreenContext::Disconnected) && autoConnection_ &&
            !autoConnection_->isRunning()) {
            autoConnection_->start();
            autoConnection_->connectNow();
        }
    } else if (code == ApplicationActivatedMessage && wParam != 0) {
        // The button is drawn afresh once the application is active again.
        troubleButton_.update();
    }
}

// The reverse of pageForName: pages are recognised by address, and an unknown page, a null one or
// another pager gives an empty name.
std::string MVMusicInitialConnectionViewController::pageName(MVPageViewController* pager, QWidget* page) {
    if (!pager || pager != pager_.get())
        return std::string();
    for (size_t i = 0; i < troubleshootingScreens_.size(); ++i) {
        if (page && troubleshootingScreens_[i].get() == page)
            return PageNames[i];
    }
    return std::string();
}

// Letter case does not matter, so "SECONDSCREEN" finds the page at index 1. An unknown name or
// another pager gives null.
QWidget* MVMusicInitialConnectionViewController::pageForName(MVPageViewController* pager, const std::string& name) {
    if (!pager || pager != pager_.get())
        return nullptr;
    for (size_t i = 0; i < troubleshootingScreens_.size(); ++i) {
        if (boost::algorithm::iequals(name, PageNames[i]))
            return troubleshootingScreens_[i].get();
    }
    return nullptr;
}

void MVMusicInitialConnectionViewController::onTroubleTimer() {
    troubleButton_.raise();
    troubleButton_.show();
    // The timer would repeat every thirty seconds; killing it makes this happen once.
    window_.killTimer(troubleTimer_);
    troubleTimer_ = 0;
}

void MVMusicInitialConnectionViewController::trackEvent(const char* element, const char* action, const char* view) {
    // After stopMonitoring() the context is null and events are silently dropped.
    if (context_)
        context_->trackEvent(element, action, view);
}

void MVMusicInitialConnectionViewController::onMenuClicked() {
    // Reported before leaving, so the report does not depend on what going back does to this
    // screen.
    trackEvent("Back Button", Analytics::ActionTapped, Analytics::ViewMediaManagementConnecting);
    navigateBack();
}

void MVMusicInitialConnectionViewController::onSettingsClicked() {
    trackEvent("Settings", Analytics::ActionTapped, Analytics::ViewMediaManagementConnecting);
    // Read once, because the menu waits for the user and stopMonitoring() could clear the member
    // meanwhile. Both choices below then work on the context that the menu was made with.
    MVMusicScreenContext* context = context_;
    // bottomRight() is the last pixel inside, (29, 29) for a button of 30 by 30; adding one gives
    // the outer corner, (30, 30).
    const QPoint corner = settingsButton_.mapToGlobal(settingsButton_.rect().bottomRight() + QPoint(1, 1));
    std::unique_ptr<MVMusicPopoverSettings> menu = MVMusicPopoverSettings::create(context);
    // Any result other than the two handled below, such as a menu closed without a choice, leaves
    // the screen unchanged.
    const int chosen = showPopover(*menu, this, corner);
    if (chosen == MVMusicPopoverSettings::AdvancedSettings) {
        trackEvent("Advanced Settings", Analytics::ActionTapped, Analytics::ViewSettingsMenu);
        if (context) {
            MVMusicSettingsController dialog(context, this);
            runModal(dialog);
        }
    } else if (chosen == MVMusicPopoverSettings::LogOut) {
        trackEvent("Log Out", Analytics::ActionTapped, Analytics::ViewSettingsMenu);
        if (context)
            context->logout(true);
    }
}

void MVMusicInitialConnectionViewController::showTroubleshooting() {
    // The pager is kept once made, so a second call changes nothing.
    if (pager_)
        return;
    std::vector<std::string> names(std::begin(PageNames), std::end(PageNames));
    pager_ = std::make_unique<MVPageViewController>(this, names, this);
    // The delegate methods answer only to the pager stored in pager_, so the first page can be
    // fetched only after the assignment above, not from within the pager's constructor.
    pager_->showCurrentPage();
    pager_->setGeometry(MVMusicInitialConnectionLayout::pagerRect(width(), height()));
    pager_->show();
    // The back and settings buttons, the status line and the spinner are not in this list and stay
    // in use above the pages.
    for (QWidget* control : std::initializer_list<QWidget*>{&troubleButton_, &picture_, &gettingStarted_,
                                                            &initiateTransfer_, &instructions_, &noMusic_, &useApp_,
                                                            &transferMusic_})
        control->hide();
    // The new text has another width, so layout() below has to measure it again; that recentres
    // the status line and moves the spinner along with its left edge.
    statusLabel_.setText(QString::fromStdString(MVMusicStrings::loadString(StillTryingString)));
    MVViewUtils::fitToText(&statusLabel_);
    layout();
    pager_->raise();
}

void MVMusicInitialConnectionViewController::resizeEvent(QResizeEvent* event) {
    MVViewControllerWithNavigation::resizeEvent(event);
    layout();
}

// Measures the texts, has the rectangles computed and applies them. hasPicture keeps its default
// of true, so the labels are placed over the picture's area even if no image was loaded.
void MVMusicInitialConnectionViewController::layout() {
    MVMusicInitialConnectionLayout::Input input;
    input.width = width();
    input.height = height();
    input.scale = platform::ui::getScreenScale();
    input.language = uiLanguage_;
    // Measured with the label's current font and text, so both must be set before this runs.
    input.statusText = QSize(MVViewUtils::textWidth(statusLabel_.font(), statusLabel_.text()),
                             QFontMetrics(statusLabel_.font()).height());
    input.noMusicTextHeight = QFontMetrics(noMusic_.font()).height();
    const MVMusicInitialConnectionLayout placed = MVMusicInitialConnectionLayout::compute(input);
    backButton_.setGeometry(placed.back);
    settingsButton_.setGeometry(placed.settings);
    statusLabel_.setGeometry(placed.status);
    spinner_.setGeometry(placed.spinner);
    gettingStarted_.setGeometry(placed.gettingStarted);
    initiateTransfer_.setGeometry(placed.initiateTransfer);
    instructions_.setGeometry(placed.instructions);
    // The button's width follows from its height and text.
    troubleButton_.setGeometry(placed.trouble);
    // troubleWidth was left at 0, so the first placing gives the button just its position and
    // height. roundedButtonSize() then reads that height: on a screen 600 high it is 46, and text
    // 200 wide makes the button 246 wide.
    QRect trouble = placed.trouble;
    trouble.setWidth(MVViewUtils::roundedButtonSize(&troubleButton_).width());
    troubleButton_.setGeometry(trouble);
    picture_.setGeometry(placed.picture);
    noMusic_.setGeometry(placed.noMusic);
    useApp_.setGeometry(placed.useApp);
    transferMusic_.setGeometry(placed.transferMusic);
    // The ground covers the whole screen at every size.
    gradient_.setGeometry(rect());
    // Before showTroubleshooting() there is no pager to place; afterwards it follows each resize
    // from here.
    if (pager_)
        pager_->setGeometry(MVMusicInitialConnectionLayout::pagerRect(width(), height()));
}
