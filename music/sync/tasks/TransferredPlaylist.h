#pragma once

#include "music/library/LocalPlaylist.h"
#include "music/library/RemotePlaylist.h"
#include "music/sync/engine/Task.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Music {

class DeleteTask;
class MergedTrack;
class UploadAudioDataTask;

// The watch's copy of one local item at this moment of a plan: the uploaded
// file once its upload completed, the watch's earlier copy while its upload
// or delete has not run, the local metadata over an unchanged file. Empty
// when the watch holds nothing for it.
RemoteTrackPtr transferredTrack(const LocalTrack* local, const MergedTrack& merged, const UploadAudioDataTask* upload,
                                const DeleteTask* removal);

// The playlist that lists what is on the watch while a plan runs, kept from
// one track to the next. Building it anew after every track made a sync
// quadratic in the playlist's length: only the items whose upload or delete
// changed state are decided again, and the last playlist is copied with
// them replaced. Anything a replacement cannot express (an item that comes
// or goes, a watch copy shared by several items) builds the whole playlist
// again, exactly as the plan's full build does.
class TransferredPlaylist {
public:
    // One local item of the playlist with the tasks that decide its copy.
    struct Entry {
        LocalPlaylist::ItemPtr item;
        std::shared_ptr<const MergedTrack> merged;
        std::shared_ptr<UploadAudioDataTask> upload;
        std::shared_ptr<DeleteTask> removal;
    };

    // The entries in the local playlist's order, and the playlist's
    // description and file path.
    TransferredPlaylist(std::shared_ptr<const Playlist> description, std::string path, std::vector<Entry> entries);

    // The playlist as the watch holds it now; empty when no item has a file
    // on the watch.
    std::shared_ptr<const RemotePlaylist> update();

private:
    struct Row {
        Entry entry;
        bool usable = false;
        RemoteTrackPtr track;
        MV::Task::State uploadState = MV::Task::State::NotStarted;
        MV::Task::State removalState = MV::Task::State::NotStarted;
        // Index of its item in the last playlist; -1 when left out.
        int position = -1;
    };

    void decide(Row& row);
    std::shared_ptr<const RemotePlaylist> rebuild();
    // Nothing when a replacement cannot express the change.
    std::shared_ptr<const RemotePlaylist> replace(const std::vector<std::pair<Row*, RemoteTrackPtr>>& changes);

    std::shared_ptr<const Playlist> description_;
    std::string path_;
    std::vector<Row> rows_;
    // How many rows hold each watch copy: a copy held twice keeps only its
    // first item.
    std::unordered_map<const RemoteTrack*, int> holders_;
    std::shared_ptr<const RemotePlaylist> last_;
    bool built_ = false;
};

}  // namespace Music
