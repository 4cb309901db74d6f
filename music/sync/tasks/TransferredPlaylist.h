#pragma once

#include "music/library/LocalPlaylist.h"
#include "music/library/RemotePlaylist.h"
#include "music/sync/engine/Task.h"
#include "music/sync/watchlibrary/RemotePlaylistUpdater.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Music {

class MergedTrack;
class UploadAudioDataTask;

// The watch's copy of one local item at this moment of a plan: the uploaded
// file once its upload completed, the watch's earlier copy while its upload
// or delete has not run, the local metadata over an unchanged file. Empty
// when the watch holds nothing for it. The removal is the task that deletes
// the earlier copy; only its state counts.
RemoteTrackPtr transferredTrack(const LocalTrack* local, const MergedTrack& merged, const UploadAudioDataTask* upload,
                                const MV::Task* removal);

// The playlist that lists what is on the watch while a plan runs, kept from
// one track to the next. After a track only the items whose upload or delete
// changed state are decided again, and the playlist itself is made only when
// read: the cache writes it every so often, the screens read it when they
// show it, and making it after every track made a sync quadratic in the
// playlist's length. It is read from any thread; it is updated on the plan's.
class TransferredPlaylist : public RemotePlaylistUpdater::Source {
public:
    // One local item of the playlist with the tasks that decide its copy.
    struct Entry {
        LocalPlaylist::ItemPtr item;
        std::shared_ptr<const MergedTrack> merged;
        std::shared_ptr<UploadAudioDataTask> upload;
        std::shared_ptr<MV::Task> removal;
    };

    // The entries in the local playlist's order, and the playlist's
    // description and file path.
    TransferredPlaylist(std::shared_ptr<const Playlist> description, std::string path, std::vector<Entry> entries);

    // Decides again the items whose tasks ran since the last update; true
    // when an item has a file on the watch.
    bool update();
    // Counts the updates that changed what the watch holds.
    uint64_t version() const;
    // The playlist as the watch held it at a version, the current one or
    // the one before; empty when no item had a file on the watch.
    std::shared_ptr<const RemotePlaylist> playlistAt(uint64_t version);

    const std::string& remotePath() const override { return path_; }
    const PlaylistDescription& description() const override { return description_->description; }
    std::shared_ptr<const RemotePlaylist> playlist() override;

private:
    struct Row {
        Entry entry;
        bool usable = false;
        RemoteTrackPtr track;
        // The copy before the version that decided the current one.
        RemoteTrackPtr earlier;
        uint64_t decidedAt = 0;
        MV::Task::State uploadState = MV::Task::State::NotStarted;
        MV::Task::State removalState = MV::Task::State::NotStarted;
    };

    void decide(Row& row);
    void hold(const RemoteTrackPtr& track);
    void release(const RemoteTrackPtr& track);
    std::shared_ptr<const RemotePlaylist> make(uint64_t version) const;

    const std::shared_ptr<const Playlist> description_;
    const std::string path_;
    mutable std::mutex mutex_;
    std::vector<Row> rows_;
    // How many rows hold each watch copy, and how many of the copies held
    // are files on the watch: a copy held twice lists only its first item.
    std::unordered_map<const RemoteTrack*, int> holders_;
    int presentCopies_ = 0;
    uint64_t version_ = 0;
    // The playlists made, by version.
    std::map<uint64_t, std::shared_ptr<const RemotePlaylist>> made_;
};

}  // namespace Music
