#pragma once

#include "music/sync/engine/BaseService.h"
#include "music/sync/tracker/ElapsedTimeCalculator.h"
#include "music/sync/engine/Progress.h"
#include "music/sync/tracker/RemainingTimeEstimator.h"
#include "music/sync/engine/SyncServiceListener.h"
#include "music/sync/tracker/StorageReservation.h"
#include "music/sync/service/SyncServiceResult.h"
#include "music/sync/watchlibrary/LibraryReadBack.h"
#include "toolkit/CancellationResult.h"
#include "toolkit/Clock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace WebDav {
class Session;
}

namespace Music {

class LocalPlaylist;
class MutableDeviceDataProvider;
class PersonalMusicCache;
class RemotePlaylist;
class ServerFailureStreak;
class SyncServiceOperation;
class Tracker;

// Brings the watch's music in line with the user's selection: deletes the
// deselected playlists and uploads the selected ones that are not in sync,
// one playlist at a time, keeping the web API's storage reservation up to
// date. A run goes on the device's run loop; a new start during a run
// replaces the selection, which the run plans at its next step.
class SyncService : public BaseService<SyncServiceListener, SyncServiceResult> {
public:
    using OperationPtr = std::shared_ptr<SyncServiceOperation>;

    struct Params {
        std::vector<std::shared_ptr<const RemotePlaylist>> playlistsToDelete;
        std::vector<std::shared_ptr<const LocalPlaylist>> playlistsToUpload;

        bool isEmpty() const { return playlistsToDelete.empty() && playlistsToUpload.empty(); }
    };

    // What every step of one run works with.
    struct ExecutionInfo {
        std::shared_ptr<Tracker> tracker;
        std::shared_ptr<WebDav::Session> session;
        std::shared_ptr<PersonalMusicCache> personalMusicCache;
        std::shared_ptr<ServerFailureStreak> serverFailures;
    };

    struct Progress {
        // Seconds; -1 without an estimate.
        double remainingTime = -1;
        // Seconds since the run began; -1 before.
        double elapsedTime = -1;
        // Finished, current and pending operations.
        uint64_t totalBytes = 0;
        // Finished operations and the current one's progress.
        uint64_t doneBytes = 0;
    };

    struct Status {
        struct Operations {
            // Finished since the run last reloaded the watch library.
            std::vector<OperationPtr> finished;
            OperationPtr current;
            // Next operation first.
            std::vector<OperationPtr> pending;
        };

        State state = Idle;
        std::shared_ptr<const SyncServiceResult> result;
        Progress progress;
        Operations operations;
    };

    // The clock gives the run's time figures and paces its writes of
    // playlist files; without one, the system's.
    SyncService(std::shared_ptr<ServiceRunLoop> runLoop, std::shared_ptr<MutableDeviceDataProvider> deviceDataProvider,
                std::shared_ptr<MV::Clock> clock = nullptr);
    ~SyncService() override;

    // False when stopped, after a failed or cancelled run unless forced, and
    // for an empty selection on an idle service.
    bool start(const Params& params, bool force);
    // A scheduled run ends cancelled at once; a running one at its next check.
    void cancel();
    Status status() const;

protected:
    void onStateChanged(State oldState, State newState) override;
    void run(const ServiceParams& params) override;

private:
    MV::CancellationResult checkCancel() const;
    MV::CancellationResult onProgress(const ExecutionInfo& info, const OperationPtr& operation,
                                      const MV::Progress& progress);
    void updatePlan(const ExecutionInfo& info);
    static std::vector<OperationPtr> planOperations(const Params& params, const OperationPtr& current,
                                                    const std::vector<OperationPtr>& pending,
                                                    const std::vector<OperationPtr>& removals);
    std::optional<int> runOperations(const ExecutionInfo& info);
    std::optional<int> runNextOperation(const ExecutionInfo& info);
    // Reserves the storage of an upload before it runs; reservedAhead: the
    // web API holds a reservation that counts the upload's files already.
    std::optional<int> reserveStorage(const ExecutionInfo& info, const OperationPtr& operation, bool& reservedAhead);
    // Each update of the reservation against the storage listing: the run
    // reads the listing once, and its later updates weigh their figures
    // against the listing the storage manager holds, which its posts' answers
    // keep up to date. Against the real web API each read is a round trip
    // over TLS, and a run updates the reservation around every playlist.
    StorageResult updateReservation(const std::function<StorageResult(StorageListing)>& update);
    // An upload of a playlist the library does not hold, or holds only in a
    // file the master does not name, which a folder that could not be read
    // may hold.
    static bool mayBeInUnreadFolder(const ExecutionInfo& info, const OperationPtr& operation);
    // Whether the upload's plan deletes audio files the run would take with
    // every other audio file of the watch, its plans and the unticked
    // playlists together (RemovalGuard); run: the operations not yet run,
    // this one first.
    bool takesEveryFile(const ExecutionInfo& info, const OperationPtr& operation, const std::vector<OperationPtr>& run,
                        const std::set<std::string>& unticked);
    std::optional<int> prepareLibrary(const ExecutionInfo& info, bool reload);
    void publishDeviceData(const ExecutionInfo& info, std::map<std::string, std::shared_ptr<const RemotePlaylist>> playlists);
    void finishWith(int stage, const std::optional<int>& error);
    // How a run ends that read the library back, from what the watch holds
    // against the user's choice; stop is the error that ended the
    // operations early. Called with the service mutex held.
    std::optional<int> verdict(const LibraryReadBack& library, const std::optional<int>& stop);
    // The identities the user's choice takes off the watch: those the lists
    // unticked, and the uploads the user stopped. Under the mutex.
    std::set<std::string> unchosen() const;
    void recomputeProgress();
    std::function<MV::CancellationResult()> cancellationCheck();

    const std::shared_ptr<MutableDeviceDataProvider> deviceDataProvider_;
    const std::shared_ptr<MV::Clock> clock_;
    Progress progress_;
    std::vector<OperationPtr> finished_;
    OperationPtr current_;
    std::vector<OperationPtr> pending_;
    std::shared_ptr<const Params> pendingParams_;
    // The removals queued for uploads the user cancelled, until they run: a
    // cancel also takes the playlist out of the next lists, and what reached
    // the watch of it must go all the same.
    std::vector<OperationPtr> removals_;
    // The playlists of this run whose last operation ended with an error,
    // by identity, with that error: the run cannot end as a success.
    std::map<std::string, int> failedOperations_;
    // The folders the run's last reading of the library could not read.
    std::vector<std::string> unreadFolders_;
    // The lists the run last took: the user's choice its verdict weighs.
    std::shared_ptr<const Params> choice_;
    // The playlists whose uploads the user stopped in this run, until the
    // lists name them again: no longer chosen, and to be off the watch.
    std::set<std::string> unticked_;
    // The audio files of the plans this run held back: the plans after them
    // would take what they leave.
    std::set<std::string> filesHeldBack_;
    // The reservation of room was made from the last reading.
    bool reserved_ = true;
    // The run has read the storage listing.
    bool listingRead_ = false;
    bool cancelRequested_ = false;
    MV::RemainingTimeEstimator remainingTimeEstimator_;
    uint64_t finishedBytes_ = 0;
    MV::ElapsedTimeCalculator elapsedTimeCalculator_;
};

}  // namespace Music
