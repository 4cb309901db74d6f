#pragma once

#include "music/sync/engine/ServiceParams.h"
#include "music/sync/engine/ServiceRunLoop.h"
#include "toolkit/RunLoop.h"
#include "toolkit/RunLoopHandler.h"

#include <memory>

namespace Music {

// The device's one thread for the jobs of both music services. Jobs that
// follow one another without the queue running dry share one model of the
// watch library; the next job after an idle moment starts with an empty one.
class InternalServiceRunLoop : public ServiceRunLoop, public MV::RunLoop<ServiceJob> {
public:
    class Handler : public MV::RunLoopHandler<ServiceJob> {
    public:
        Handler(std::shared_ptr<ConnectionManager> connectionManager, std::shared_ptr<TrackerManager> trackerManager);

        void handle(const ServiceJob& job) override;
        void onIdle() override;

    private:
        // The worker holds the handler until it ends, and so this count.
        // First, so that it goes last: the members below may be the last
        // holders of what they hold, whose ends still write the watch's
        // record and close its connection on the worker, and the program's
        // end must wait for those too before its statics go.
        const std::shared_ptr<void> counted_;
        const std::shared_ptr<ConnectionManager> connectionManager_;
        const std::shared_ptr<TrackerManager> trackerManager_;
        std::shared_ptr<PersonalMusicCache> personalMusicCache_;
    };

    // Started at once.
    static std::shared_ptr<InternalServiceRunLoop> create(std::shared_ptr<ConnectionManager> connectionManager,
                                                          std::shared_ptr<TrackerManager> trackerManager);

    bool post(const ServiceJob& job) override;
};

}  // namespace Music
