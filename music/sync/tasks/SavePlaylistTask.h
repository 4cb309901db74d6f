#pragma once

#include "music/sync/tasks/BaseSyncTask.h"
#include "music/sync/tasks/SyncPlaylistTask.h"

#include <memory>

namespace Music {

class UploadAudioDataTask;

// The saves of a plan. Each puts into the watch library cache the playlist
// as the watch holds it at that moment; the desired and final saves also
// write the cache's changes to the watch. They hold the plan's data weakly
// and fail with error 1 once it is gone.
struct SyncPlaylistTask::Helper {
    class SavePlaylistTask : public BaseSyncTask<void> {
    protected:
        explicit SavePlaylistTask(std::weak_ptr<Data> data);

        TaskResult work(const MV::ProgressCallback& progress) override;
        // The save itself, with the data held.
        virtual TaskResult work(Data& data, const MV::ProgressCallback& progress) = 0;

        static void applyToCache(Data& data);
        // Takes the cache's playlist of this identity as the working copy.
        static void refreshRemotePlaylist(Data& data);
        // Writes the cache's pending changes to the watch.
        static TaskResult save(Data& data, const MV::ProgressCallback& progress);
        // Whether the last reading could not read the playlist's folder: the
        // library keeps its playlist file as it is, whatever is set for it.
        static bool keptUnread(Data& data);

    private:
        std::weak_ptr<Data> data_;
    };

    // Writes the playlist before the track tasks run, in the form that lists
    // only what the watch already holds.
    class SaveDesiredPlaylistTask : public SavePlaylistTask {
    public:
        static std::shared_ptr<SaveDesiredPlaylistTask> create(const std::shared_ptr<Data>& data);

    protected:
        using SavePlaylistTask::work;
        TaskResult work(Data& data, const MV::ProgressCallback& progress) override;

    private:
        using SavePlaylistTask::SavePlaylistTask;
    };

    // Updates only the cache.
    class SaveIntermediatePlaylistTask : public SavePlaylistTask {
    public:
        static std::shared_ptr<SaveIntermediatePlaylistTask> create(const std::shared_ptr<Data>& data);

    protected:
        using SavePlaylistTask::work;
        TaskResult work(Data& data, const MV::ProgressCallback& progress) override;

    private:
        using SavePlaylistTask::SavePlaylistTask;
    };

    // Ends a track: notes its upload in the watch's record when the watch
    // took it whole, updates the cache and, at most once a rewrite interval,
    // writes its changes, so that the playlist file lists the tracks whose
    // upload completed. The first write comes with the first track.
    class SaveTransferredPlaylistTask : public SavePlaylistTask {
    public:
        // The track's upload, if it has one, and the track whose record it
        // makes.
        static std::shared_ptr<SaveTransferredPlaylistTask> create(const std::shared_ptr<Data>& data,
                                                                   std::shared_ptr<UploadAudioDataTask> upload,
                                                                   std::shared_ptr<const MergedTrack> track);

    protected:
        using SavePlaylistTask::work;
        TaskResult work(Data& data, const MV::ProgressCallback& progress) override;

    private:
        SaveTransferredPlaylistTask(std::weak_ptr<Data> data, std::shared_ptr<UploadAudioDataTask> upload,
                                    std::shared_ptr<const MergedTrack> track);

        std::shared_ptr<UploadAudioDataTask> upload_;
        std::shared_ptr<const MergedTrack> track_;
    };

    // Comes before the first delete of a playlist that leaves the watch:
    // forgets the uploads into its folder in the watch's record. Fails with
    // error 1 while the record cannot forget them, so that the deletes wait.
    class ForgetUploadsTask : public SavePlaylistTask {
    public:
        static std::shared_ptr<ForgetUploadsTask> create(const std::shared_ptr<Data>& data);

    protected:
        using SavePlaylistTask::work;
        TaskResult work(Data& data, const MV::ProgressCallback& progress) override;

    private:
        using SavePlaylistTask::SavePlaylistTask;
    };

    // Updates the cache and writes its changes. Fails where the playlist
    // stays on the watch as it was: a removal whose folder could not be
    // read, and an upload whose playlist file could not be.
    class SaveFinalPlaylistTask : public SavePlaylistTask {
    public:
        static std::shared_ptr<SaveFinalPlaylistTask> create(const std::shared_ptr<Data>& data);

    protected:
        using SavePlaylistTask::work;
        TaskResult work(Data& data, const MV::ProgressCallback& progress) override;

    private:
        using SavePlaylistTask::SavePlaylistTask;
    };
};

}  // namespace Music
