#pragma once

#include "music/ui/base/MVViewControllerWithNavigation.h"

#include <cstdint>
#include <memory>

class MVMusicFlowPage;
class MVMusicScreenContext;

// What a page of the music flow tells the flow.
class MVMusicFlowPageDelegate {
public:
    virtual ~MVMusicFlowPageDelegate() = default;
    // The user asked to leave the music screens.
    virtual void pageDidRequestExit(MVMusicFlowPage* page);
    // The page is done; the flow moves on. Any thread.
    virtual void pageDidComplete(MVMusicFlowPage* page, int code);
};

// One screen of the music flow: it owns the screen and turns the screen's
// own events into the two page events the flow understands.
class MVMusicFlowPage : public MVViewControllerWithNavigationDelegate {
public:
    // Takes the screen and becomes its navigation delegate.
    MVMusicFlowPage(std::unique_ptr<MVViewControllerWithNavigation> screen, MVMusicScreenContext* context);
    ~MVMusicFlowPage() override;

    MVMusicFlowPage(const MVMusicFlowPage&) = delete;
    MVMusicFlowPage& operator=(const MVMusicFlowPage&) = delete;

    void navigationBackRequested(MVViewControllerWithNavigation* screen) override;
    MVViewControllerWithNavigation* viewController() const { return viewController_.get(); }
    virtual void attach(MVMusicFlowPageDelegate* delegate);
    virtual void detach();

    MVMusicFlowPageDelegate* delegate() const { return delegate_; }
    // Tells pages apart in messages posted for them.
    uintptr_t serial() const { return serial_; }

protected:
    MVMusicScreenContext* context_;

private:
    std::unique_ptr<MVViewControllerWithNavigation> viewController_;
    MVMusicFlowPageDelegate* delegate_ = nullptr;
    uintptr_t serial_;
};
