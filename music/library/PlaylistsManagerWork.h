#pragma once

#include "music/library/ChangeAnnouncer.h"
#include "music/library/ListenerSet.h"
#include "music/library/MVLoadLocalPlaylistOperation.h"
#include "music/library/WorkerGate.h"
#include "toolkit/Clock.h"
#include "toolkit/MVTimerScheduler.h"
#include "toolkit/OperationQueue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace Music {

// The plumbing both playlists managers share: the manager's searches on a
// queue of three workers and the loads of its playlists on a queue of fifty,
// every callback of theirs passing a gate that closes as the manager goes,
// and its listeners with the announcer that tells them, at most once per
// burst, that the playlists changed.
//
// It holds no lock of its own. The searches and loads it lists are guarded by
// the manager's lock, under which the manager calls everything here but the
// listeners' functions and shutDown; listeners are told with no lock held.
template <class Manager, class Listener, class Search>
class PlaylistsManagerWork {
public:
    using LoadProgress =
        std::function<void(const std::shared_ptr<Operation>&, const std::shared_ptr<const LocalPlaylist>&)>;
    using Completion = std::function<void(const std::shared_ptr<Operation>&)>;
    // Stops a search reporting what it finds: searches of different kinds
    // name that callback differently.
    using Silence = std::function<void(Search&)>;

    // The manager is the timer's delegate and hands its timerFired calls on;
    // every load reports to the two functions.
    PlaylistsManagerWork(Manager* manager, const std::shared_ptr<MV::Clock>& clock, uint32_t notifyDelayMs,
                         Silence silence, LoadProgress loadProgress, Completion loadCompleted)
        : manager_(manager),
          silence_(std::move(silence)),
          loadProgress_(std::move(loadProgress)),
          loadCompleted_(std::move(loadCompleted)),
          announcer_(clock, notifyDelayMs, manager, [this] { announce(); }) {
        searchQueue_.setWorkerCount(kSearchWorkers);
        searchQueue_.start();
        loadQueue_.setWorkerCount(kLoadWorkers);
        loadQueue_.start();
    }

    PlaylistsManagerWork(const PlaylistsManagerWork&) = delete;
    PlaylistsManagerWork& operator=(const PlaylistsManagerWork&) = delete;

    // Closes the gate, stops the searches and abandons the loads (taken from
    // the lists under the manager's lock), then stops both queues and the
    // announcer. The manager calls it first thing in its destructor, without
    // its lock.
    template <class Mutex>
    void shutDown(Mutex& managerMutex) {
        gate_->close();
        std::set<std::shared_ptr<Search>> searches;
        LoadOperationMap loads;
        {
            std::lock_guard<Mutex> lock(managerMutex);
            searches.swap(searches_);
            loads.swap(loads_);
        }
        for (const auto& search : searches) {
            silence_(*search);
            search->cancel();
        }
        searchQueue_.stop();
        abandonLoads(loads);
        loadQueue_.stop();
        announcer_.stop();
    }

    // The function made to run through the gate, for a search's callback.
    template <class Function>
    auto guard(Function function) const {
        return WorkerGate::guard(gate_, std::move(function));
    }

    // The searches running, and the loads by the identity of their playlist.
    std::set<std::shared_ptr<Search>>& searches() { return searches_; }
    LoadOperationMap& loads() { return loads_; }

    // Runs the search, whose found callback the manager has set; it reports
    // its end to the function.
    void startSearch(const std::shared_ptr<Search>& search, Completion completed) {
        search->setCompletion(guard(std::move(completed)));
        searches_.insert(search);
        searchQueue_.addOperation(search);
    }

    // Stops every search, none of which reports anything more.
    void cancelSearches() {
        searchQueue_.cancelAllOperations();
        for (const auto& search : searches_) {
            silence_(*search);
            search->cancel();
        }
        searches_.clear();
    }

    // Loads the playlist of the record in place of a load of it still
    // running, starting from the playlist as it was loaded before, if it was.
    void startLoad(LocalPlaylistInfo record, const LocalPlaylistMap& playlists,
                   const std::shared_ptr<LocalTrackMetadataProvider>& metadataProvider,
                   const std::shared_ptr<TrackReaderProvider>& readerProvider,
                   const std::shared_ptr<LocalTrackTable>& trackTable = nullptr) {
        const std::string identity = record.description.identity.text;
        auto running = loads_.find(identity);
        if (running != loads_.end()) {
            running->second->cancel();
            loads_.erase(running);
        }
        auto previous = playlists.find(identity);
        auto operation = MVLoadLocalPlaylistOperation::create(std::move(record),
                                                              previous == playlists.end() ? nullptr : previous->second,
                                                              metadataProvider, readerProvider, trackTable);
        operation->setProgressCallback(guard(loadProgress_));
        operation->setCompletion(guard(loadCompleted_));
        loads_[identity] = operation;
        loadQueue_.addOperation(operation);
    }

    // Ends every load at once, with nothing reported.
    void abandonAllLoads() {
        loadQueue_.cancelAllOperations();
        abandonLoads(loads_);
    }

    ListenerSet<Listener>& listeners() { return listeners_; }

    // A change that the listeners hear of with the others of its burst.
    void changed() { announcer_.changed(); }
    // The pending changes go with an announcement the manager makes itself.
    void withdraw() { announcer_.withdraw(); }
    // Tells the listeners that the playlists changed; with no lock held.
    void announce() {
        listeners_.notify([this](Listener* listener) { listener->playlistsChanged(manager_); });
    }
    void timerFired(MVTimerScheduler* timer) { announcer_.timerFired(timer); }

private:
    static constexpr int kSearchWorkers = 3;
    static constexpr int kLoadWorkers = 50;

    Manager* const manager_;
    const Silence silence_;
    const LoadProgress loadProgress_;
    const Completion loadCompleted_;
    OperationQueue searchQueue_;
    OperationQueue loadQueue_;
    const std::shared_ptr<WorkerGate> gate_ = std::make_shared<WorkerGate>();
    std::set<std::shared_ptr<Search>> searches_;
    LoadOperationMap loads_;
    // Outlives the announcer, whose timer tells it.
    ListenerSet<Listener> listeners_;
    ChangeAnnouncer announcer_;
};

}  // namespace Music
