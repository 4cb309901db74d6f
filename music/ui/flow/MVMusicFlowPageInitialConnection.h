#pragma once

#include "music/ui/base/MVMusicScreenContext.h"
#include "music/ui/flow/MVMusicFlowPage.h"

class MVMusicInitialConnectionViewController;

// The page of the initial-connection screen: complete as soon as the device
// manager reports the watch connected.
class MVMusicFlowPageInitialConnection : public MVMusicFlowPage, public MVMusicScreenContext::ConnectionListener {
public:
    MVMusicFlowPageInitialConnection(std::unique_ptr<MVMusicInitialConnectionViewController> screen,
                                     MVMusicScreenContext* context);

    void attach(MVMusicFlowPageDelegate* delegate) override;
    void detach() override;
    // Any thread.
    void connectionStatusChanged(int oldState, int oldError, int newState, int newError) override;

private:
    MVMusicInitialConnectionViewController* screen_;
    bool listening_ = false;
};
