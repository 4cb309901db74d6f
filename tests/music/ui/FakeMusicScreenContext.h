/*
 * Lets a screen test play the music context: the test sets the public fields, the screens read
 * them through the overridden interface, and what the screens ask for is left in counters, lists
 * and recorded events. Listeners register as bare pointers, and a connection change or a logout
 * calls them directly on the thread that makes it. The settings store and the playlists manager
 * are real objects, the manager working on the store's address.
 */
#pragma once

#include "music/library/MVLocalPlaylistsManager.h"
#include "music/ui/base/MVMusicScreenContext.h"
#include "settings/MVMusicSettings.h"
#include "tests/support/ManualClock.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace screentest {

// An automatic connection that only counts what it is asked.
class FakeAutoConnection : public MVMusicScreenContext::AutoConnection {
public:
    bool start() override {
        ++starts;
        running = true;
        return true;
    }
    void stop() override {
        ++stops;
        running = false;
    }
    bool connectNow() override {
        // The attempt counts even while stopped; the answer is only whether the connection runs,
        // so it is false before the first start() unless the test sets the flag itself.
        ++connects;
        return running.load();
    }
    bool isRunning() override { return running; }

    // Atomic so that a test can read them while another thread calls the methods. The count goes
    // up before the flag changes, so a reader may see the new count with the old flag for a
    // moment.
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<int> connects{0};
    std::atomic<bool> running{false};
};

// A music context whose state the test sets, over a music settings store of
// its own (in the test's root) and a real local playlists manager on it.
class FakeMusicScreenContext : public MVMusicScreenContext {
public:
    struct Event {
        std::string element;
        std::string action;
        std::string view;
        bool operator==(const Event& other) const {
            return element == other.element && action == other.action && view == other.view;
        }
    };

    int connectionState() override { return state; }
    void addConnectionListener(ConnectionListener* listener) override {
        std::lock_guard<std::mutex> guard(lock);
        connectionListeners.push_back(listener);
    }
    void removeConnectionListener(ConnectionListener* listener) override {
        std::lock_guard<std::mutex> guard(lock);
        // Takes out each entry of this pointer, so a listener added twice is gone after one
        // removal, and removing an unknown one changes nothing.
        connectionListeners.erase(std::remove(connectionListeners.begin(), connectionListeners.end(), listener),
                                  connectionListeners.end());
    }
    void addLoginListener(LoginListener* listener) override {
        std::lock_guard<std::mutex> guard(lock);
        loginListeners.push_back(listener);
    }
    void removeLoginListener(LoginListener* listener) override {
        std::lock_guard<std::mutex> guard(lock);
        loginListeners.erase(std::remove(loginListeners.begin(), loginListeners.end(), listener),
                             loginListeners.end());
    }
    std::string userId() override { return "user-1"; }
    std::string userName() override { return name; }
    std::optional<Tracker> currentTracker() override { return tracker; }
    void logout(bool reset) override {
        // The flag is only recorded, ahead of the listeners, so that they find it there. Name,
        // tracker and connection state stay as they were; a test that wants them changed does so
        // itself.
        logouts.push_back(reset);
        for (LoginListener* listener : loginListenersCopy())
            listener->loggedOut();
    }
    bool updateDevice() override {
        ++deviceUpdates;
        return true;
    }
    std::shared_ptr<AutoConnection> createAutoConnection(int retryIntervalMs) override {
        autoConnectionInterval = retryIntervalMs;
        // Only the newest connection is kept here. An earlier one lives on as long as its receiver
        // holds it, but its counters can no longer be reached through this field.
        autoConnection = std::make_shared<FakeAutoConnection>();
        return autoConnection;
    }
    MVMusicSettings& musicSettings() override { return settings; }
    MVLocalPlaylistsManager& localPlaylistsManager() override {
        if (!localPlaylists)
            localPlaylists = std::make_unique<MVLocalPlaylistsManager>(&settings);
        return *localPlaylists;
    }
    const MV::Clock& clock() override { return time; }
    void trackEvent(const std::string& element, const std::string& action, const std::string& view) override {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back({element, action, view});
    }

    // Sets the state and tells the connection listeners, as the device
    // manager does, on the calling thread.
    void changeConnection(int newState, int newError = 0) {
        // Both new values are stored before a listener is called, so a listener that asks
        // connectionState() already gets the new one. After changeConnection(s, 3), a call
        // changeConnection(t) reports old error 3 and new error 0. Listeners are told even when
        // nothing differs.
        const int oldState = state.exchange(newState);
        const int oldError = error.exchange(newError);
        std::vector<ConnectionListener*> listeners;
        {
            std::lock_guard<std::mutex> guard(lock);
            // The calls go over a copy, outside the lock: the mutex is not recursive, so a
            // listener that adds or removes itself while being told would otherwise block forever.
            // Such a change counts from the next round.
            listeners = connectionListeners;
        }
        for (ConnectionListener* listener : listeners)
            listener->connectionStatusChanged(oldState, oldError, newState, newError);
    }

    std::vector<Event> eventsSoFar() {
        std::lock_guard<std::mutex> guard(lock);
        return events;
    }
    size_t connectionListenerCount() {
        std::lock_guard<std::mutex> guard(lock);
        return connectionListeners.size();
    }
    size_t loginListenerCount() {
        std::lock_guard<std::mutex> guard(lock);
        return loginListeners.size();
    }

    std::atomic<int> state{Disconnected};
    std::atomic<int> error{0};
    std::string name = "Ann Example";
    std::optional<Tracker> tracker;
    std::vector<bool> logouts;
    std::atomic<int> deviceUpdates{0};
    int autoConnectionInterval = 0;
    std::shared_ptr<FakeAutoConnection> autoConnection;
    MVMusicSettings settings;
    // Declared after settings, so that it is destroyed before the store it points to.
    std::unique_ptr<MVLocalPlaylistsManager> localPlaylists;
    // The screens' time, which stands still unless the test moves it.
    testsupport::ManualClock time;

private:
    std::vector<LoginListener*> loginListenersCopy() {
        std::lock_guard<std::mutex> guard(lock);
        return loginListeners;
    }

    std::mutex lock;
    std::vector<ConnectionListener*> connectionListeners;
    std::vector<LoginListener*> loginListeners;
    std::vector<Event> events;
};

}  // namespace screentest
