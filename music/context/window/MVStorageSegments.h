#pragma once

#include "music/context/texts/MVMusicDiskSpaceIndicatorSegment.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MVAllPlaylistsInfo;
class MVPlaylistsSelection;
class MVUniversalPlaylist;

namespace Music {
class StorageInfo;
}

// What the music window's storage bar shows: one segment per other service
// on the watch, then one per playlist in the music colour, with the bytes in
// use and the bytes still to come, and the capacity the bar is measured
// against.
class MVStorageSegments {
public:
    using Segments = std::vector<std::unique_ptr<MVMusicDiskSpaceIndicatorSegment>>;

    // The bytes of the upload that runs, as its status tells them.
    struct RunningUpload {
        uint64_t totalBytes = 0;
        uint64_t doneBytes = 0;
    };

    struct Inputs {
        // Empty without a loaded view or without storage figures.
        std::shared_ptr<const Music::StorageInfo> storageInfo;
        // The view's storage playlists, in order.
        std::vector<std::shared_ptr<MVUniversalPlaylist>> playlists;
        // Present while an upload runs.
        std::optional<RunningUpload> runningUpload;
        // Whether the identity is among the selected playlists.
        std::function<bool(const std::string& identity)> isSelected;
    };

    struct Result {
        Segments segments;
        double capacity = 0;
    };

    static constexpr const char* ServiceColor = "#2dbe59";
    static constexpr const char* MusicColor = "#7340d9";

    // Reads the inputs from a view and the selection; either may be empty.
    static Inputs inputs(const std::shared_ptr<const MVAllPlaylistsInfo>& info,
                         const std::shared_ptr<MVPlaylistsSelection>& selection);
    static Result build(const Inputs& inputs);

private:
    // The used and pending bytes of one playlist's segment.
    static void measure(const Inputs& inputs, const MVUniversalPlaylist& playlist,
                        MVMusicDiskSpaceIndicatorSegment& segment);
};
