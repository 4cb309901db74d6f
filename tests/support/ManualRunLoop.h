#pragma once

#include "music/sync/engine/ServiceRunLoop.h"

#include <deque>
#include <utility>

namespace synctest {

// A run loop that the test drains by hand on its own thread.
class ManualRunLoop : public Music::ServiceRunLoop {
public:
    bool post(const Music::ServiceJob& job) override {
        if (stopped)
            return false;
        jobs.push_back(job);
        return true;
    }

    void drain(const Music::ServiceParams& params = Music::ServiceParams()) {
        while (!jobs.empty()) {
            Music::ServiceJob job = std::move(jobs.front());
            jobs.pop_front();
            job(params);
        }
    }

    std::deque<Music::ServiceJob> jobs;
    bool stopped = false;
};

}  // namespace synctest
