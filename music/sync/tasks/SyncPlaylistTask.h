#pragma once

#include "music/sync/tasks/CompoundSyncTask.h"
#include "music/sync/watchlibrary/UploadRecord.h"
#include "toolkit/Clock.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace WebDav {
class RequestsSender;
}

namespace Music {

class MergedPlaylist;
class MergedTrack;
class PersonalMusicCache;
class RemotePlaylist;
class ServerFailureStreak;
class SyncTrackTask;
class TransferredPlaylist;
class UploadAudioDataTask;

// The plan of one playlist on the watch and its execution: create its
// folder, save its file, per track the deletes, the upload and a save of the
// cache, then the final save; or, for a playlist only on the watch, the
// final save removes its file and folder. The saves keep the watch library
// cache describing what really is on the watch, and a written playlist file
// never lists an audio file whose upload has not completed. The saves after
// the tracks also write the library now and then, so that a watch lost in
// the middle keeps the whole files it received.
class SyncPlaylistTask : public CompoundSyncTask {
public:
    class FileTasksManager;
    struct Helper;

    // What the playlist task and its save tasks share.
    struct Data {
        std::shared_ptr<PersonalMusicCache> cache;
        std::shared_ptr<WebDav::RequestsSender> sender;
        std::shared_ptr<const MergedPlaylist> playlist;
        std::vector<std::shared_ptr<SyncTrackTask>> trackTasks;
        std::shared_ptr<FileTasksManager> files;
        // The playlist file on the watch.
        std::string path;
        // The watch's copy as the cache last described it: this playlist, or
        // the transferred playlist at this version when the cache holds that.
        std::shared_ptr<const RemotePlaylist> remotePlaylist;
        std::optional<uint64_t> transferredVersion;
        // What paces the writes of the library between the tracks.
        std::shared_ptr<MV::Clock> clock;
        // When a save after a track last wrote the library.
        std::optional<std::chrono::system_clock::time_point> lastRewrite;
        // What the saves after the tracks keep from one to the next; made by
        // the first of them.
        std::shared_ptr<TransferredPlaylist> transferred;
        // The run's count of uploads the watch failed in a row.
        std::shared_ptr<ServerFailureStreak> serverFailures;
        // The usable entries' ids by their tracks' keys, in playlist order
        // within a key, as views into the playlist's tracks; made when the
        // first upload is noted.
        std::optional<std::vector<std::pair<std::string_view, std::string_view>>> entriesByKey;
    };

    // The shortest time between two writes of the library after tracks:
    // each write holds the all-tracks playlist, which grows with the library.
    static constexpr std::chrono::seconds rewriteInterval{30};

    // Empty when any argument is empty.
    static std::shared_ptr<SyncPlaylistTask> build(const std::shared_ptr<const MergedPlaylist>& playlist,
                                                   const std::shared_ptr<PersonalMusicCache>& cache,
                                                   const std::shared_ptr<WebDav::RequestsSender>& sender,
                                                   std::shared_ptr<MV::Clock> clock = nullptr,
                                                   std::shared_ptr<ServerFailureStreak> serverFailures = nullptr);

    // key + ".sbc".
    static std::string audioFileName(const std::string& key);

    // The playlist that lists exactly what is on the watch at this moment:
    // tracks whose upload completed, tracks not yet deleted, and the watch's
    // earlier copies of tracks still to be sent. Empty for a playlist that
    // leaves the watch or has no usable path.
    static std::shared_ptr<const RemotePlaylist> buildRemotePlaylist(const Data& data);
    // Brings the transferred playlist, the same playlist kept from one track
    // to the next, up to date after a track; true when it lists a file on
    // the watch.
    static bool updateTransferredPlaylist(Data& data);

    // What the upload record is to say of the track's upload but its
    // length. Made when the upload is noted, not when it is planned: a large
    // plan spent much of its time on the records of every upload. Every
    // completed upload is noted, so the entries are found through an index
    // made once a plan rather than by a walk of the playlist each time.
    static UploadRecord::Upload recordedUpload(Data& data, const MergedTrack& track,
                                               const UploadAudioDataTask& upload);

    // The error of the first track, in plan order, whose upload failed
    // although the plan went on; none when every upload that ran reached
    // the watch.
    std::optional<int> transferError() const;

    const std::shared_ptr<const MergedPlaylist>& playlist() const;
    const std::vector<std::shared_ptr<SyncTrackTask>>& trackTasks() const;
    std::shared_ptr<const RemotePlaylist> remotePlaylist() const;
    // What gives remotePlaylist() as it is now, when called: made after a
    // track only if someone reads it.
    std::function<std::shared_ptr<const RemotePlaylist>()> remotePlaylistReader() const;
    // The playlist as the watch's files hold it, whatever this task meant
    // to write; none when the watch holds no file of it.
    std::shared_ptr<const RemotePlaylist> playlistOnWatch() const;
    const std::shared_ptr<Data>& data() const { return data_; }

protected:
    // After a failure or a cancellation the cache is brought in line with
    // what was really written, without writing anything.
    void afterRun() override;

private:
    SyncPlaylistTask(std::shared_ptr<Data> data, std::shared_ptr<InnerTask> inner);

    static void planUpload(const std::shared_ptr<Data>& data, std::vector<MV::CompoundTask::Entry>& entries);
    static void planTracks(const std::shared_ptr<Data>& data, std::vector<MV::CompoundTask::Entry>& entries);
    static void planDelete(const std::shared_ptr<Data>& data, std::vector<MV::CompoundTask::Entry>& entries);

    std::shared_ptr<Data> data_;
};

}  // namespace Music
