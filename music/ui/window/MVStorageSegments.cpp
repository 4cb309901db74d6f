/*
 * Turns a snapshot of the library and the user's selection into the coloured segments of the
 * storage bar. The inputs are first gathered into plain values; the build then adds one segment
 * for each other service that occupies space and one for each playlist, and sums them to find the
 * bar's capacity. A playlist's segment has two sizes, the part counted as present and the part
 * still to come, which depend on its sync state, its selection and a running upload.
 */
#include "music/ui/window/MVStorageSegments.h"

#include "music/context/MVAllPlaylistsInfo.h"
#include "music/context/MVPlaylistsSelection.h"
#include "music/library/MVUniversalPlaylist.h"
#include "music/sync/StorageInfo.h"
#include "music/sync/SyncServiceOperation.h"
#include "music/ui/kit/MVMusicStrings.h"
#include "music/ui/kit/MVUIColors.h"
#include "music/ui/window/MVWindowText.h"

#include <algorithm>

namespace {

enum SegmentStringId : unsigned {
    OnePlaylist = 156,
    PlaylistsCount = 157,
};

uint32_t colorOr(const std::string& code, const char* fallback) {
    return MVUIColors::colorRefFromHex(code.empty() ? std::string(fallback) : code);
}

double notBelowZero(double value) {
    return std::max(value, 0.0);
}

}  // namespace

MVStorageSegments::Inputs MVStorageSegments::inputs(const std::shared_ptr<const MVAllPlaylistsInfo>& info,
                                                    const std::shared_ptr<MVPlaylistsSelection>& selection) {
    Inputs inputs;
    // The lambda holds the selection by shared pointer, so it lives as long as these inputs.
    // Without a selection the function stays empty and measure treats each playlist as not
    // selected.
    if (selection)
        inputs.isSelected = [selection](const std::string& identity) { return selection->isSelected(identity); };
    if (!info)
        return inputs;
    inputs.storageInfo = info->storageInfo();
    inputs.playlists = info->storagePlaylists();
    const std::shared_ptr<Music::SyncServiceOperation> operation = info->currentOperation();
    // An operation that has no playlist leaves runningUpload unset, so its byte counts are not
    // drawn as an upload.
    if (operation && operation->playlist()) {
        const Music::SyncServiceOperation::Status status = operation->status();
        inputs.runningUpload = RunningUpload{status.totalBytes, status.doneBytes};
    }
    return inputs;
}

MVStorageSegments::Result MVStorageSegments::build(const Inputs& inputs) {
    Result result;
    if (!inputs.storageInfo)
        return result;
    int64_t used = 0;
    const std::shared_ptr<const Site::OxelService> music = Music::findReservedItem(inputs.storageInfo);
    for (const std::shared_ptr<const Site::OxelService>& service : inputs.storageInfo->services) {
        // The music service is left out here because its space is shown playlist by playlist
        // below; counting it twice would inflate the used total.
        if (!service || service == music || service->info.allocatedBytes == 0)
            continue;
        const Site::ServiceInfo& info = service->info;
        auto segment = std::make_unique<MVMusicDiskSpaceIndicatorSegment>();
        segment->firstSize = notBelowZero(static_cast<double>(info.allocatedBytes));
        segment->title = QString::fromStdString(info.serviceName);
        segment->color = colorOr(info.storageBarColorCode, ServiceColor);
        segment->detail = QString::fromStdString(
            info.numEntities == 1 ? MVMusicStrings::loadString(OnePlaylist)
                                  : MVWindowText::format(MVMusicStrings::loadString(PlaylistsCount),
                                                         static_cast<unsigned long>(static_cast<uint32_t>(info.numEntities))));
        used += static_cast<int64_t>(info.allocatedBytes);
        result.segments.push_back(std::move(segment));
    }
    if (music) {
        const uint32_t musicColor = colorOr(music->info.storageBarColorCode, MusicColor);
        for (const std::shared_ptr<MVUniversalPlaylist>& playlist : inputs.playlists) {
            if (!playlist)
                continue;
            auto segment = std::make_unique<MVMusicDiskSpaceIndicatorSegment>();
            segment->title = QString::fromStdString(playlist->name());
            segment->detail = QString::fromStdString(MVMusicStrings::playlistSummary(playlist));
            segment->color = musicColor;
            measure(inputs, *playlist, *segment);
            // The bytes still to come count as used too, so that the capacity below has room for
            // both parts of each segment.
            used = static_cast<int64_t>(static_cast<double>(used) + segment->firstSize + segment->secondSize);
            result.segments.push_back(std::move(segment));
        }
    }
    // The segments may add up to more than the watch reports: with 100 in total, 30 for services
    // and 80 for playlists the capacity becomes 110, so the segments never exceed the bar.
    result.capacity = notBelowZero(static_cast<double>(
        std::max(static_cast<int64_t>(inputs.storageInfo->totalBytes), used)));
    return result;
}

void MVStorageSegments::measure(const Inputs& inputs, const MVUniversalPlaylist& playlist,
                                MVMusicDiskSpaceIndicatorSegment& segment) {
    const std::shared_ptr<Music::MergedPlaylist> merged = playlist.mergedPlaylist();
    if (inputs.runningUpload && playlist.syncOperation()) {
        const double total = static_cast<double>(inputs.runningUpload->totalBytes);
        const double done = static_cast<double>(inputs.runningUpload->doneBytes);
        // With 100 bytes in total and 40 done the sizes are 40 and 60. A done count beyond the
        // total leaves nothing to come instead of a negative size.
        if (total != 0) {
            segment.firstSize = notBelowZero(done);
            segment.secondSize = total > done ? total - done : 0;
        }
        if (merged->local) {
            const double local = static_cast<double>(merged->localSizeInBytes());
            // What the local copy has beyond the upload's total counts as present: local 150,
            // total 100 and done 40 give 90 present and 60 to come, 150 together.
            if (local > total)
                segment.firstSize = notBelowZero(segment.firstSize + local - total);
        }
        return;
    }
    const double remote = static_cast<double>(merged->remoteSizeInBytes());
    if (merged->state == Music::MergedPlaylist::InSync) {
        segment.firstSize = notBelowZero(remote);
        return;
    }
    const std::string identity = playlist.identity();
    const bool selected = !identity.empty() && inputs.isSelected && inputs.isSelected(identity);
    // A selected playlist with a local copy shows the smaller of its two sizes, with the bytes to
    // transfer as its second part: local 80, remote 100 and 20 to transfer give 80 and 20. An
    // unselected one shows its remote size alone.
    if (merged->local && selected)
        segment.firstSize = notBelowZero(std::min(static_cast<double>(merged->localSizeInBytes()), remote));
    else
        segment.firstSize = notBelowZero(remote);
    if (selected)
        segment.secondSize = notBelowZero(static_cast<double>(merged->bytesToTransfer()));
}
