/*
 * Turns each listener callback into one text line and appends it to a list under a lock, so a test
 * can wait on another thread's progress and then check what was told and in which order. Readers
 * work on copies of that list, and the waiting and counting are built on such copies.
 */
#pragma once

#include "music/context/MVPlaylistsSyncManager.h"
#include "music/sync/tasks/SyncServiceOperation.h"
#include "music/sync/service/SyncServiceResult.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace contexttest {

// Keeps what a playlists sync manager tells its listeners, as short texts:
// "sync started", "started upload(<identity>)", "finished delete(<identity>)",
// "sync finished <result name>".
class SyncManagerRecorder : public MVPlaylistsSyncManagerListener {
public:
    void syncStarted(MVPlaylistsSyncManager*) override { add("sync started"); }
    void syncFinished(MVPlaylistsSyncManager*, const std::shared_ptr<const Music::SyncServiceResult>& result) override {
        add("sync finished " + MVPlaylistsSyncManager::resultName(result));
    }
    void operationStarted(MVPlaylistsSyncManager*, const std::shared_ptr<Music::SyncServiceOperation>& op) override {
        add("started " + MVPlaylistsSyncManager::operationDescription(op));
    }
    void operationFinished(MVPlaylistsSyncManager*, const std::shared_ptr<Music::SyncServiceOperation>& op) override {
        add("finished " + MVPlaylistsSyncManager::operationDescription(op));
    }

    std::vector<std::string> events() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    // Waits for the count-th "sync finished" since the start.
    bool waitForFinish(size_t count = 1, std::chrono::milliseconds timeout = std::chrono::seconds(60)) const {
        // The list is never emptied, so count is a running total: after one finished run, 1 is
        // already met, and waiting for the next run takes finishes() read beforehand plus one.
        return testsupport::waitFor([this, count] { return finishes() >= count; }, timeout);
    }
    size_t finishes() const {
        size_t count = 0;
        // Matches only at position 0, so "finished upload(...)" and "sync started" add nothing.
        for (const std::string& event : events())
            count += event.rfind("sync finished", 0) == 0 ? 1 : 0;
        return count;
    }

private:
    void add(const std::string& event) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
    }

    // Not recursive: finishes() must not hold it when it calls events().
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

}  // namespace contexttest
