/*
 * Turns each change of the token pair into a numbered save, which both the queue's worker and the
 * manager's destructor may try to carry out. Both go through runSave, where the numbers in the
 * shared SaveState decide whether the save is still the newest and not yet written. lastMutex
 * guards the numbering and the newest save, writeMutex the writing, so a new change can be
 * recorded while a write is running.
 */
#include "site/MVAuthenticationManager.h"

#include "settings/TavrinoConfig.h"
#include "settings/UserStore.h"
#include "site/MVAuthenticationManagerDelegate.h"
#include "toolkit/BlockOperation.h"
#include "toolkit/LogRoute.h"
#include "toolkit/OperationQueue.h"

#include <atomic>
#include <cstdint>

// What a manager's saves share: they write one at a time, and only the save
// of the newest change writes at all.
struct MVAuthenticationManager::SaveState {
    std::mutex writeMutex;
    // Number of the last save carried out, guarded by writeMutex. Numbers start at 1, so 0 means
    // none.
    uint64_t written = 0;
    // Atomic because runSave reads it without lastMutex, under which it is set.
    std::atomic<uint64_t> latest{0};
    std::mutex lastMutex;
    std::shared_ptr<PendingSave> last;
};

struct MVAuthenticationManager::PendingSave {
    std::shared_ptr<SaveState> state;
    uint64_t sequence = 0;
    Site::OAuth oauth;
};

std::shared_ptr<MVAuthenticationManager> MVAuthenticationManager::create() {
    const std::string saved = UserStore::getProtectedValue(CredentialsKey);
    std::optional<Site::OAuth> oauth;
    if (!saved.empty()) {
        oauth.emplace();
        oauth->fromJson(saved);
    }
    return std::make_shared<MVAuthenticationManager>(oauth);
}

MVAuthenticationManager::MVAuthenticationManager(const std::optional<Site::OAuth>& oauth)
    : Site::AuthenticationManager(oauth), saveState_(std::make_shared<SaveState>()) {
    OperationQueue& queue = saveQueue();
    queue.setWorkerCount(1);
    queue.start();
}

MVAuthenticationManager::~MVAuthenticationManager() {
    writeQueuedSave();
}

void MVAuthenticationManager::writeQueuedSave() {
    std::shared_ptr<PendingSave> last;
    {
        std::lock_guard<std::mutex> lock(saveState_->lastMutex);
        // Moving the save out also ends the ownership cycle between the state and its last save,
        // which would otherwise keep both alive.
        last = std::move(saveState_->last);
    }
    // Waits for a save under way, then writes the last change unless the
    // queue's worker already has.
    if (last)
        runSave(last);
}

void MVAuthenticationManager::setDelegate(MVAuthenticationManagerDelegate* delegate) {
    std::lock_guard<std::recursive_mutex> lock(delegateMutex_);
    delegate_ = delegate;
}

OperationQueue& MVAuthenticationManager::saveQueue() {
    // Lives until the process ends; its destructor stops the worker.
    static OperationQueue queue;
    return queue;
}

void MVAuthenticationManager::saveCredentials(const Site::OAuth& oauth) {
    if (oauth.isValid())
        UserStore::setProtectedValue(CredentialsKey, oauth.toJson());
    else
        UserStore::instance().removeKey(CredentialsKey, UserStore::SectionName);
}

void MVAuthenticationManager::runSave(const std::shared_ptr<PendingSave>& save) {
    SaveState& state = *save->state;
    std::lock_guard<std::mutex> lock(state.writeMutex);
    // With changes 1 and 2 queued, latest is 2 and save 1 returns here. Save 2 sets written to 2,
    // so a second attempt at it returns too.
    if (save->sequence != state.latest.load() || save->sequence <= state.written)
        return;
    state.written = save->sequence;
    saveCredentials(save->oauth);
}

void MVAuthenticationManager::credentialsChanged(const Site::OAuth& oauth) {
    logInfoFormat("[%s] credentials is changed", "MVAuthenticationManager");
    auto save = std::make_shared<PendingSave>();
    save->state = saveState_;
    save->oauth = oauth;
    {
        // Makes taking the number and replacing the last save one step, so last is the save that
        // latest numbers.
        std::lock_guard<std::mutex> lock(saveState_->lastMutex);
        save->sequence = saveState_->latest.load() + 1;
        saveState_->latest = save->sequence;
        saveState_->last = save;
    }
    // Captures the save and not the manager, which may be gone when the worker gets to it. The
    // delegate below may be told before the store holds the new pair.
    saveQueue().addOperation(BlockOperation::create([save] { runSave(save); }));

    std::lock_guard<std::recursive_mutex> lock(delegateMutex_);
    if (delegate_)
        delegate_->credentialsChanged();
}
