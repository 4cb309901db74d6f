/*
 * Turns a playlists view and the selection into the coloured parts of a storage bar and the
 * capacity they are drawn against. inputs() gathers what is needed from the view, and build() then
 * works from that struct, asking the selection through a callback. build() adds parts for the
 * other services first and for the playlists after them, with measure() filling in the two sizes
 * of a playlist. A running sum of those sizes keeps the capacity from falling below what the bar
 * has to hold.
 */
#include "music/context/window/MVStorageSegments.h"

#include "music/context/MVAllPlaylistsInfo.h"
#include "music/context/MVPlaylistsSelection.h"
#include "music/context/texts/MVMusicStrings.h"
#include "music/context/texts/MVUIColors.h"
#include "music/context/texts/MVWindowText.h"
#include "music/library/MVUniversalPlaylist.h"
#include "music/sync/tasks/SyncServiceOperation.h"
#include "music/sync/tracker/StorageInfo.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

enum SegmentStringId : unsigned {
    OnePlaylist = 156,
    PlaylistsCount = 157,
};

// Only an empty code gives way to the fallback; other text goes to the hex conversion as it is.
uint32_t colorOr(const std::string& code, const char* fallback) {
    return MVUIColors::colorRefFromHex(code.empty() ? std::string(fallback) : code);
}

double notBelowZero(double value) {
    return std::max(value, 0.0);
}

// The bytes of a service as a figure of the bar: a count beyond 63 bits
// cannot be true of a watch and is unknown (0).
int64_t allocatedFigure(uint64_t bytes) {
    return bytes > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? 0 : static_cast<int64_t>(bytes);
}

// used + bytes, held at the largest 64-bit figure: only figures that cannot
// be true reach it, and the bar then still draws.
int64_t addUsed(int64_t used, int64_t bytes) {
    // build() passes figures of zero or more, so an overflow can only be upward and the largest
    // figure is the right one to hold at.
    int64_t sum = 0;
    return __builtin_add_overflow(used, bytes, &sum) ? std::numeric_limits<int64_t>::max() : sum;
}

int64_t addUsed(int64_t used, double bytes) {
    // The sum is formed in floating point and truncated back to 64 bits.
    const double sum = static_cast<double>(used) + bytes;
    // The bound is 2^63, one above the largest int64_t, which has no exact double. Converting a
    // double at or above it would be undefined, so the test comes before the cast.
    return sum < 9223372036854775808.0 ? static_cast<int64_t>(sum) : std::numeric_limits<int64_t>::max();
}

}  // namespace

MVStorageSegments::Inputs MVStorageSegments::inputs(const std::shared_ptr<const MVAllPlaylistsInfo>& info,
                                                    const std::shared_ptr<MVPlaylistsSelection>& selection) {
    Inputs inputs;
    // Set before the view is checked, so the callback is there even without a view. It shares
    // ownership of the selection and asks it when called, so build() gets the answer of that
    // moment.
    if (selection)
        inputs.isSelected = [selection](const std::string& identity) { return selection->isSelected(identity); };
    if (!info)
        return inputs;
    inputs.storageInfo = info->storageInfo();
    inputs.playlists = info->storagePlaylists();
    const std::shared_ptr<Music::SyncServiceOperation> operation = info->currentOperation();
    // An operation without a playlist is not an upload and leaves runningUpload empty. The status
    // is taken once, so both byte counts come from the same reading.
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
        // below; counting it too would add the same bytes twice.
        if (!service || service == music || allocatedFigure(service->info.allocatedBytes) == 0)
            continue;
        const Site::ServiceInfo& info = service->info;
        const int64_t allocated = allocatedFigure(info.allocatedBytes);
        auto segment = std::make_unique<MVMusicDiskSpaceIndicatorSegment>();
        segment->firstSize = static_cast<double>(allocated);
        segment->title = QString::fromStdString(info.serviceName);
        segment->color = colorOr(info.storageBarColorCode, ServiceColor);
        segment->detail = QString::fromStdString(
            info.numEntities == 1 ? MVMusicStrings::loadString(OnePlaylist)
                                  : MVWindowText::format(MVMusicStrings::loadString(PlaylistsCount),
                                                         static_cast<unsigned long>(static_cast<uint32_t>(info.numEntities))));
        used = addUsed(used, allocated);
        result.segments.push_back(std::move(segment));
    }
    // Without a music service the playlists get no segments, whatever the inputs hold.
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
            // Pending bytes count as used, so an upload larger than the free space still fits on
            // the bar.
            used = addUsed(used, segment->firstSize + segment->secondSize);
            result.segments.push_back(std::move(segment));
        }
    }
    // The larger figure wins: with a total of 1000 and 1150 used or pending the capacity is 1150,
    // and the segments never add up to more than the bar.
    result.capacity = notBelowZero(static_cast<double>(
        std::max(static_cast<int64_t>(inputs.storageInfo->totalBytes), used)));
    return result;
}

void MVStorageSegments::measure(const Inputs& inputs, const MVUniversalPlaylist& playlist,
                                MVMusicDiskSpaceIndicatorSegment& segment) {
    const std::shared_ptr<Music::MergedPlaylist> merged = playlist.mergedPlaylist();
    // While its upload runs, a playlist is measured by the upload's progress: 400 of 1000 bytes
    // done gives sizes 400 and 600. With a total of 0 this step leaves both sizes untouched.
    if (inputs.runningUpload && playlist.syncOperation()) {
        const double total = static_cast<double>(inputs.runningUpload->totalBytes);
        const double done = static_cast<double>(inputs.runningUpload->doneBytes);
        if (total != 0) {
            segment.firstSize = notBelowZero(done);
            segment.secondSize = total > done ? total - done : 0;
        }
        // Local bytes beyond the upload's total are not part of this transfer and count as
        // present. With 1500 local, 1000 total and 400 done, the first size becomes 900, and with
        // the 600 pending the segment makes up the full 1500.
        if (merged->local) {
            const double local = static_cast<double>(merged->localSizeInBytes());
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
    // For a selected playlist that differs from the watch, the used part is capped by the local
    // size: 300 local and 500 remote gives 300. Unselected, it keeps the 500 the watch holds now.
    if (merged->local && selected)
        segment.firstSize = notBelowZero(std::min(static_cast<double>(merged->localSizeInBytes()), remote));
    else
        segment.firstSize = notBelowZero(remote);
    // Only selected playlists show bytes to come.
    if (selected)
        segment.secondSize = notBelowZero(static_cast<double>(merged->bytesToTransfer()));
}
