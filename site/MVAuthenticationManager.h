#pragma once

#include "site/AuthenticationManager.h"
#include "toolkit/PendingSaves.h"

#include <memory>
#include <mutex>
#include <optional>

class MVAuthenticationManagerDelegate;
class OperationQueue;

// The program's authentication manager: starts from the token pair saved in
// the user store ("music.credentials", protected), saves every change of the
// pair back there on a background queue, and tells its delegate.
//
// Saves run one at a time on a one-worker queue shared by the class; a newer
// change makes an older save of the same manager that has not begun do
// nothing. The destructor completes the last change's save, and so does an
// end of the process that runs no destructors (PendingSaves), so that a
// sign-out or a refresh made just before exit is never lost.
class MVAuthenticationManager : public Site::AuthenticationManager {
public:
    // Signed in with the saved pair when it is there and valid.
    static std::shared_ptr<MVAuthenticationManager> create();

    explicit MVAuthenticationManager(const std::optional<Site::OAuth>& oauth);
    ~MVAuthenticationManager() override;

    // Not owned; empty clears it. Waits for a call to the delegate under way.
    void setDelegate(MVAuthenticationManagerDelegate* delegate);

    // Writes a valid pair, or removes the key for any other.
    static void saveCredentials(const Site::OAuth& oauth);

    static constexpr const char* CredentialsKey = "music.credentials";

protected:
    void credentialsChanged(const Site::OAuth& oauth) override;

private:
    struct SaveState;
    struct PendingSave;

    static OperationQueue& saveQueue();
    static void runSave(const std::shared_ptr<PendingSave>& save);
    // Writes the last change unless a save has; waits for a save under way.
    void writeQueuedSave();

    std::recursive_mutex delegateMutex_;
    MVAuthenticationManagerDelegate* delegate_ = nullptr;

    // Shared with the queued saves, which may outlive the manager.
    std::shared_ptr<SaveState> saveState_;
    PendingSaves::Registration pendingSaves_{[this] { writeQueuedSave(); }};
};
