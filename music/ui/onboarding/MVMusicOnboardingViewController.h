#pragma once

#include "music/library/MVLocalPlaylistsManager.h"
#include "music/ui/base/MVMusicTextButton.h"
#include "music/ui/base/MVViewControllerWithNavigation.h"
#include "music/ui/kit/MVProgressIndicator.h"
#include "platform/ui/MessageWindow.h"

#include <QtWidgets/QLabel>

#include <functional>
#include <memory>
#include <string>

class MVMusicOnboardingViewController;
class MVMusicScreenContext;
class Operation;
class OperationQueue;

// Told once when the onboarding is over: 0 when the scan left its search
// phase, 1 when the user skipped before a scan started, 2 after.
class MVMusicOnboardingViewControllerDelegate {
public:
    virtual ~MVMusicOnboardingViewControllerDelegate() = default;
    virtual void onboardingFinished(MVMusicOnboardingViewController* screen, int result) = 0;
};

// The first-run screen: it looks for the iTunes library's export in the
// background, every two seconds until it is found, then starts the local
// playlist scan and finishes when the scan has left its search phase. The
// user may skip it or go back.
class MVMusicOnboardingViewController : public MVViewControllerWithNavigation, public MVLocalPlaylistsManagerListener {
public:
    using LibraryFinder = std::function<std::string()>;

    enum Result : int { ScanPassedSearch = 0, SkippedBeforeScan = 1, SkippedAfterScan = 2 };

    static constexpr uintptr_t PollTimerId = 1;
    static constexpr unsigned PollTimerIntervalMs = 2000;
    // Posted to the screen's window by the search's worker (wParam: the
    // search's number, lParam: 1 found or 0) and by the scan's threads
    // (wParam: the new state).
    static constexpr unsigned SearchCompletedMessage = 0x8001;
    static constexpr unsigned ScanStateChangedMessage = 0x8002;

    struct Layout {
        QRect back;
        QRect headerPicture;
        QRect headerText;
        QRect bodyText;
        QRect getHelp;
        QRect skip;
        QRect spinner;
    };

    // Starts at once. The finder is the iTunes library's by default. The
    // spinner is timed on the context's clock.
    explicit MVMusicOnboardingViewController(MVMusicScreenContext* context, LibraryFinder findLibraryFile = nullptr,
                                             QWidget* parent = nullptr);
    ~MVMusicOnboardingViewController() override;

    void start();
    // Stops listening and searching; the screen finishes nothing afterwards.
    void stop();

    void setDelegate(MVMusicOnboardingViewControllerDelegate* delegate) { delegate_ = delegate; }
    MVMusicOnboardingViewControllerDelegate* delegate() const { return delegate_; }

    void onBack();
    void onSkip();
    // What the two-second timer does.
    void onPollTimer();

    static Layout layout(int width, int height, double scale);

    // -1 until a search has finished, then 1 (found) or 0.
    int iTunesLibraryFound() const { return iTunesLibraryFound_; }
    bool scanStarted() const { return scanStarted_; }
    bool pollTimerRunning() const { return pollTimer_ != 0; }

    QLabel& headerText() { return headerText_; }
    QLabel& bodyText() { return bodyText_; }
    MVMusicTextButton& backButton() { return backButton_; }
    MVMusicTextButton& skipButton() { return skipButton_; }
    MVMusicTextButton& getHelpButton() { return getHelpButton_; }
    MVProgressIndicator& spinner() { return spinner_; }

    void scanStateChanged(MVLocalPlaylistsManager* manager, MVLocalPlaylistsManager::ScanState from,
                          MVLocalPlaylistsManager::ScanState to) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void startLibrarySearch();
    void restartPollTimer();
    void updateTexts();
    void onMessage(unsigned code, uintptr_t wParam);
    // Tells the delegate once, whatever way the screen ends.
    void finish(int result);

    MVMusicScreenContext* context_;
    MVMusicOnboardingViewControllerDelegate* delegate_ = nullptr;
    LibraryFinder findLibraryFile_;
    uintptr_t pollTimer_ = 0;
    bool scanStarted_ = false;
    bool listening_ = false;
    bool finished_ = false;
    std::shared_ptr<Operation> pendingSearch_;
    uintptr_t pendingSearchNumber_ = 0;
    uintptr_t searchCount_ = 0;
    int iTunesLibraryFound_ = -1;
    std::unique_ptr<OperationQueue> queue_;
    MVMusicTextButton backButton_;
    QLabel headerPicture_;
    QLabel headerText_;
    QLabel bodyText_;
    MVMusicTextButton getHelpButton_;
    MVMusicTextButton skipButton_;
    MVProgressIndicator spinner_;
    // Shared with the search's worker, which may post after the screen went.
    std::shared_ptr<platform::ui::MessageWindow> window_;
};
