#pragma once

#include "tests/music/sync/service/SyncWatch.h"
#include "tests/peers/MusicPeers.h"

#include "music/audio/MVTrackReaderProvider.h"
#include "music/sync/devicedata/ConnectionManager.h"
#include "music/device/InternalServiceRunLoop.h"
#include "music/library/LocalPlaylist.h"
#include "music/sync/devicedata/MutableDeviceDataProvider.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/service/SyncService.h"
#include "music/sync/tasks/SyncServiceOperation.h"
#include "music/sync/tracker/TrackerManager.h"
#include "toolkit/Clock.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace synctest {

using Music::SyncService;
using Music::SyncServiceOperation;
using Strings = std::vector<std::string>;
using Tree = std::map<std::string, std::string>;
using OperationPtr = std::shared_ptr<SyncServiceOperation>;

// The operations' ends as the run loop's thread tells them.
class OperationLog : public Music::SyncServiceListener {
public:
    void stateChanged(const std::shared_ptr<Music::Service>&, Music::Service::State, Music::Service::State) override {}
    void operationFinished(const std::shared_ptr<SyncService>&, const OperationPtr& operation) override {
        std::lock_guard<std::mutex> lock(mutex);
        finished.push_back(operation);
    }

    std::mutex mutex;
    std::vector<OperationPtr> finished;
};

// One source file of the library and what its upload must look like.
struct Source {
    std::string path;
    std::string title;
    int64_t sbcSize = 0;
    // Whole SBC frames of the source's PCM as ffmpeg decodes it.
    int64_t frames = 0;
};

// The sync service on the real device stack, against the stand-in web API
// and a watch (SyncWatch), with tracks that ffmpeg makes.
class SyncEndToEndTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Whether the test's watch is held in memory; else it is the stand-in
    // behind stunnel.
    virtual bool onMemoryWatch() const { return false; }

    // The device stack and the sync service on it, as the program makes
    // them: trackers, connections, run loop.
    void startStack();
    // The stack stopped as the program stops it, its background work done.
    void stopStack();
    // The program ends, as it does once its window closed and the sync
    // stopped, and starts again: only what it wrote down survives.
    void restartProgram();
    // The connections released for good, as the program does at its end.
    void releaseConnections();

    // The library the test starts from, on the watch, at the web API and on
    // this computer. Empty name: prepare makes it for this test alone. Else
    // the first test of the program that asks for the name prepares it, and
    // every later one starts from a copy of what that left, on peers of its
    // own; either way the program then starts again, and its first run
    // reads the library. What a table's rows share is made once.
    void startFromLibrary(const std::string& name, const std::function<void()>& prepare);

    struct TrackSpec {
        std::string title;
        std::string extension;
        // Five seconds of PCM fill the transcoder's buffer a dozen times over
        // and make a few hundred SBC frames: longer tracks only cost time.
        int seconds = 5;
    };

    // Stereo tones of their own pitch in the formats of their extensions, all
    // made in one ffmpeg run and decoded for reference in another.
    std::vector<Music::LocalTrackPtr> makeTracks(const std::vector<TrackSpec>& specs);

    // A readable track joins the sources: one SBC frame of 117 bytes for
    // every whole 512 bytes of its PCM as ffmpeg decodes it.
    Music::LocalTrackPtr localTrack(const std::string& path, const std::string& title, int seconds, size_t pcmBytes);

    std::shared_ptr<const Music::LocalPlaylist> playlist(const std::string& name,
                                                         const std::vector<Music::LocalTrackPtr>& tracks);

    using Poll = std::function<void(const SyncService::Status&)>;

    // Starts a run and waits for its result, watching the progress on the
    // way as the screens poll it; the poll may act on the run too.
    std::shared_ptr<const Music::SyncServiceResult> sync(const SyncService::Params& params, bool force = true,
                                                         const Poll& poll = nullptr);

    // What a refresh of the watch reads, on a connection of its own, with
    // the record of the uploads the watch took, as the program's refresh.
    Music::PersonalMusicCache::PlaylistMap refresh();

    // Every file that a playlist file or the all-tracks playlist lists, each
    // against what the watch holds: the problems found.
    Strings audit(bool decode = false);

    // The folders of the music root that hold no playlist file: files that
    // neither the user nor the reservation of room sees.
    Strings foldersWithoutPlaylistFile() const;

    // The names of the audio files sent since the mark, in order.
    Strings sentAudio(size_t from) const;

    // The bytes of the audio files on the watch that no playlist file lists:
    // what refused deletes leave, which takes the watch's room all the same.
    uint64_t strayBytes() const;

    // The playlist files on the watch that are no copy of a write the
    // program sent: what a failing watch kept of a write it failed.
    Strings playlistFilesNotSent() const;

    // How many playlist files on the watch bear the title.
    size_t playlistFilesTitled(const std::string& title) const;

    // The problems of the web API's reservation against what the watch's
    // library lists, as the run last told it.
    Strings reservationProblems();

    std::vector<OperationPtr> finishedOperations();

    // What a library's preparation left: the watch's files and folders below
    // its music root, the web API's reservations, what the run told of the
    // watch, and a copy of this computer's settings and record of uploads.
    struct PreparedLibrary {
        std::map<std::string, std::string> watch;
        std::vector<testpeers::StandInWebApi::StorageService> storage;
        std::shared_ptr<const Music::DeviceData> told;
        std::string localCopy;
    };
    static std::map<std::string, PreparedLibrary>& preparedLibraries();

    // The watch's files and folders as copied from a prepared library.
    std::map<std::string, std::string> copiedLibrary;

    testpeers::MusicPeers peers;
    // The stand-in behind stunnel among the peers, or the watch held in
    // memory.
    SyncWatch watch{peers};
    std::shared_ptr<Music::TrackerManager> trackers;
    std::shared_ptr<Music::ConnectionManager> connections;
    std::shared_ptr<Music::InternalServiceRunLoop> loop;
    std::shared_ptr<Music::MutableDeviceDataProvider> provider = Music::MutableDeviceDataProvider::create();
    // The run's clock; empty: the system's.
    std::shared_ptr<MV::Clock> clock;
    std::shared_ptr<SyncService> service;
    std::shared_ptr<OperationLog> log = std::make_shared<OperationLog>();
    std::shared_ptr<MVTrackReaderProvider> readers = MVTrackReaderProvider::create();
    std::map<std::string, Source> sources;
    bool sawEstimate = false;
};

}  // namespace synctest
