/*
 * Polls for the iTunes library file without blocking the screen, then starts the local playlist
 * scan and reports the outcome to a delegate once. Searches run on an operation queue and answer
 * by a message to the screen's own window; scan state changes come the same way, so the flags and
 * labels change only in the window's handlers, the buttons' handlers and start() or stop(). A
 * search result is only stored when it arrives: the poll timer's next tick updates the texts and
 * either searches again or starts the scan. pollTimer_, pendingSearch_ and iTunesLibraryFound_
 * together hold the state of that loop.
 */
#include "music/ui/onboarding/MVMusicOnboardingViewController.h"

#include "music/context/texts/MVMusicStrings.h"
#include "music/context/texts/MVUIColors.h"
#include "music/library/MVITunesUtils.h"
#include "music/ui/base/MVMusicScreenContext.h"
#include "music/ui/kit/CGdiPlusBitmapResource.h"
#include "platform/ui/ScreenMetrics.h"
#include "toolkit/BlockOperation.h"
#include "toolkit/OperationQueue.h"
#include "uikit/DialogUnits.h"
#include "uikit/MVFontHelper.h"

#include <QtGui/QPixmap>

namespace {
// Ids for MVMusicStrings::loadString(). updateTexts() shows the welcome with the searching text,
// and the iTunes question with the share-library text after a failed search.
constexpr unsigned WelcomeString = 106;
constexpr unsigned DoYouUseITunesString = 107;
constexpr unsigned SearchingString = 110;
constexpr unsigned ShareLibraryString = 112;
}  // namespace

MVMusicOnboardingViewController::MVMusicOnboardingViewController(MVMusicScreenContext* context,
                                                                 LibraryFinder findLibraryFile, QWidget* parent)
    : MVViewControllerWithNavigation(parent),
      context_(context),
      findLibraryFile_(findLibraryFile ? std::move(findLibraryFile) : LibraryFinder(MVITunesUtils::findLibraryFile)),
      queue_(std::make_unique<OperationQueue>()),
      backButton_("Back", this),
      headerPicture_(this),
      headerText_("Welcome to Music", this),
      bodyText_(this),
      getHelpButton_("Get Help", this),
      skipButton_("Skip", this),
      spinner_(context->clock(), this),
      window_(std::make_shared<platform::ui::MessageWindow>(
          this, [this](unsigned code, uintptr_t wParam, intptr_t lParam) {
              // The number ties the answer to the search now pending. A result from a search that
              // stop() gave up fails this test and goes to onMessage(), which ignores its code.
              if (code == SearchCompletedMessage && wParam == pendingSearchNumber_ && pendingSearch_) {
                  iTunesLibraryFound_ = lParam == 1 ? 1 : 0;
                  pendingSearch_.reset();
                  // The result is acted on one full interval later, in onPollTimer(), so repeated
                  // searches are spaced from the end of one to the start of the next, however long
                  // a search takes.
                  restartPollTimer();
              } else {
                  onMessage(code, wParam);
              }
          },
          [this](uintptr_t timerId) {
              // A tick delivered after the timer was killed finds pollTimer_ at 0 and is dropped.
              if (timerId == pollTimer_ && pollTimer_ != 0)
                  onPollTimer();
          })) {
    queue_->start();
    resize(DialogUnits(font()).size(435, 276));
    const uint32_t background = MVUIColors::colorRefFromHex("#2D2E32");
    setBackgroundColor(background);
    const double s = platform::ui::getScreenScale();
    MVFontHelper& fonts = MVFontHelper::instance();
    const uint32_t white = MVUIColors::colorRefFromHex("#FFFFFF");

    backButton_.setImage("ArrowBack.bmp");
    backButton_.setColors(background, white);
    backButton_.setFont(fonts.font(MVFontHelper::Regular, false, 17 * s));
    CGdiPlusBitmapResource header;
    // If the picture can't be loaded the label stays empty and the rest of the screen works as
    // usual.
    if (header.load("OnboardingHeader.bmp", CGdiPlusBitmapResource::PngType) && header.bitmap())
        headerPicture_.setPixmap(QPixmap::fromImage(*header.bitmap()));
    headerPicture_.setAlignment(Qt::AlignCenter);
    for (QLabel* label : {&headerText_, &bodyText_}) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                 .arg(MVUIColors::fromColorRef(white).name()));
    }
    headerText_.setFont(fonts.font(MVFontHelper::Light, false, 35 * s));
    bodyText_.setFont(fonts.font(MVFontHelper::Light, false, 16 * s));
    getHelpButton_.setColors(MVUIColors::colorRefFromHex("#1C1C1C"), white);
    getHelpButton_.setFont(fonts.font(MVFontHelper::Regular, false, 21 * s));
    getHelpButton_.setEnabled(false);
    getHelpButton_.hide();
    skipButton_.setColors(background, white);
    skipButton_.setFont(fonts.font(MVFontHelper::Regular, false, 17 * s));
    spinner_.loadAnimation("Spinner_White.gif");
    spinner_.startAnimating();
    spinner_.show();

    QObject::connect(&backButton_, &QPushButton::clicked, this, [this] { onBack(); });
    QObject::connect(&skipButton_, &QPushButton::clicked, this, [this] { onSkip(); });
    // Comes last because it uses the queue, the window and the labels set up above. delegate_ is
    // still null here, so finish() can report nothing until setDelegate() is called.
    start();
}

MVMusicOnboardingViewController::~MVMusicOnboardingViewController() {
    // The listener goes first, so that no scan thread calls into the screen while its members are
    // destroyed; the queue is stopped after its operations were cancelled.
    stop();
    queue_->stop();
}

// Resets the result to unknown and begins the loop again. listening_ keeps a second call from
// adding the listener twice, and a search that is still pending is kept, not doubled.
void MVMusicOnboardingViewController::start() {
    iTunesLibraryFound_ = -1;
    startLibrarySearch();
    updateTexts();
    if (context_ && !listening_) {
        context_->localPlaylistsManager().addListener(this);
        listening_ = true;
    }
    restartPollTimer();
}

void MVMusicOnboardingViewController::stop() {
    if (context_ && listening_) {
        // Once this returns, the manager calls this screen no more.
        context_->localPlaylistsManager().removeListener(this);
        listening_ = false;
    }
    if (pollTimer_)
        window_->killTimer(pollTimer_);
    pollTimer_ = 0;
    pendingSearch_.reset();
    // Searches are numbered from 1, so 0 matches none of them. searchCount_ is left alone: were it
    // reset, a late answer from before stop() could carry the number of a search begun after a new
    // start().
    pendingSearchNumber_ = 0;
    queue_->cancelAllOperations();
    iTunesLibraryFound_ = -1;
}

void MVMusicOnboardingViewController::startLibrarySearch() {
    // One search at a time, and none once the file was found. onPollTimer() relies on this when it
    // ticks while a search is still running.
    if (pendingSearch_ || iTunesLibraryFound_ == 1)
        return;
    const uintptr_t number = ++searchCount_;
    // The worker may still run when the screen has gone: it reaches the
    // screen only through its window, which drops a late message.
    std::weak_ptr<platform::ui::MessageWindow> window = window_;
    // The operation gets its own copy of the finder, because the member may be gone by the time
    // the worker calls it.
    LibraryFinder find = findLibraryFile_;
    pendingSearch_ = BlockOperation::create([window, find, number] {
        const bool found = !find().empty();
        if (std::shared_ptr<platform::ui::MessageWindow> target = window.lock())
            target->postMessage(SearchCompletedMessage, number, found ? 1 : 0);
    });
    // Set before the operation is queued, so the number is in place whenever the answer comes.
    pendingSearchNumber_ = number;
    queue_->addOperation(pendingSearch_);
}

void MVMusicOnboardingViewController::restartPollTimer() {
    if (pollTimer_)
        window_->killTimer(pollTimer_);
    // pollTimer_ is 0 whenever no timer runs, also when setTimer() fails; pollTimerRunning() and
    // the tick handler depend on that.
    pollTimer_ = window_->setTimer(PollTimerId, PollTimerIntervalMs) ? PollTimerId : 0;
}

void MVMusicOnboardingViewController::updateTexts() {
    getHelpButton_.setEnabled(false);
    getHelpButton_.hide();
    // Unknown (-1) and found (1) share the welcome and the spinner; only a finished search without
    // a result (0) asks about iTunes. The value stays 0 while the next search runs, so the texts
    // don't flicker between tries.
    if (iTunesLibraryFound_ != 0) {
        spinner_.startAnimating();
        spinner_.show();
        headerText_.setText(QString::fromStdString(MVMusicStrings::loadString(WelcomeString)));
        bodyText_.setText(QString::fromStdString(MVMusicStrings::loadString(SearchingString)));
    } else {
        spinner_.hide();
        headerText_.setText(QString::fromStdString(MVMusicStrings::loadString(DoYouUseITunesString)));
        bodyText_.setText(QString::fromStdString(MVMusicStrings::loadString(ShareLibraryString)));
    }
}

void MVMusicOnboardingViewController::onPollTimer() {
    updateTexts();
    if (pollTimer_)
        window_->killTimer(pollTimer_);
    // The timer is one-shot in effect: each tick ends it, and the answer of the search starts it
    // again.
    pollTimer_ = 0;
    if (iTunesLibraryFound_ != 1) {
        startLibrarySearch();
        return;
    }
    // Set before the scan is asked for, so that a skip from here on reports SkippedAfterScan.
    scanStarted_ = true;
    if (!context_)
        return;
    MVLocalPlaylistsManager& manager = context_->localPlaylistsManager();
    manager.scan();
    // When no scan is running as scan() returns, there may be no state change left to wait for, so
    // the screen finishes here. A state message that still arrives does no harm, since finish()
    // reports once.
    if (!manager.isScanning())
        finish(ScanPassedSearch);
}

void MVMusicOnboardingViewController::scanStateChanged(MVLocalPlaylistsManager* manager,
                                                       MVLocalPlaylistsManager::ScanState,
                                                       MVLocalPlaylistsManager::ScanState to) {
    // Any thread: the screen hears of it on its own.
    if (context_ && manager == &context_->localPlaylistsManager())
        window_->postMessage(ScanStateChangedMessage, static_cast<uintptr_t>(to), 0);
}

// Every scan state other than SearchingPlaylists ends the screen. listening_ is tested because a
// message posted before stop() may still be delivered after it.
void MVMusicOnboardingViewController::onMessage(unsigned code, uintptr_t wParam) {
    if (code == ScanStateChangedMessage && listening_ && wParam != MVLocalPlaylistsManager::SearchingPlaylists)
        finish(ScanPassedSearch);
}

void MVMusicOnboardingViewController::onBack() {
    if (context_)
        context_->localPlaylistsManager().cancel();
    navigateBack();
}

// Unlike onBack(), this leaves a running scan alone and only tells the delegate whether one had
// been started.
void MVMusicOnboardingViewController::onSkip() {
    finish(scanStarted_ ? SkippedAfterScan : SkippedBeforeScan);
}

void MVMusicOnboardingViewController::finish(int result) {
    // Without a delegate finished_ stays false, so a later event can still report once a delegate
    // is set.
    if (finished_ || !delegate_)
        return;
    // Set before the call, so a delegate whose handling leads back here isn't told a second time.
    finished_ = true;
    delegate_->onboardingFinished(this, result);
}

// Places everything by shares of the window's size; only the back button's offset uses the scale
// s. A centred part of share 0.117 in a width of 435 is 50 pixels wide (50.895 truncated) and
// starts at 217 - 25 = 192.
MVMusicOnboardingViewController::Layout MVMusicOnboardingViewController::layout(int width, int height, double s) {
    auto centred = [width](double share) {
        const int w = static_cast<int>(share * width);
        return std::make_pair(width / 2 - w / 2, w);
    };
    auto at = [height](double share) { return static_cast<int>(share * height); };
    Layout result;
    result.back = QRect(static_cast<int>(15 * s), static_cast<int>(6 * s), static_cast<int>(0.12 * width), at(0.08));
    const auto picture = centred(0.117);
    result.headerPicture = QRect(picture.first, at(0.09), picture.second, at(0.175));
    result.headerText = QRect(0, at(0.302), width, at(0.083));
    const auto body = centred(0.689);
    result.bodyText = QRect(body.first, at(0.41), body.second, at(0.2));
    result.getHelp = QRect(body.first, at(0.63), body.second, at(0.175));
    const auto skip = centred(0.115);
    result.skip = QRect(skip.first, at(0.85), skip.second, at(0.05));
    const auto spinner = centred(0.05);
    // Lies inside the help button's band (0.63 to 0.805 of the height), so the two can't be shown
    // together without overlapping; updateTexts() keeps that button hidden.
    result.spinner = QRect(spinner.first, at(0.68), spinner.second, at(0.072));
    return result;
}

void MVMusicOnboardingViewController::resizeEvent(QResizeEvent* event) {
    MVViewControllerWithNavigation::resizeEvent(event);
    const Layout placed = layout(width(), height(), platform::ui::getScreenScale());
    backButton_.setGeometry(placed.back);
    headerPicture_.setGeometry(placed.headerPicture);
    headerText_.setGeometry(placed.headerText);
    bodyText_.setGeometry(placed.bodyText);
    getHelpButton_.setGeometry(placed.getHelp);
    skipButton_.setGeometry(placed.skip);
    spinner_.setGeometry(placed.spinner);
}
