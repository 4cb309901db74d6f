/*
 * Runs a status channel against a fake service with a Qt window as its owner. The listener posts
 * codes to the window, and the window's callback records them and reads the listener's state.
 * Delivery depends on the test pumping the event loop, so both waits go through
 * processEventsUntil.
 */
#include "messages/ClientMessage.pb.h"
#include "messages/ClientMessageRoles.h"
#include "messages/ServiceStatusMessage.pb.h"
#include "platform/ui/MessageWindow.h"
#include "servicelink/ServiceStatusListener.h"
#include "tests/peers/FakeSyncService.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QtCore/QObject>
#include <QtCore/QThread>

#include <vector>

using namespace TavrinoMessages;

namespace {

using testsupport::ensureApplication;
using testsupport::processEventsUntil;

constexpr unsigned kWindowReady = 0x8010;
constexpr unsigned kWindowLost = 0x8011;

// A status channel owned by a Qt window: its reader thread's notices reach the
// window's thread, where the owner reads the parsed status.
TEST(ServiceChannelWindowTest, StatusNoticesOfTheChannelArriveOnTheWindowsThread) {
    ensureApplication();
    testpeers::FakeSyncService service;
    ServiceStatusMessage status;
    status.set_flag4(false);
    status.mutable_sync_status()->set_syncing(true);
    service.setStatusScript({status.SerializeAsString()});
    ASSERT_TRUE(service.start());

    QObject owner;
    std::vector<unsigned> codes;
    bool syncingSeenOnWindowThread = false;
    // The callback is built before the listener it reads, so it captures this pointer, which is
    // filled in before openPipe lets a notice arise.
    ServiceStatusListener* channel = nullptr;
    platform::ui::MessageWindow window(&owner, [&](unsigned code, uintptr_t, intptr_t) {
        codes.push_back(code);
        if (code == kWindowReady && QThread::currentThread() == owner.thread())
            syncingSeenOnWindowThread = channel->isSyncing();
    });
    // Declared after the window it points to, so it is destroyed first.
    ServiceStatusListener listener(kWindowReady, kWindowLost, &window);
    channel = &listener;

    ASSERT_TRUE(listener.openPipe(testpeers::FakeSyncService::DefaultPipeName));
    ClientMessage role;
    role.set_type(StatusListener);
    ASSERT_TRUE(listener.sendMessage(role));
    ASSERT_TRUE(processEventsUntil([&] { return !codes.empty(); }));
    EXPECT_EQ(codes.front(), kWindowReady);
    EXPECT_TRUE(syncingSeenOnWindowThread);

    service.dropConnections();
    // back() needs a non-empty vector, which the earlier wait has established.
    ASSERT_TRUE(processEventsUntil([&] { return codes.back() == kWindowLost; }));
}

}  // namespace
