#pragma once

#include "music/sync/engine/Progress.h"
#include "music/sync/watchlibrary/RemovalGuard.h"
#include "toolkit/Clock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace WebDav {
class RequestsSender;
}

namespace Music {

class LocalPlaylist;
class PersonalMusicCache;
class RemotePlaylist;
class ServerFailureStreak;
class SyncPlaylistTask;
class SyncTrackTask;

// One playlist of a sync run: an upload of a local playlist or a delete of
// a watch playlist. It is prepared against the watch's current copy (which
// builds its playlist task), executed once on the run-loop thread, and keeps
// a status that the screens read at any time. The screens may cancel an
// upload on its own.
class SyncServiceOperation : public std::enable_shared_from_this<SyncServiceOperation> {
public:
    enum State : int {
        New = 0,
        // Prepared, with or without a task, and waiting in the queue.
        Ready = 1,
        Running = 2,
        // Done, failed or cancelled.
        Finished = 3,
    };

    struct Status {
        State state = New;
        // Asked while running; cleared when the operation finishes.
        bool cancelled = false;
        // The watch's copy as the operation last knew it.
        std::shared_ptr<const RemotePlaylist> remotePlaylist;
        // Item ids of the tracks still to transfer.
        std::set<std::string> pendingTrackKeys;
        // Item id of the track being transferred.
        std::optional<std::string> currentTrackKey;
        uint64_t totalBytes = 0;
        uint64_t doneBytes = 0;
        // The sync error of a finished operation; 8 after a cancellation.
        std::optional<int> error;
    };

    // Empty for an empty playlist.
    static std::shared_ptr<SyncServiceOperation> createUpload(const std::shared_ptr<const LocalPlaylist>& playlist);
    static std::shared_ptr<SyncServiceOperation> createDelete(const std::shared_ptr<const RemotePlaylist>& playlist);

    const std::string& identifier() const { return identifier_; }
    // Empty for a delete operation.
    const std::shared_ptr<const LocalPlaylist>& playlist() const { return playlist_; }
    Status status() const;
    // The watch's folder a finished upload sent its files into; empty for a
    // delete and for an upload that never ran.
    std::string folderSentTo() const;
    // Adds the audio files the prepared task plans to delete and to send.
    void addPlannedFiles(RemovalGuard::Files& files) const;

    // Builds the task against the cache's copy of the playlist; true when
    // the task changed. The clock paces the task's writes of the playlist
    // file; the streak, the run's, counts the uploads the watch failed in a
    // row.
    bool prepare(const std::shared_ptr<PersonalMusicCache>& cache,
                 const std::shared_ptr<WebDav::RequestsSender>& sender,
                 const std::shared_ptr<MV::Clock>& clock = nullptr,
                 const std::shared_ptr<ServerFailureStreak>& streak = nullptr);
    // Runs the task on the calling thread; the sync error, none for success.
    std::optional<int> execute(const MV::ProgressCallback& progress);
    // A delete cannot be cancelled; a waiting upload ends at once, a running
    // one at its next progress report.
    void cancel();
    // Whether cancel stopped this upload, rather than a stop of the whole
    // sync.
    bool cancelledOnItsOwn() const;
    // Ends an operation that never ran with the error that kept it from
    // running, so that it does not pass for done.
    void fail(int error);
    // Gives an upload that ended without an error the error of a playlist
    // the watch does not show as sent, so that it does not pass for done.
    void fallShort(int error);

private:
    SyncServiceOperation(std::string identifier, std::shared_ptr<const LocalPlaylist> playlist);

    MV::CancellationResult onTaskProgress(const MV::ProgressCallback& progress, const MV::Progress& value);
    void onTrackStarted(const std::shared_ptr<SyncPlaylistTask>& task, const std::shared_ptr<SyncTrackTask>& track);
    void onTrackFinished(const MV::ProgressCallback& progress);

    mutable std::recursive_mutex mutex_;
    const std::string identifier_;
    const std::shared_ptr<const LocalPlaylist> playlist_;
    Status status_;
    // While the task runs, what gives the status its watch's copy: the copy
    // changes after every track, and is made only when the status is read.
    std::function<std::shared_ptr<const RemotePlaylist>()> remotePlaylistReader_;
    std::shared_ptr<SyncPlaylistTask> task_;
    std::string folderSentTo_;
    bool cancelAsked_ = false;
};

}  // namespace Music
