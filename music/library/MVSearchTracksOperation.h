#pragma once

#include "music/library/LocalTrackInfo.h"
#include "toolkit/Operation.h"

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Turns the files and folders that the user drops on an internal playlist, or
// picks in the add-files dialog, into track records. Files are taken when
// their extension is an audio extension; folders are walked with all their
// sub-folders. Every accepted track is delivered at once, alone, through the
// tracks-found callback on the search's thread.
class MVSearchTracksOperation : public Operation {
public:
    using TracksFoundCallback =
        std::function<void(const std::shared_ptr<Operation>&, const std::vector<Music::LocalTrackInfo>&)>;

    ~MVSearchTracksOperation() override;

    // The paths are searched in the given order; duplicates are kept.
    static std::shared_ptr<MVSearchTracksOperation> create(const std::string& playlistId,
                                                           const std::vector<std::string>& paths);

    // The lower-case audio extensions, without their dots.
    static std::set<std::string> supportedExtensions();

    // Replaces the callback; set it before the operation is queued.
    void setTracksFoundCallback(const TracksFoundCallback& callback);

    // The internal playlist the tracks are meant for.
    std::string playlistId() const;

protected:
    MVSearchTracksOperation(const std::string& playlistId, const std::vector<std::string>& paths);

    void main() override;

    virtual void search();

    // Ignores a track without a path, and everything once cancelled.
    virtual void addFoundTrack(const Music::LocalTrackInfo& track);

private:
    void searchInFolder(const std::string& folder);
    // Every file below the folder, a sub-folder's files at the place of the
    // sub-folder's entry; empty when the folder cannot be listed.
    std::vector<std::string> listFiles(const std::string& folder);
    void takeFile(const std::string& path, const std::set<std::string>& extensions);
    Music::LocalTrackInfo makeTrack(const std::string& path) const;
    void flush();

    const std::vector<std::string> paths_;
    const std::string playlistId_;
    mutable std::recursive_mutex mutex_;
    std::vector<Music::LocalTrackInfo> foundTracks_;
    TracksFoundCallback tracksFoundCallback_;
};
