#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>

// The music window's view of one running operation of the device's sync
// service.
class MVUniversalPlaylistSyncOperation {
public:
    enum Kind : int {
        // Uploads a local playlist.
        Upload = 1,
        // Deletes a playlist from the watch.
        Delete = 2,
    };

    // Copies what the window reads of the operation's status: the item id
    // texts of the tracks it handles (the same texts as
    // MVUniversalPlaylistTrack::key) and its optional text.
    static std::shared_ptr<MVUniversalPlaylistSyncOperation> create(int kind, const std::set<std::string>& trackIds,
                                                                    const std::optional<std::string>& detail);

    int kind() const { return kind_; }
    // The operation's optional text; "" when it has none.
    std::string detail() const { return detail_; }
    // False for an empty key; else whether the operation handles the track.
    bool containsTrack(const std::string& key) const;

private:
    MVUniversalPlaylistSyncOperation(int kind, const std::set<std::string>& trackIds, std::string detail);

    int kind_;
    std::string detail_;
    std::set<std::string> trackIds_;
};
