/*
 * Listeners that write down what the two playlist managers announce, for tests to read afterwards.
 * Callbacks append under a mutex and the getters copy under the same mutex, so announcements may
 * arrive on another thread while a test reads. Nothing here waits, so a test has to poll or
 * synchronise by itself.
 */
#pragma once

#include "music/library/MVInternalPlaylistsManager.h"
#include "music/library/MVLocalPlaylistsManager.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace managertest {

// Records what the internal manager announces.
class InternalRecorder : public MVInternalPlaylistsManagerListener {
public:
    using State = MVInternalPlaylistsManager::State;

    void stateChanged(MVInternalPlaylistsManager*, State from, State to) override {
        std::lock_guard<std::mutex> lock(mutex_);
        states_.emplace_back(from, to);
    }
    void playlistsChanged(MVInternalPlaylistsManager*) override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++changes_;
    }
    void playlistChanged(MVInternalPlaylistsManager*, std::string id) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Shares one list with the track announcements, so a test can check the order of the two
        // kinds; the prefix tells them apart.
        events_.push_back("searching " + id);
    }
    void playlistTracksChanged(MVInternalPlaylistsManager*, std::string id) override {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back("tracks " + id);
    }

    int changes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return changes_;
    }
    // Returns a copy, which the caller can walk without the lock while further changes come in.
    std::vector<std::pair<State, State>> states() {
        std::lock_guard<std::mutex> lock(mutex_);
        return states_;
    }
    std::vector<std::string> events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

private:
    // Guards the three members below.
    std::mutex mutex_;
    int changes_ = 0;
    std::vector<std::pair<State, State>> states_;
    std::vector<std::string> events_;
};

// Records what the local manager announces.
class LocalRecorder : public MVLocalPlaylistsManagerListener {
public:
    using ScanState = MVLocalPlaylistsManager::ScanState;

    void playlistsChanged(MVLocalPlaylistsManager*) override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++changes_;
    }
    void scanStateChanged(MVLocalPlaylistsManager*, ScanState from, ScanState to) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Old and new state are kept as a pair, so a test can check the full chain of transitions
        // and not just the last state.
        states_.emplace_back(from, to);
    }

    int changes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return changes_;
    }
    std::vector<std::pair<ScanState, ScanState>> states() {
        std::lock_guard<std::mutex> lock(mutex_);
        return states_;
    }

private:
    std::mutex mutex_;
    int changes_ = 0;
    std::vector<std::pair<ScanState, ScanState>> states_;
};

}  // namespace managertest
