#pragma once

#include "music/library/MVSearchLocalPlaylistsOperation.h"

#include <memory>
#include <vector>

namespace searchtest {

// What one run of a search delivered.
struct Run {
    std::vector<std::vector<Music::LocalPlaylistInfo>> calls;
    bool completed = false;

    // Every delivered playlist, in delivery order.
    std::vector<Music::LocalPlaylistInfo> playlists() const {
        std::vector<Music::LocalPlaylistInfo> all;
        for (const auto& call : calls)
            all.insert(all.end(), call.begin(), call.end());
        return all;
    }
};

// Runs the operation on this thread, as a queue worker would.
inline Run run(const std::shared_ptr<MVSearchLocalPlaylistsOperation>& operation) {
    Run result;
    operation->setPlaylistsFoundCallback(
        [&result](const std::shared_ptr<Operation>&, const std::vector<Music::LocalPlaylistInfo>& playlists) {
            result.calls.push_back(playlists);
        });
    operation->setCompletion([&result](const std::shared_ptr<Operation>&) { result.completed = true; });
    operation->execute();
    return result;
}

}  // namespace searchtest
