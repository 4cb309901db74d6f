/*
 * Keeps the user's own playlists in two forms: records in playlistInfos_, as the store writes
 * them, and playlists in playlists_ with their loaded tracks. An edit changes both under mutex_
 * and writes the record through to MVInternalPlaylistStore at once. Track searches and track loads
 * run as operations registered in work_; a search adds its finds to a record and starts a load,
 * and a load puts its result into playlists_. reload replaces the records from the store and
 * starts loads for them, and the state returns to Idle when no load is left. Direct notices to
 * listeners go out after mutex_ is released.
 */
#include "music/library/MVInternalPlaylistsManager.h"

#include "music/audio/MVLocalTrackMetadataProvider.h"
#include "music/audio/MVTrackReaderProvider.h"
#include "music/library/MVInternalPlaylistStore.h"
#include "music/library/MVSearchTracksOperation.h"
#include "music/library/PlaylistSourceType.h"
#include "platform/ui/StringTable.h"
#include "settings/RegionalSettings.h"
#include "toolkit/LogRoute.h"
#include "toolkit/MVMusicUtils.h"
#include "toolkit/MVScopedRecursiveLock.h"
#include "toolkit/WinToolkit.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cctype>
#include <ctime>

namespace {

const char kInternalManagerTag[] = "MVInternalPlaylistsManager";
const unsigned kNewPlaylistNameId = 258;
const char kNewPlaylistNameFallback[] = "New Playlist #%d";
const uint32_t kNotifyDelayMs = 10;

// The sizes are compared first because this form of std::equal reads b for the whole length of a.
// The cast to unsigned char keeps toupper within its defined range for bytes above 0x7F.
bool equalsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// A track without id goes by its path. deleteTrack and moveTrack use one id both with findEntry,
// which compares the record's itemKey, and with this key, so the two have to agree.
const std::string& itemKey(const Music::LocalTrack& track) {
    return track.trackId.empty() ? track.path.str() : track.trackId.str();
}

// The first entry with the track id as its item key, compared without regard
// to case.
std::vector<Music::LocalTrackInfo>::iterator findEntry(Music::LocalPlaylistInfo& record, const std::string& trackId) {
    return std::find_if(record.tracks.begin(), record.tracks.end(),
                        [&](const Music::LocalTrackInfo& track) { return equalsNoCase(track.itemKey(), trackId); });
}

// Metadata counts too: a file found again with another title is a different entry.
bool sameEntry(const Music::LocalTrackInfo& a, const Music::LocalTrackInfo& b) {
    return a.metadata == b.metadata && a.path == b.path && a.sourceId == b.sourceId;
}

// boost::format throws when the pattern has a broken directive or does not take exactly one
// argument, which a text from the string table may do. The fallback pattern then turns 3 into "New
// Playlist #3".
std::string formatNewPlaylistName(const std::string& pattern, int number) {
    try {
        return (boost::format(pattern) % number).str();
    } catch (const boost::io::format_error&) {
        return (boost::format(kNewPlaylistNameFallback) % number).str();
    }
}

// reload has to come first: the store's list is what its last reload read, and saving or removing
// a playlist leaves that list as it was.
std::vector<Music::LocalPlaylistInfo> readInternalPlaylistStore() {
    MVInternalPlaylistStore& store = MVInternalPlaylistStore::instance();
    store.reload();
    return store.playlists();
}

}  // namespace

const char* MVInternalPlaylistsManager::stateName(State state) {
    switch (state) {
    case Idle:
        return "Idle";
    case SearchingTracks:
        return "SearchingTracks";
    case LoadingTracks:
        return "LoadingTracks";
    }
    return "Unknown";
}

// Without a readStore the shared store is read. Nothing is loaded yet; playlists come in with
// reload or createPlaylist.
MVInternalPlaylistsManager::MVInternalPlaylistsManager(std::shared_ptr<MV::Clock> clock, StoreReader readStore)
    : readStore_(readStore ? std::move(readStore) : StoreReader(readInternalPlaylistStore)),
      work_(
          this, clock, kNotifyDelayMs, [](MVSearchTracksOperation& search) { search.setTracksFoundCallback(nullptr); },
          [this](const std::shared_ptr<Operation>& load, const std::shared_ptr<const Music::LocalPlaylist>& playlist) {
              loadProgress(load, playlist);
          },
          [this](const std::shared_ptr<Operation>& load) { loadCompleted(load); }) {
    trackReaderProvider_ = MVTrackReaderProvider::create();
    metadataProvider_ = MVLocalTrackMetadataProvider::create();
}

MVInternalPlaylistsManager::~MVInternalPlaylistsManager() {
    // The callbacks given to work_ hold a bare this, so its work is ended here, while the members
    // they use still exist.
    work_.shutDown(mutex_);
}

std::shared_ptr<const Music::LocalPlaylist> MVInternalPlaylistsManager::createPlaylist(const std::string& name) {
    logInfoFormat("[%s] Creating playlist %s", kInternalManagerTag, name.c_str());
    Music::LocalPlaylistInfo record;
    record.description.identity =
        Music::PlaylistIdentity(MVMusicUtils::machineId(), MovaroWinToolkit::CreateGuidString(), "database");
    record.description.name = name;
    record.description.sourceType = Music::PlaylistSourceType::Database;
    record.description.creationTime = static_cast<int64_t>(std::time(nullptr));

    Music::LocalPlaylist::Builder builder;
    builder.playlist()->description = record.description;
    std::shared_ptr<const Music::LocalPlaylist> playlist = builder.build();
    {
        MVScopedRecursiveLock lock(mutex_);
        playlistInfos_.push_back(record);
        storeRecord(record);
        Music::setPlaylist(playlists_, playlist);
        work_.changed();
    }
    return playlist;
}

std::string MVInternalPlaylistsManager::nextNewPlaylistName() {
    int number = 0;
    {
        MVScopedRecursiveLock lock(mutex_);
        // Counts calls, not playlists made. reload sets the counter to the number of records, so
        // with 4 stored playlists the next name gets 5.
        number = ++newPlaylistCounter_;
    }
    std::string pattern = platform::ui::StringTable::loadString(kNewPlaylistNameId, RegionalSettings::threadUILanguage());
    if (pattern.empty())
        pattern = kNewPlaylistNameFallback;
    return formatNewPlaylistName(pattern, number);
}

void MVInternalPlaylistsManager::deletePlaylist(const std::string& playlistId) {
    logInfoFormat("[%s] Deleting playlist with id %s", kInternalManagerTag, playlistId.c_str());
    {
        MVScopedRecursiveLock lock(mutex_);
        if (!Music::removePlaylist(playlists_, playlistId))
            return;
        auto record = findRecord(playlistId);
        if (record != playlistInfos_.end()) {
            // A copy, since erase destroys the record and unstoreRecord still needs its identity.
            const Music::LocalPlaylistInfo removed = *record;
            playlistInfos_.erase(record);
            logInfoFormat("[%s] playlist '%s'(id %s) has been deleted", kInternalManagerTag, removed.description.name.c_str(),
                          playlistId.c_str());
            unstoreRecord(removed);
        }
        // A search or load still running would otherwise put the deleted
        // playlist back when it reports.
        auto& searches = work_.searches();
        for (auto search = searches.begin(); search != searches.end();) {
            if (equalsNoCase((*search)->playlistId(), playlistId)) {
                (*search)->setTracksFoundCallback(nullptr);
                (*search)->cancel();
                search = searches.erase(search);
            } else {
                ++search;
            }
        }
        // A load taken out here can no longer put its result in: loadProgress and loadCompleted
        // drop the reports of an unregistered load.
        auto load = work_.loads().find(playlistId);
        if (load != work_.loads().end()) {
            load->second->setProgressCallback(nullptr);
            load->second->cancel();
            work_.loads().erase(load);
        }
        work_.changed();
    }
    // The load removed may have been the last one, and loadCompleted no longer sets Idle for it.
    // Done after the lock is released, as a change of state calls listeners.
    idleWhenLoaded();
}

void MVInternalPlaylistsManager::renamePlaylist(const std::string& playlistId, const std::string& newName) {
    if (newName.empty())
        return;
    logInfoFormat("[%s]Renaming playlist with id %s ; new name '%s'", kInternalManagerTag, playlistId.c_str(), newName.c_str());
    MVScopedRecursiveLock lock(mutex_);
    auto old = playlists_.find(playlistId);
    auto record = findRecord(playlistId);
    // A change of case alone counts as no change.
    if (old == playlists_.end() || record == playlistInfos_.end() ||
        equalsNoCase(record->description.name, newName))
        return;
    // Holds the loaded tracks beyond the erase; they go into the renamed playlist without being
    // read again.
    const std::shared_ptr<const Music::LocalPlaylist> previous = old->second;
    playlists_.erase(old);
    record->description.name = newName;
    // The identity does not depend on the name, so the store still finds the old element although
    // the record already has the new one.
    unstoreRecord(*record);
    storeRecord(*record);
    bool changed = false;
    putRebuilt(*record, previous->tracks, changed);
    if (changed) {
        logInfoFormat("[%s] playlist with id %s has been renamed", kInternalManagerTag, playlistId.c_str());
        work_.changed();
    }
    // A load still running began with the old name and would bring it back.
    restartLoading(*record);
}

void MVInternalPlaylistsManager::addTracks(const std::string& playlistId, const std::vector<std::string>& paths) {
    startTrackSearch(MVSearchTracksOperation::create(playlistId, paths));
}

void MVInternalPlaylistsManager::deleteTrack(const std::string& trackId, const std::string& playlistId) {
    logInfoFormat("[%s] Deleting track with id %s from playlist with id %s", kInternalManagerTag, trackId.c_str(),
                  playlistId.c_str());
    MVScopedRecursiveLock lock(mutex_);
    // The lookups all come before the first change, so an unknown playlist or track leaves memory
    // and file untouched.
    auto old = playlists_.find(playlistId);
    if (old == playlists_.end())
        return;
    auto record = findRecord(playlistId);
    if (record == playlistInfos_.end())
        return;
    auto entry = findEntry(*record, trackId);
    if (entry == record->tracks.end())
        return;
    const std::shared_ptr<const Music::LocalPlaylist> previous = old->second;
    playlists_.erase(old);
    record->tracks.erase(entry);
    unstoreRecord(*record);
    storeRecord(*record);

    std::vector<Music::LocalTrackPtr> kept;
    // The loaded tracks are matched by key and not by the record's index, since the two lists need
    // not line up while a load is under way.
    for (const Music::LocalTrackPtr& track : previous->tracks) {
        if (!equalsNoCase(itemKey(*track), trackId))
            kept.push_back(track);
    }
    bool changed = false;
    putRebuilt(*record, kept, changed);
    if (changed) {
        logInfoFormat("[%s] Track with id %s has been deelted from playlist with id %s", kInternalManagerTag, trackId.c_str(),
                      playlistId.c_str());
        work_.changed();
    }
    restartLoading(*record);
}

// position names a gap in the list as it was before the move: 0 is before the first track, and the
// size is after the last one.
void MVInternalPlaylistsManager::moveTrack(const std::string& trackId, int position, const std::string& playlistId) {
    if (position < 0)
        return;
    logInfoFormat("[%s] Moving track with id %s to position %d in playlist with id %s", kInternalManagerTag, trackId.c_str(),
                  position, playlistId.c_str());
    MVScopedRecursiveLock lock(mutex_);
    auto old = playlists_.find(playlistId);
    if (old == playlists_.end())
        return;
    // The limit comes from the loaded playlist, whose length may differ from the record's; the
    // inserts below therefore clamp again.
    const int size = static_cast<int>(old->second->tracks.size());
    if (position > size) {
        logWarningFormat("[%s] Wrong position %d to move track %s in playlist with id %s(size %d)", kInternalManagerTag, position,
                         trackId.c_str(), playlistId.c_str(), size);
        return;
    }
    auto record = findRecord(playlistId);
    if (record == playlistInfos_.end())
        return;
    auto entry = findEntry(*record, trackId);
    if (entry == record->tracks.end())
        return;
    const std::shared_ptr<const Music::LocalPlaylist> previous = old->second;
    playlists_.erase(old);
    unstoreRecord(*record);
    const int index = static_cast<int>(entry - record->tracks.begin());
    // Taking the entry out shifts the later ones down by one. In A B C D, moving A to 3 gives
    // index 0 and position 2, so the result is B C A D; moving D to 1 keeps position 1 and gives A
    // D B C. position cannot fall below 0, as it is above index when it is lowered.
    if (index < position)
        --position;
    const Music::LocalTrackInfo moved = *entry;
    record->tracks.erase(entry);
    record->tracks.insert(record->tracks.begin() + std::min<std::size_t>(position, record->tracks.size()), moved);
    storeRecord(*record);

    std::vector<Music::LocalTrackPtr> tracks = previous->tracks;
    // A track that is not among the loaded ones is passed over here; the record already holds the
    // new order.
    auto track = std::find_if(tracks.begin(), tracks.end(),
                              [&](const Music::LocalTrackPtr& t) { return equalsNoCase(itemKey(*t), trackId); });
    if (track != tracks.end()) {
        const Music::LocalTrackPtr movedTrack = *track;
        tracks.erase(track);
        tracks.insert(tracks.begin() + std::min<std::size_t>(position, tracks.size()), movedTrack);
    }
    bool changed = false;
    putRebuilt(*record, tracks, changed);
    if (changed) {
        logInfoFormat("[%s] Track with id %s has been moved to position %d in playlist with id %s", kInternalManagerTag,
                      trackId.c_str(), position, playlistId.c_str());
        work_.changed();
    }
    restartLoading(*record);
}

// A search outranks a load: with both under way for a playlist the answer is SearchingTracks. This
// is worked out from the registered operations and is independent of state().
MVInternalPlaylistsManager::State MVInternalPlaylistsManager::playlistState(const std::string& playlistId) {
    MVScopedRecursiveLock lock(mutex_);
    for (const auto& search : work_.searches()) {
        if (equalsNoCase(search->playlistId(), playlistId))
            return SearchingTracks;
    }
    return work_.loads().count(playlistId) != 0 ? LoadingTracks : Idle;
}

Music::LocalPlaylistMap MVInternalPlaylistsManager::playlists() {
    MVScopedRecursiveLock lock(mutex_);
    // A copy of the map, so the caller can go through it without the lock; the playlists in it are
    // shared and const.
    return playlists_;
}

MVInternalPlaylistsManager::State MVInternalPlaylistsManager::state() {
    MVScopedRecursiveLock lock(mutex_);
    return state_;
}

void MVInternalPlaylistsManager::reload() {
    logInfoFormat("[%s] Reload", kInternalManagerTag);
    if (state() == LoadingTracks) {
        logInfoFormat("[%s] Already reloading", kInternalManagerTag);
        return;
    }
    // Set before the file is read, so that a second reload is turned away meanwhile.
    setState(LoadingTracks);
    trackReaderProvider_->invalidate();
    uint64_t writesBeforeRead = 0;
    {
        MVScopedRecursiveLock lock(mutex_);
        // Taken before the read: a later count that differs means an edit wrote in between.
        writesBeforeRead = storeWrites_;
    }
    // The file is read without the lock, so that edits and readers of the
    // playlists do not wait for it.
    std::vector<Music::LocalPlaylistInfo> records = readStore_();
    bool empty = false;
    {
        MVScopedRecursiveLock lock(mutex_);
        // An edit wrote the database while it was read, and what was read may
        // lack it: read again, now that no edit can come between. Every edit
        // writes through under the lock, so the file then holds them all.
        if (storeWrites_ != writesBeforeRead) {
            logInfoFormat("[%s] Playlists changed while reloading: reading again", kInternalManagerTag);
            records = readStore_();
        }
        playlistInfos_ = records;
        empty = records.empty();
        if (empty)
            playlists_.clear();
        metadataProvider_ = MVLocalTrackMetadataProvider::create();
        newPlaylistCounter_ = static_cast<int>(records.size());
        // Starting them all under one lock keeps a load that ends early from finding no others
        // registered and setting Idle too soon.
        for (const Music::LocalPlaylistInfo& record : records)
            startLoading(record);
    }
    // Without records no load starts here whose end would set Idle.
    if (empty)
        setState(Idle);
}

// Searches go on: only loads are handed to stopLoads.
void MVInternalPlaylistsManager::cancel() {
    if (state() == Idle)
        return;
    logInfoFormat("[%s] Cancelling..", kInternalManagerTag);
    cancelLoadingOperations();
    idleWhenLoaded();
}

void MVInternalPlaylistsManager::addListener(MVInternalPlaylistsManagerListener* listener) {
    work_.listeners().add(listener);
}

void MVInternalPlaylistsManager::removeListener(MVInternalPlaylistsManagerListener* listener) {
    work_.listeners().remove(listener);
}

void MVInternalPlaylistsManager::timerFired(MVTimerScheduler* timer) {
    work_.timerFired(timer);
}

void MVInternalPlaylistsManager::startTrackSearch(const std::shared_ptr<MVSearchTracksOperation>& operation) {
    {
        MVScopedRecursiveLock lock(mutex_);
        if (!operation || work_.searches().count(operation) != 0)
            return;
    }
    // Told before the search can report anything, and without the lock.
    const std::string playlistId = operation->playlistId();
    work_.listeners().notify(
        [&](MVInternalPlaylistsManagerListener* listener) { listener->playlistChanged(this, playlistId); });
    MVScopedRecursiveLock lock(mutex_);
    // Set before the search starts, so that no find comes before there is a callback for it.
    operation->setTracksFoundCallback(work_.guard(
        [this](const std::shared_ptr<Operation>& search, const std::vector<Music::LocalTrackInfo>& tracks) {
            tracksFound(search, tracks);
        }));
    work_.startSearch(operation, [this](const std::shared_ptr<Operation>& search) { trackSearchCompleted(search); });
    logInfoFormat("[%s] Start searching tracks", kInternalManagerTag);
}

void MVInternalPlaylistsManager::tracksFound(const std::shared_ptr<Operation>& operation,
                                             const std::vector<Music::LocalTrackInfo>& tracks) {
    const std::string playlistId = std::static_pointer_cast<MVSearchTracksOperation>(operation)->playlistId();
    logInfoFormat("[%s] Discovered %d track(s) for playlist ID '%s'", kInternalManagerTag, static_cast<int>(tracks.size()),
                  playlistId.c_str());
    MVScopedRecursiveLock lock(mutex_);
    auto record = findRecord(playlistId);
    if (record == playlistInfos_.end())
        return;
    Music::LocalPlaylistInfo copy = *record;
    for (const Music::LocalTrackInfo& track : tracks) {
        // Checked against the growing copy, so a track that comes twice in one batch is also added
        // once: X, X, Y into an empty playlist gives X, Y.
        const bool present = std::any_of(copy.tracks.begin(), copy.tracks.end(),
                                         [&](const Music::LocalTrackInfo& entry) { return sameEntry(entry, track); });
        if (present) {
            logInfoFormat("[%s] Discovered track with ID '%s' already exists in playlist with ID '%s'", kInternalManagerTag,
                          track.itemKey().c_str(), playlistId.c_str());
        } else {
            logInfoFormat("[%s] Discovered track with ID '%s' for playlist ID '%s'", kInternalManagerTag, track.itemKey().c_str(),
                          playlistId.c_str());
            copy.tracks.push_back(track);
        }
    }
    *record = copy;
    // The new entries so far stand only in the record; the load started here brings them into
    // playlists_.
    startLoading(copy);
    storeRecord(copy);
}

void MVInternalPlaylistsManager::trackSearchCompleted(const std::shared_ptr<Operation>& operation) {
    const auto search = std::static_pointer_cast<MVSearchTracksOperation>(operation);
    const std::string playlistId = search->playlistId();
    logInfoFormat("[%s] Finished searching tracks for playlist ID '%s'", kInternalManagerTag, playlistId.c_str());
    bool loading = false;
    {
        MVScopedRecursiveLock lock(mutex_);
        work_.searches().erase(search);
        loading = work_.loads().count(playlistId) != 0;
    }
    // While a load of the playlist is registered, its loadCompleted sends this notice; sending it
    // here covers a search that left none, such as one without finds.
    if (!loading)
        work_.listeners().notify(
            [&](MVInternalPlaylistsManagerListener* listener) { listener->playlistTracksChanged(this, playlistId); });
}

void MVInternalPlaylistsManager::startLoading(const Music::LocalPlaylistInfo& record) {
    const Music::PlaylistIdentity& identity = record.description.identity;
    // A playlist needs a source device and at least an id or a location to be loaded; with a
    // device alone it is passed over.
    if (identity.sourceDevice.empty() || (identity.sourceId.empty() && identity.sourceLocation.empty()))
        return;
    MVScopedRecursiveLock lock(mutex_);
    logInfoFormat("[%s] Start loading tracks info of playlist with ID '%s'", kInternalManagerTag, identity.text.c_str());
    work_.startLoad(record, playlists_, metadataProvider_, trackReaderProvider_);
}

// Needed after an edit, because a running load works from the record it was given. Without a
// registered load, what putRebuilt stored already stands.
void MVInternalPlaylistsManager::restartLoading(const Music::LocalPlaylistInfo& record) {
    MVScopedRecursiveLock lock(mutex_);
    if (work_.loads().count(record.description.identity.text) != 0)
        startLoading(record);
}

void MVInternalPlaylistsManager::loadProgress(const std::shared_ptr<Operation>& operation,
                                              const std::shared_ptr<const Music::LocalPlaylist>& playlist) {
    const auto load = std::static_pointer_cast<MVLoadLocalPlaylistOperation>(operation);
    const std::string identity = playlist ? playlist->description.identity.text : load->identity();
    logInfoFormat("[%s] Load operation progress of playlist with ID '%s'", kInternalManagerTag, identity.c_str());
    if (!playlist)
        return;
    MVScopedRecursiveLock lock(mutex_);
    auto registered = work_.loads().find(identity);
    // The entry under the identity must be this very load: one that was cancelled or replaced may
    // still report, and would overwrite a later edit with older tracks.
    if (registered == work_.loads().end() || registered->second != load)
        return;
    logInfoFormat("[%s] Loaded track(s) info of playlist with ID '%s'", kInternalManagerTag, identity.c_str());
    Music::setPlaylist(playlists_, playlist);
    work_.changed();
}

void MVInternalPlaylistsManager::loadCompleted(const std::shared_ptr<Operation>& operation) {
    const auto load = std::static_pointer_cast<MVLoadLocalPlaylistOperation>(operation);
    const std::string identity = load->identity();
    logInfoFormat("[%s] Load operation of playlist with ID '%s' finished", kInternalManagerTag, identity.c_str());
    bool changed = false;
    {
        MVScopedRecursiveLock lock(mutex_);
        // A stopped or replaced load ends here without notice and without touching the entry of
        // its successor.
        auto registered = work_.loads().find(identity);
        if (registered == work_.loads().end() || registered->second != load)
            return;
        work_.loads().erase(registered);
        logInfoFormat("[%s] Load operation of playlist with ID '%s' finished", kInternalManagerTag, identity.c_str());
        const std::shared_ptr<const Music::LocalPlaylist> result = load->result();
        // A load without result takes the playlist out of playlists_; its record and the file stay
        // as they are.
        changed = result ? Music::setPlaylist(playlists_, result) : Music::removePlaylist(playlists_, identity);
    }
    // Sent even when the playlist came out unchanged, since playlistState no longer counts this
    // load.
    work_.listeners().notify(
        [&](MVInternalPlaylistsManagerListener* listener) { listener->playlistTracksChanged(this, identity); });
    if (changed)
        work_.changed();
    idleWhenLoaded();
}

void MVInternalPlaylistsManager::cancelLoadingOperations() {
    MVScopedRecursiveLock lock(mutex_);
    logInfoFormat("[%s] Cancel loading operations", kInternalManagerTag);
    Music::stopLoads(work_.loads(), playlists_);
}

void MVInternalPlaylistsManager::setState(State state) {
    State old = Idle;
    {
        MVScopedRecursiveLock lock(mutex_);
        if (state == state_)
            return;
        old = state_;
        state_ = state;
    }
    // Past the lock, so a listener may call back in or wait for another thread that needs mutex_.
    logInfoFormat("[%s] State is changed: %s -> %s", kInternalManagerTag, stateName(old), stateName(state));
    work_.listeners().notify(
        [&](MVInternalPlaylistsManagerListener* listener) { listener->stateChanged(this, old, state); });
}

// Called after steps that may remove the last load; does nothing for loads that ran outside a
// reload, when state_ is Idle.
void MVInternalPlaylistsManager::idleWhenLoaded() {
    bool idle = false;
    {
        MVScopedRecursiveLock lock(mutex_);
        idle = state_ == LoadingTracks && work_.loads().empty();
    }
    if (idle)
        setState(Idle);
}

// The count goes up in the same locked step as the write, so reload, comparing it under the lock,
// sees every write that may have crossed its read.
void MVInternalPlaylistsManager::storeRecord(const Music::LocalPlaylistInfo& record) {
    MVScopedRecursiveLock lock(mutex_);
    ++storeWrites_;
    MVInternalPlaylistStore::instance().savePlaylist(record);
}

void MVInternalPlaylistsManager::unstoreRecord(const Music::LocalPlaylistInfo& record) {
    MVScopedRecursiveLock lock(mutex_);
    ++storeWrites_;
    MVInternalPlaylistStore::instance().removePlaylist(record);
}

// The caller must hold mutex_ and use the iterator only until playlistInfos_ next changes.
std::vector<Music::LocalPlaylistInfo>::iterator MVInternalPlaylistsManager::findRecord(const std::string& playlistId) {
    return std::find_if(playlistInfos_.begin(), playlistInfos_.end(), [&](const Music::LocalPlaylistInfo& record) {
        return equalsNoCase(record.description.identity.text, playlistId);
    });
}

// Builds the playlist from the record's description and the given tracks in their order, sharing
// the tracks and not reading them again. changed takes over what setPlaylist returns.
void MVInternalPlaylistsManager::putRebuilt(const Music::LocalPlaylistInfo& record,
                                            const std::vector<Music::LocalTrackPtr>& tracks, bool& changed) {
    Music::LocalPlaylist::Builder builder;
    builder.playlist()->description = record.description;
    for (const Music::LocalTrackPtr& track : tracks)
        builder.content()->addItem(itemKey(*track), track);
    changed = Music::setPlaylist(playlists_, builder.build());
}

// Empty bodies, so that a listener overrides only the events it needs.
void MVInternalPlaylistsManagerListener::stateChanged(MVInternalPlaylistsManager*, MVInternalPlaylistsManager::State,
                                                      MVInternalPlaylistsManager::State) {}
void MVInternalPlaylistsManagerListener::playlistsChanged(MVInternalPlaylistsManager*) {}
void MVInternalPlaylistsManagerListener::playlistChanged(MVInternalPlaylistsManager*, std::string) {}
void MVInternalPlaylistsManagerListener::playlistTracksChanged(MVInternalPlaylistsManager*, std::string) {}
