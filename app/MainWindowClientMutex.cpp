/*
 * Takes and gives back a named mutex for the main window, logging each outcome. Neither method
 * returns a result, so a caller goes on whether or not the mutex was won. The mutex object and the
 * flag that it is held are kept apart, because after a time-out the object exists unheld.
 */
#include "app/MainWindowClientMutex.h"

#include "platform/KnownFolders.h"
#include "platform/NamedMutex.h"
#include "settings/Settings.h"
#include "toolkit/LogRoute.h"
#include "toolkit/TextConversion.h"

#include <chrono>

// Constructor and destructor are defined here because the header only declares NamedMutex, and
// unique_ptr needs the complete type to delete it.
MainWindowClientMutex::MainWindowClientMutex() = default;

MainWindowClientMutex::~MainWindowClientMutex() = default;

void MainWindowClientMutex::LockClientMutex() {
    static const char* const tag = "CEFWebViewDialog::LockClientMutex()";
    logInfoFormat("%s: Trying to lock client mutex...", tag);
    // On this path no mutex object is created, which ReleaseClientMutex accepts as a case of its
    // own.
    if (platform::KnownFolders::runtime(true).empty()) {
        logErrorFormat("%s: unable to create mutex", tag);
        return;
    }
    clientMutex_ = std::make_unique<platform::NamedMutex>(
        MovaroWinToolkit::Utf16ToUtf8(Settings::instance().getClientMutexName()));
    clientMutexHeld_ = clientMutex_->lock(std::chrono::milliseconds(WaitMs));
    if (clientMutexHeld_)
        logInfoFormat("%s: Client mutex locked", tag);
    else
        logErrorFormat("%s: WaitForSingleObject returned WAIT_TIMEOUT", tag);
}

void MainWindowClientMutex::ReleaseClientMutex() {
    static const char* const tag = "CEFWebViewDialog::ReleaseClientMutex()";
    if (!clientMutex_) {
        logInfoFormat("%s: Client mutex is NULL", tag);
        return;
    }
    logInfoFormat("%s: Trying to release client mutex...", tag);
    // Only a mutex that was won is released; after a time-out there is none.
    if (clientMutexHeld_)
        clientMutex_->unlock();
    clientMutexHeld_ = false;
    clientMutex_.reset();
    logInfoFormat("%s: Client mutex released", tag);
}
