/*
 * Merges playlists from the iTunes library, the music folders and the internal manager into one
 * map, and follows the scan that fills it. Searches started by scan() deliver records, each
 * accepted record becomes a load, and the loads' interim and final results enter the map. The scan
 * ends when no search or load is registered and the internal manager is idle. The shared state is
 * guarded by one mutex that a thread may take again while holding it, and announcements queued on
 * it run after its release.
 */
#include "music/library/MVLocalPlaylistsManager.h"

#include "music/audio/MVLocalTrackMetadataProvider.h"
#include "music/audio/MVTrackReaderProvider.h"
#include "music/library/LocalTrackTable.h"
#include "music/library/MVLocalPlaylistsManagerScanParams.h"
#include "music/library/MVSearchITunesPlaylistsOperation.h"
#include "music/library/MVSearchPlaylistsInFoldersOperation.h"
#include "music/library/MVSearchWPLPlaylistsOperation.h"
#include "music/library/PlaylistSourceType.h"
#include "platform/HeapRelease.h"
#include "toolkit/LogRoute.h"

#include <utility>

namespace {

const char kLocalManagerTag[] = "MVLocalPlaylistsManager";
const uint32_t kLocalNotifyDelayMs = 500;

// Listeners hear of what changed under it once it is released.
using Lock = std::lock_guard<MV::AnnouncingMutex>;

}  // namespace

const char* MVLocalPlaylistsManager::scanStateName(ScanState state) {
    switch (state) {
    case NotStarted:
        return "NotStarted";
    case SearchingPlaylists:
        return "SearchingPlaylists";
    case LoadingTracks:
        return "LoadingTracks";
    }
    return "Unknown";
}

// Names just the sources that scan() searches; any other type, Database included, gives "Unknown".
const char* MVLocalPlaylistsManager::sourceName(int sourceType) {
    switch (sourceType) {
    case Music::PlaylistSourceType::File:
        return "File";
    case Music::PlaylistSourceType::ITunes:
        return "iTunes";
    case Music::PlaylistSourceType::WPL:
        return "WPL";
    default:
        return "Unknown";
    }
}

MVLocalPlaylistsManager::MVLocalPlaylistsManager(MVMusicSettings* musicSettings, std::shared_ptr<MV::Clock> clock)
    : trackTable_(std::make_shared<Music::LocalTrackTable>()),
      musicSettings_(musicSettings),
      work_(
          this, clock, kLocalNotifyDelayMs,
          [](MVSearchLocalPlaylistsOperation& search) { search.setPlaylistsFoundCallback(nullptr); },
          [this](const std::shared_ptr<Operation>& load, const std::shared_ptr<const Music::LocalPlaylist>& playlist) {
              loadProgress(load, playlist);
          },
          [this](const std::shared_ptr<Operation>& load) { loadCompleted(load); }) {
    // Both this provider and the internal manager must exist before applyReplayGain() runs below,
    // as it writes to the settings of each.
    trackReaderProvider_ = MVTrackReaderProvider::create();
    internalPlaylistsManager_ = std::make_shared<MVInternalPlaylistsManager>(clock);
    internalPlaylistsManager_->addListener(this);
    // The stored choice holds from the start, for both managers' readers,
    // not only after the user next changes it.
    applyReplayGain();
    musicSettings_->addListener(this);
}

// The scan is ended first, then this object leaves both listener lists, so that neither the
// settings nor the internal manager calls into it during the rest of the destruction.
MVLocalPlaylistsManager::~MVLocalPlaylistsManager() {
    reset();
    internalPlaylistsManager_->removeListener(this);
    musicSettings_->removeListener(this);
    work_.shutDown(mutex_);
}

// Starts no scan; it only brings the manager to its empty state, and scan() has to be called
// separately.
void MVLocalPlaylistsManager::start() {
    reset();
}

void MVLocalPlaylistsManager::stop() {
    reset();
}

void MVLocalPlaylistsManager::scan() {
    logInfoFormat("[%s] Scan", kLocalManagerTag);
    const std::shared_ptr<MVLocalPlaylistsManagerScanParams> params =
        MVLocalPlaylistsManagerScanParams::create(*musicSettings_);
    const bool nothingToScan = !params->searchITunes && params->musicFolders.empty();
    {
        Lock lock(mutex_);
        // A repeated request is dropped only while the searches run. Once the state is
        // LoadingTracks, the same parameters start a new scan.
        if (scanState_ == SearchingPlaylists && scanParams_ && scanParams_->sameSearchAs(*params)) {
            logInfoFormat("[%s] Already scanning", kLocalManagerTag);
            return;
        }
        if (!nothingToScan) {
            // Holds back the end of the scan until reload() below has been called. Without it,
            // searches that finish quickly could end the scan while the internal manager is still
            // idle from before. It is a count, not a flag, so that overlapping calls work: with
            // two of them, the first to leave brings it from 2 to 1 and the scan stays open.
            ++startingScans_;
            cancelSearches();
            scanParams_ = params;
            trackReaderProvider_->invalidate();
            // A source left out of this scan loses its playlists: with an empty kept set, each
            // playlist of that type in the map is stale.
            if (params->searchITunes)
                startSearch(Music::PlaylistSourceType::ITunes, MVSearchITunesPlaylistsOperation::create());
            else
                removeStalePlaylists({}, Music::PlaylistSourceType::ITunes);
            if (!params->musicFolders.empty()) {
                startSearch(Music::PlaylistSourceType::File,
                            MVSearchPlaylistsInFoldersOperation::create(params->musicFolders));
                startSearch(Music::PlaylistSourceType::WPL, MVSearchWPLPlaylistsOperation::create(params->musicFolders));
            } else {
                removeStalePlaylists({}, Music::PlaylistSourceType::File);
                removeStalePlaylists({}, Music::PlaylistSourceType::WPL);
            }
        }
    }
    if (nothingToScan) {
        logInfoFormat("[%s] Nothing to scan", kLocalManagerTag);
        // Has to come before reload(), because reset() may cancel the internal manager's loads and
        // would stop the ones just begun. It runs after the block above so that the internal
        // manager is called without the lock.
        reset();
    }
    // Without the lock: the internal manager tells its listeners at once.
    // The user's own playlists need no folder: they come back, and the scan
    // ends, once the internal manager has reloaded them.
    internalPlaylistsManager_->reload();
    Lock lock(mutex_);
    if (!nothingToScan)
        --startingScans_;
    // If all the work ended while the count was still raised, no later event would close the scan,
    // so the check is made once more here.
    finishScanIfIdle();
}

// Unlike reset(), keeps the playlists gathered so far. Loads that were only told to stop early
// remain registered, so the scan may go on until they complete. The last check goes past
// startingScans_, so a cancel can end a scan that is still being started.
void MVLocalPlaylistsManager::cancel() {
    {
        Lock lock(mutex_);
        if (!isScanning())
            return;
        logInfoFormat("[%s] Cancelling..", kLocalManagerTag);
        cancelSearches();
        logInfoFormat("[%s] Cancel loading operations", kLocalManagerTag);
        Music::stopLoads(work_.loads(), playlists_);
    }
    internalPlaylistsManager_->cancel();
    Lock lock(mutex_);
    finishIfNothingRuns();
}

// The map is emptied even when no scan runs, and the internal manager's playlists go with the
// rest; they return the next time it reports a change. Only a running scan has searches and loads
// to end.
void MVLocalPlaylistsManager::reset() {
    logInfoFormat("[%s] Reset", kLocalManagerTag);
    {
        Lock lock(mutex_);
        scanFinished_ = false;
        if (!playlists_.empty()) {
            playlists_.clear();
            notifyPlaylistsChanged(true);
        }
        if (!isScanning())
            return;
        scanParams_.reset();
        // Must precede setScanState(NotStarted), since cancelSearches() does nothing once the
        // state says that no scan runs.
        cancelSearches();
        logInfoFormat("[%s] Abort loading operations", kLocalManagerTag);
        work_.abandonAllLoads();
        setScanState(NotStarted);
    }
    internalPlaylistsManager_->cancel();
}

bool MVLocalPlaylistsManager::isScanning() {
    Lock lock(mutex_);
    return scanState_ != NotStarted;
}

MVLocalPlaylistsManager::ScanState MVLocalPlaylistsManager::scanState() {
    Lock lock(mutex_);
    return scanState_;
}

// True after a scan has ended by itself or through cancel(). It stays true during a following
// scan, and reset() is what clears it.
bool MVLocalPlaylistsManager::scanFinished() {
    Lock lock(mutex_);
    return scanFinished_;
}

// Gives a copy of the map, so the caller can walk it without the lock while loads go on replacing
// entries.
Music::LocalPlaylistMap MVLocalPlaylistsManager::playlists() {
    Lock lock(mutex_);
    return playlists_;
}

void MVLocalPlaylistsManager::addListener(MVLocalPlaylistsManagerListener* listener) {
    work_.listeners().add(listener);
}

void MVLocalPlaylistsManager::removeListener(MVLocalPlaylistsManagerListener* listener) {
    work_.listeners().remove(listener);
}

void MVLocalPlaylistsManager::timerFired(MVTimerScheduler* timer) {
    work_.timerFired(timer);
}

void MVLocalPlaylistsManager::settingChanged(MVMusicSettings*) {
    applyReplayGain();
}

// The states passed in are ignored: the check reads the internal manager's present state, which
// may have moved on since this call was queued.
void MVLocalPlaylistsManager::stateChanged(MVInternalPlaylistsManager*, MVInternalPlaylistsManager::State,
                                           MVInternalPlaylistsManager::State) {
    finishScanIfIdle();
}

void MVLocalPlaylistsManager::playlistsChanged(MVInternalPlaylistsManager* manager) {
    if (manager != internalPlaylistsManager_.get())
        return;
    logInfoFormat("[%s] Internal playlist(s) has(have) changed", kLocalManagerTag);
    Lock lock(mutex_);
    std::set<std::string> kept;
    bool changed = false;
    // Calls the internal manager with this mutex held, so the order is this lock first, then the
    // internal one. It relies on that manager notifying its listeners without its own lock.
    for (const auto& entry : internalPlaylistsManager_->playlists()) {
        kept.insert(entry.first);
        if (Music::setPlaylist(playlists_, entry.second)) {
            changed = true;
            logInfoFormat("[%s] Internal playlist with id '%s' has changed(%d tracks)", kLocalManagerTag, entry.first.c_str(),
                          static_cast<int>(entry.second->tracks.size()));
        }
    }
    // A deleted playlist shows only by its absence. If the map holds A and B from the database and
    // the manager now gives B and C, then C was added above and A goes here. The removal sends its
    // own announcement, so it does not touch the changed flag.
    removeStalePlaylists(kept, Music::PlaylistSourceType::Database);
    if (changed)
        notifyPlaylistsChanged(true);
    finishScanIfIdle();
}

void MVLocalPlaylistsManager::startSearch(int sourceType,
                                          const std::shared_ptr<MVSearchLocalPlaylistsOperation>& operation) {
    Lock lock(mutex_);
    if (!operation || work_.searches().count(operation) != 0)
        return;
    // Set before the search starts, so that no early batch is missed. The lock is held to the end,
    // so a search that finishes at once still waits in searchCompleted() until the state has been
    // set.
    operation->setPlaylistsFoundCallback(work_.guard(
        [this](const std::shared_ptr<Operation>& search, std::vector<Music::LocalPlaylistInfo>&& found) {
            playlistsFound(search, std::move(found));
        }));
    work_.startSearch(operation, [this](const std::shared_ptr<Operation>& search) { searchCompleted(search); });
    logInfoFormat("[%s] Start searching: %s", kLocalManagerTag, sourceName(sourceType));
    setScanState(SearchingPlaylists);
}

void MVLocalPlaylistsManager::playlistsFound(const std::shared_ptr<Operation>& operation,
                                             std::vector<Music::LocalPlaylistInfo>&& playlists) {
    const auto search = std::static_pointer_cast<MVSearchLocalPlaylistsOperation>(operation);
    Lock lock(mutex_);
    // A search that was dropped may still deliver a batch; being no longer registered, it must not
    // add playlists to a newer scan.
    if (work_.searches().count(search) == 0 || playlists.empty())
        return;
    logInfoFormat("[%s] found playlists: %lu (%s)", kLocalManagerTag, static_cast<unsigned long>(playlists.size()),
                  sourceName(search->sourceType()));
    for (Music::LocalPlaylistInfo& record : playlists)
        loadPlaylist(std::move(record));
}

void MVLocalPlaylistsManager::searchCompleted(const std::shared_ptr<Operation>& operation) {
    const auto search = std::static_pointer_cast<MVSearchLocalPlaylistsOperation>(operation);
    Lock lock(mutex_);
    // Only a search that ran to its end proves that a playlist is gone. A cancelled one has seen
    // part of its source, and its list would remove playlists that still exist.
    if (work_.searches().erase(search) != 0 && !search->isCancelled())
        removeStalePlaylists(search->foundIdentities(), search->sourceType());
    // With no load registered the state is left alone, so it can read SearchingPlaylists while the
    // scan waits only for the internal manager.
    if (work_.searches().empty() && !work_.loads().empty())
        setScanState(LoadingTracks);
    finishScanIfIdle();
}

void MVLocalPlaylistsManager::loadPlaylist(Music::LocalPlaylistInfo record) {
    const Music::PlaylistIdentity& identity = record.description.identity;
    Lock lock(mutex_);
    // A record needs a device and at least one of id and location: an empty id with a location
    // passes, both empty does not. The identity refers into the record, so it must not be read
    // after the move below.
    if (!isScanning() || identity.sourceDevice.empty() ||
        (identity.sourceId.empty() && identity.sourceLocation.empty()))
        return;
    // The iTunes library's own metadata is used as it stands.
    std::shared_ptr<MVLocalTrackMetadataProvider> metadataProvider;
    if (record.description.sourceType != Music::PlaylistSourceType::ITunes && scanParams_)
        metadataProvider = scanParams_->metadataProvider;
    work_.startLoad(std::move(record), playlists_, metadataProvider, trackReaderProvider_, trackTable_);
}

void MVLocalPlaylistsManager::loadProgress(const std::shared_ptr<Operation>& operation,
                                           const std::shared_ptr<const Music::LocalPlaylist>& playlist) {
    const auto load = std::static_pointer_cast<MVLoadLocalPlaylistOperation>(operation);
    if (!playlist)
        return;
    Lock lock(mutex_);
    // The identity alone is not enough: a newer load may be registered under the same text, and
    // the older one's late report must not overwrite its playlist.
    auto registered = work_.loads().find(load->identity());
    if (registered == work_.loads().end() || registered->second != load)
        return;
    if (Music::setPlaylist(playlists_, playlist))
        notifyPlaylistsChanged(false);
}

void MVLocalPlaylistsManager::loadCompleted(const std::shared_ptr<Operation>& operation) {
    const auto load = std::static_pointer_cast<MVLoadLocalPlaylistOperation>(operation);
    Lock lock(mutex_);
    auto registered = work_.loads().find(load->identity());
    if (registered == work_.loads().end() || registered->second != load)
        return;
    // Taken out before the final check, which would otherwise count this load as still running.
    work_.loads().erase(registered);
    const std::shared_ptr<const Music::LocalPlaylist> result = load->result();
    // A load that ends without a result removes the playlist, including an interim version shown
    // earlier.
    const bool changed =
        result ? Music::setPlaylist(playlists_, result) : Music::removePlaylist(playlists_, load->identity());
    if (changed)
        notifyPlaylistsChanged(false);
    finishScanIfIdle();
}

void MVLocalPlaylistsManager::removeStalePlaylists(const std::set<std::string>& kept, int sourceType) {
    Lock lock(mutex_);
    // Collected first and erased afterwards, because erasing inside the loop would invalidate the
    // iterator it stands on.
    std::vector<std::string> stale;
    for (const auto& entry : playlists_) {
        if (entry.second->description.sourceType == sourceType && kept.count(entry.first) == 0)
            stale.push_back(entry.first);
    }
    if (stale.empty())
        return;
    for (const std::string& identity : stale) {
        playlists_.erase(identity);
        auto load = work_.loads().find(identity);
        if (load != work_.loads().end()) {
            // Without this the load could still complete and put the removed playlist back into
            // the map.
            load->second->cancel();
            work_.loads().erase(load);
        }
    }
    notifyPlaylistsChanged(true);
}

// The usual way to end a scan, tried after each event that may have been the last; it waits while
// any scan() call is still starting.
void MVLocalPlaylistsManager::finishScanIfIdle() {
    Lock lock(mutex_);
    if (startingScans_ == 0)
        finishIfNothingRuns();
}

bool MVLocalPlaylistsManager::finishIfNothingRuns() {
    Lock lock(mutex_);
    if (!work_.loads().empty() || !work_.searches().empty() ||
        internalPlaylistsManager_->state() != MVInternalPlaylistsManager::Idle)
        return false;
    scanParams_.reset();
    // Set before the state change is announced, so a listener told of NotStarted can distinguish a
    // finished scan from a reset one, where this is false.
    scanFinished_ = true;
    // The searches' records, the quick builds and what else the scan made and
    // dropped lie scattered between the playlists it keeps; their whole free
    // pages go back before anyone hears that the scan ended.
    mutex_.announce([] { platform::releaseFreeHeapMemory(); });
    setScanState(NotStarted);
    return true;
}

// Results of loads arrive in quick succession and go through the delayed path. An immediate change
// first withdraws the delayed announcement, then announces once the lock is released. Callers hold
// the mutex.
void MVLocalPlaylistsManager::notifyPlaylistsChanged(bool immediate) {
    if (!immediate) {
        work_.changed();
        return;
    }
    work_.withdraw();
    mutex_.announce([this] { work_.announce(); });
}

void MVLocalPlaylistsManager::setScanState(ScanState state) {
    Lock lock(mutex_);
    if (state == scanState_)
        return;
    const ScanState old = scanState_;
    scanState_ = state;
    logInfoFormat("[%s] Scan state is changed: %s -> %s", kLocalManagerTag, scanStateName(old), scanStateName(state));
    // Both states are captured by value, because scanState_ may have changed again by the time the
    // listeners are called.
    mutex_.announce([this, old, state] {
        work_.listeners().notify(
            [&](MVLocalPlaylistsManagerListener* listener) { listener->scanStateChanged(this, old, state); });
    });
}

// Leaves the loads to the caller: scan() lets them run, cancel() stops them early and reset()
// abandons them.
void MVLocalPlaylistsManager::cancelSearches() {
    Lock lock(mutex_);
    if (!isScanning())
        return;
    work_.cancelSearches();
}

void MVLocalPlaylistsManager::applyReplayGain() {
    uint32_t value = 0;
    musicSettings_->readDword(MVMusicSettings::UseReplayGainValue, value);
    // Only a stored 1 turns ReplayGain on; any other number, such as 2, counts as off. Both
    // managers' providers get the same value.
    const bool use = value == 1;
    trackReaderProvider_->settings()->setUseReplayGain(use);
    internalPlaylistsManager_->trackReaderProvider()->settings()->setUseReplayGain(use);
}

void MVLocalPlaylistsManagerListener::playlistsChanged(MVLocalPlaylistsManager*) {}
void MVLocalPlaylistsManagerListener::scanStateChanged(MVLocalPlaylistsManager*, MVLocalPlaylistsManager::ScanState,
                                                       MVLocalPlaylistsManager::ScanState) {}
