#pragma once

#include "music/library/LocalPlaylist.h"
#include "music/library/LocalPlaylistInfo.h"
#include "toolkit/Operation.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Music {
class LocalTrackMetadataProvider;
class LocalTrackTable;
class TrackReaderProvider;
}  // namespace Music

// Loads the tracks of one playlist in the background for a playlists manager:
// reports the quick build from cached readers as an interim result when a
// full load follows, then stores the final playlist for the completion.
class MVLoadLocalPlaylistOperation : public Operation {
public:
    using ProgressCallback =
        std::function<void(const std::shared_ptr<Operation>&, const std::shared_ptr<const Music::LocalPlaylist>&)>;

    // The tracks are shared through the table, when one is given.
    static std::shared_ptr<MVLoadLocalPlaylistOperation> create(
        Music::LocalPlaylistInfo info, const std::shared_ptr<const Music::LocalPlaylist>& previous,
        const std::shared_ptr<Music::LocalTrackMetadataProvider>& metadataProvider,
        const std::shared_ptr<Music::TrackReaderProvider>& readerProvider,
        const std::shared_ptr<Music::LocalTrackTable>& trackTable = nullptr);

    ~MVLoadLocalPlaylistOperation() override;

    void setProgressCallback(const ProgressCallback& callback);

    // The identity text of the playlist being loaded.
    std::string identity() const;

    // The last playlist produced; empty until then, and for a refused input.
    std::shared_ptr<const Music::LocalPlaylist> result() const;

    // 0 is a soft stop: the load finishes the remaining entries cheaply from
    // the previous playlist and the reader cache, and still completes.
    void setContinueLoading(int value);

    // Reports nothing more: no interim result and no completion.
    void cancel() override;

protected:
    void main() override;

private:
    MVLoadLocalPlaylistOperation(Music::LocalPlaylistInfo info,
                                 const std::shared_ptr<const Music::LocalPlaylist>& previous,
                                 const std::shared_ptr<Music::LocalTrackMetadataProvider>& metadataProvider,
                                 const std::shared_ptr<Music::TrackReaderProvider>& readerProvider,
                                 const std::shared_ptr<Music::LocalTrackTable>& trackTable);

    void reportProgress(const std::shared_ptr<const Music::LocalPlaylist>& playlist);
    void setResult(const std::shared_ptr<const Music::LocalPlaylist>& playlist);

    ProgressCallback progressCallback;
    const Music::LocalPlaylistInfo playlistInfo;
    const std::shared_ptr<const Music::LocalPlaylist> previousPlaylist;
    const std::shared_ptr<Music::LocalTrackMetadataProvider> metadataProvider;
    const std::shared_ptr<Music::TrackReaderProvider> readerProvider;
    const std::shared_ptr<Music::LocalTrackTable> trackTable;
    std::shared_ptr<const Music::LocalPlaylist> result_;
    int continueLoading = 1;
    // Guards progressCallback, result_ and continueLoading.
    mutable std::recursive_mutex mutex;
};

namespace Music {

// A manager's playlists by identity text.
using LocalPlaylistMap = std::map<std::string, std::shared_ptr<const LocalPlaylist>>;

// Stores the playlist under its identity text. False for an empty playlist
// and when this very object is stored there already.
bool setPlaylist(LocalPlaylistMap& map, const std::shared_ptr<const LocalPlaylist>& playlist);
// True only when an entry was erased.
bool removePlaylist(LocalPlaylistMap& map, const std::string& identity);

// A manager's loads by identity text.
using LoadOperationMap = std::map<std::string, std::shared_ptr<MVLoadLocalPlaylistOperation>>;

// Cancels and drops the loads of playlists that are not in the map or are
// complete there; tells the others to stop early, so that they still complete
// with the playlist built so far.
void stopLoads(LoadOperationMap& loads, const LocalPlaylistMap& playlists);
// Cancels every load so that none reports anything more, and empties the map.
void abandonLoads(LoadOperationMap& loads);

}  // namespace Music
