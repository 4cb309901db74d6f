/*
 * Runs the real sync service against a test watch and a test web API, then inspects what the sync
 * left on the watch. Setting up starts the peers first and then the program's stack on top of
 * them; a test may restart that stack, or begin from a library that an earlier test prepared and
 * that is copied back into fresh peers and local folders. Tracks built here are recorded by key
 * with their expected encoded size, and the audit later compares the files and playlist documents
 * on the watch with that record. Tearing down cancels the service and waits for it before stopping
 * the stack.
 */
#include "tests/music/sync/service/SyncEndToEndFixture.h"

#include "tests/music/sync/WatchLibrary.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TestSupport.h"

#include "music/device/BackgroundThreads.h"
#include "music/device/DeviceParams.h"
#include "music/device/InternalConnectionManager.h"
#include "music/sync/jspf/JSPFReader.h"
#include "music/sync/tracker/Tracker.h"
#include "settings/Settings.h"
#include "site/WebApiSettings.h"
#include "webdav/Client.h"
#include "webdav/Connection.h"
#include "webdav/MVWebDavAPI.h"
#include "webdav/Path.h"
#include "webdav/Session.h"

#include <json/reader.h>
#include <json/value.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <system_error>
#include <tuple>
#include <utility>

namespace synctest {

namespace {

// Identifier and location of every track of a playlist document.
std::vector<std::pair<std::string, std::string>> tracksOf(const std::string& text) {
    // Returns an empty list when the text does not parse, so callers see a broken document as one
    // that lists nothing. Entries without a location are left out, and for the others the first
    // location counts.
    Json::Value document;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::vector<std::pair<std::string, std::string>> tracks;
    if (!reader->parse(text.data(), text.data() + text.size(), &document, &errors))
        return tracks;
    // For a JSON object without these members, the non-const operator[] yields null values, and
    // the loop then runs zero times.
    for (const Json::Value& entry : document["playlist"]["track"]) {
        if (entry.isMember("location"))
            tracks.emplace_back(entry["identifier"].asString(), entry["location"][0].asString());
    }
    return tracks;
}

// Decodes an encoded file with the external sbcdec and compares the amount of audio with the
// source. The two scratch files have fixed names and are overwritten by the next call, so calls
// must not overlap.
void checkDecodes(const std::string& sbc, const Source& source, Strings& problems) {
    const std::string sbcPath = testsupport::rootPath("check.sbc");
    const std::string auPath = testsupport::rootPath("check.au");
    testsupport::writeFile(sbcPath, sbc);
    if (audiofixtures::run({"sbcdec", "-f", auPath, sbcPath}) != 0) {
        problems.push_back(source.title + " does not decode");
        return;
    }
    const std::string decoded = testsupport::readFile(auPath);
    // An AU file holds the offset of its audio data as a big-endian number in bytes 4 to 7; bytes
    // 0, 0, 0, 24 mean the audio starts at 24. The casts to uint8_t keep a byte above 127 from
    // being sign-extended where char is signed.
    const uint32_t header = (uint8_t(decoded[4]) << 24) | (uint8_t(decoded[5]) << 16) |
                            (uint8_t(decoded[6]) << 8) | uint8_t(decoded[7]);
    // A frame decodes to 512 bytes, so a source of 10 frames must give 5120 bytes after the
    // header. A lost or an extra frame is thus reported.
    if (int64_t(decoded.size() - header) != 512 * source.frames)
        problems.push_back(source.title + " decodes to " + std::to_string(decoded.size() - header) +
                           " bytes, not " + std::to_string(512 * source.frames));
}

// What a library's preparation leaves on this computer: the settings and the
// record of the uploads.
const char* const kLocalFolders[] = {"Config", "LocalAppData", "ProgramData"};

// A missing source folder is no error, since a run need not have created each of the local
// folders. Files already in the target are overwritten, but files present in the target alone
// stay. Other failures throw, because the calls below take no error code.
void copyFolder(const std::string& from, const std::string& to) {
    std::error_code error;
    if (!std::filesystem::exists(from, error))
        return;
    std::filesystem::create_directories(to);
    std::filesystem::copy(from, to,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

// Reduces the services to id, reserved bytes and entity count, so that two states can be compared
// with ==.
std::vector<std::tuple<std::string, uint64_t, int>> reservedOf(
    const std::vector<testpeers::StandInWebApi::StorageService>& services) {
    std::vector<std::tuple<std::string, uint64_t, int>> reserved;
    for (const auto& service : services)
        reserved.emplace_back(service.id, service.allocatedBytes, service.numEntities);
    return reserved;
}

}  // namespace

// The static map outlives the single test object, so a library prepared by one test serves later
// tests of the same run. Constructing it on first use avoids any dependence on the order of static
// initialization.
std::map<std::string, SyncEndToEndTest::PreparedLibrary>& SyncEndToEndTest::preparedLibraries() {
    static std::map<std::string, PreparedLibrary> libraries;
    return libraries;
}

void SyncEndToEndTest::SetUp() {
    // Without a needed program the test is skipped, not failed. The skip returns before a service
    // exists, which TearDown recognises. A watch held in memory does not need stunnel4.
    for (const char* program : {"stunnel4", "ffmpeg", "sbcdec"}) {
        if ((!onMemoryWatch() || std::string(program) != "stunnel4") && testsupport::findProgram(program).empty())
            GTEST_SKIP() << program << " is not installed";
    }
    if (onMemoryWatch()) {
        // This has to come before startStack, which asks the watch whether it is in memory to
        // choose the kind of connections.
        watch.holdInMemory();
        ASSERT_TRUE(peers.startWebApi());
    } else {
        ASSERT_TRUE(peers.start());
    }
    startStack();
}

// Builds the program's objects from the bottom up, as each takes the ones before it. The provider,
// clock and log are not created here, so they carry over a restart, and the log goes on collecting
// from the new service.
void SyncEndToEndTest::startStack() {
    trackers = Music::TrackerManager::create(peers.makeApi(), nullptr, nullptr);
    if (watch.inMemory())
        connections = watch.memoryConnections();
    else
        connections = Music::InternalConnectionManager::create(
            Music::DeviceParams{std::make_shared<MVWebDavAPI>(), trackers, peers.watchUrl(), "", true, nullptr});
    loop = Music::InternalServiceRunLoop::create(connections, trackers);
    service = std::make_shared<SyncService>(loop, provider, clock);
    service->addListener(log);
}

void SyncEndToEndTest::releaseConnections() {
    // The connections of a watch in memory may be of another class; the cast then gives null and
    // there is nothing to release.
    if (const auto internal = std::dynamic_pointer_cast<Music::InternalConnectionManager>(connections))
        internal->releaseConnection(true);
}

// Stops in the reverse order of startStack and then waits up to 60 seconds for background threads.
// Callers copy or replace local files right afterwards, which needs that work to have ended. A
// timeout is a fatal failure, so callers wrap the call in ASSERT_NO_FATAL_FAILURE.
void SyncEndToEndTest::stopStack() {
    service->stop();
    loop->stop();
    releaseConnections();
    ASSERT_TRUE(Music::BackgroundThreads::instance().waitUntilIdle(std::chrono::seconds(60)));
}

// Replaces the whole stack while the watch, the web API and the local files stay, as when the user
// closes the program and opens it again.
void SyncEndToEndTest::restartProgram() {
    ASSERT_NO_FATAL_FAILURE(stopStack());
    startStack();
}

// Runs prepare for the first test that asks for a name and gives later tests a copy of the result.
// An empty name means no sharing. The record of source tracks is not part of the copy, so a test
// that audits must build its tracks itself and not inside prepare.
void SyncEndToEndTest::startFromLibrary(const std::string& name, const std::function<void()>& prepare) {
    if (name.empty()) {
        prepare();
        return;
    }
    auto& libraries = preparedLibraries();
    // A library on the watch held in memory is one of its own.
    const std::string key = onMemoryWatch() ? name + " in memory" : name;
    const auto found = libraries.find(key);
    if (found == libraries.end()) {
        prepare();
        // A failed preparation is not stored, so the next test asking for this name prepares it
        // again instead of starting from a broken library.
        if (HasFailure())
            return;
        // The folder number is the count of libraries stored so far: the first goes to
        // libraries/0, the second to libraries/1.
        PreparedLibrary made{watch.tree(), peers.webApi.storageServices(), provider->deviceData(),
                             testsupport::programFolder() + "/libraries/" + std::to_string(libraries.size())};
        // The settings and the upload record are copied after the stack has stopped, so that no
        // running part changes them during the copy.
        ASSERT_NO_FATAL_FAILURE(stopStack());
        for (const char* kept : kLocalFolders)
            copyFolder(testsupport::rootPath(kept), made.localCopy + "/" + kept);
        // Stored last, once the copy is complete; an earlier return leaves no entry that points to
        // an unfinished folder.
        libraries.emplace(key, std::move(made));
        startStack();
        return;
    }
    const PreparedLibrary& library = found->second;
    // The running stack must end before its files are replaced, and the new one is started after
    // the last restoring step, so it reads the restored state from the beginning.
    ASSERT_NO_FATAL_FAILURE(stopStack());
    for (const char* kept : kLocalFolders)
        copyFolder(library.localCopy + "/" + kept, testsupport::rootPath(kept));
    // The copy names the web API of the test that prepared the library.
    ASSERT_TRUE(Settings::instance().writeRegistryString(Site::WebApiSettings::HostValue, peers.webApi.host()));
    ASSERT_TRUE(Settings::instance().writeRegistryString("CACertificatesFile", peers.webApi.caFile()));
    for (const auto& entry : library.watch)
        watch.add(entry.first, entry.second);
    peers.webApi.setStorageServices(library.storage);
    // Kept so that playlistFilesNotSent can count these files as already sent, although this
    // test's watch saw no write for them.
    copiedLibrary = library.watch;
    // What the preparing run told the screens of the watch, which a run
    // that fails before it tells anything leaves.
    provider->setDeviceData(library.told);
    // Fresh peers, and this computer as the preparing test left it: the
    // test starts where the first one did.
    ASSERT_EQ(watch.tree(), library.watch);
    ASSERT_EQ(reservedOf(peers.webApi.storageServices()), reservedOf(library.storage));
    startStack();
}

// A null service means that SetUp skipped or failed before the stack was built, so there is
// nothing to stop.
void SyncEndToEndTest::TearDown() {
    if (!service)
        return;
    // Cancels a sync the test may have left running and allows it 120 seconds to become idle
    // before the objects are stopped.
    service->cancel();
    EXPECT_TRUE(testsupport::waitFor([this] { return service->state() == Music::Service::Idle; },
                                     std::chrono::seconds(120)));
    service->stop();
    loop->stop();
    releaseConnections();
    // Checked after the stack has stopped, so that lines recorded during shutdown are covered as
    // well.
    EXPECT_EQ(Strings(), peers.linesWithSecrets());
}

std::vector<Music::LocalTrackPtr> SyncEndToEndTest::makeTracks(const std::vector<TrackSpec>& specs) {
    // Encoder arguments by file extension; wav needs none. An extension not listed here makes at()
    // throw.
    static const std::map<std::string, Strings> codecs = {
        {"mp3", {"-c:a", "libmp3lame", "-b:a", "96k"}}, {"m4a", {"-c:a", "aac", "-b:a", "96k"}}, {"wav", {}}};
    std::vector<audiofixtures::Tone> tones;
    for (const TrackSpec& spec : specs) {
        // Gives the tones different pitches, across calls too, provided each earlier track added a
        // source: three tracks get 300, 340 and 380, and the next call starts at 420.
        const int pitch = 300 + 40 * int(sources.size() + tones.size());
        tones.push_back({spec.title + "." + spec.extension, double(spec.seconds), codecs.at(spec.extension), pitch});
    }
    const std::vector<audiofixtures::ProgramTone> made = audiofixtures::programTones(tones);
    EXPECT_EQ(made.size(), specs.size());
    std::vector<Music::LocalTrackPtr> built;
    for (size_t i = 0; i < made.size(); ++i)
        built.push_back(localTrack(made[i].path, specs[i].title, specs[i].seconds, made[i].pcmBytes));
    return built;
}

// Builds a local track as the library would give it. Its reader comes from the shared readers, and
// the track is recorded for the audit just when its state is Ok.
Music::LocalTrackPtr SyncEndToEndTest::localTrack(const std::string& path, const std::string& title, int seconds,
                                                  size_t pcmBytes) {
    Music::LocalTrack::Builder builder;
    builder.track()->path = path;
    builder.track()->metadata.title = title;
    builder.track()->metadata.artist = "Tone";
    builder.track()->metadata.album = "Tests";
    builder.track()->metadata.duration = seconds;
    builder.track()->reader = readers->reader(path);
    Music::LocalTrackPtr built = builder.build();
    if (built->state == Music::LocalTrack::Ok) {
        // Whole frames count and a rest of less than 512 bytes is dropped: 5200 bytes of PCM give
        // 10 frames, and at 117 bytes a frame the encoded file must have 1170 bytes.
        const int64_t frames = int64_t(pcmBytes / 512);
        // Stored under the track's key, which is also the identifier that the playlist documents
        // on the watch carry; that is how the audit finds the source again.
        sources[built->key()] = Source{path, title, 117 * frames, frames};
    }
    return built;
}

// The identity is derived from the name, so building a playlist of the same name with other tracks
// gives a changed version of the same playlist, not a second one. Items are keyed by their source
// path.
std::shared_ptr<const Music::LocalPlaylist> SyncEndToEndTest::playlist(const std::string& name,
                                                                     const std::vector<Music::LocalTrackPtr>& tracks) {
    Music::LocalPlaylist::Builder builder;
    builder.playlist()->description.identity = Music::PlaylistIdentity("machine", "id-" + name, "database");
    builder.playlist()->description.name = name;
    for (const Music::LocalTrackPtr& item : tracks)
        builder.content()->addItem(item->path, item);
    return builder.build();
}

// Starts a sync and polls its status until it has ended, checking the progress on the way. The
// poll callback runs just for states seen as running, so a very quick sync may end without calling
// it. After a timeout the returned result can be null.
std::shared_ptr<const Music::SyncServiceResult> SyncEndToEndTest::sync(const SyncService::Params& params, bool force,
                                                                     const Poll& poll) {
    EXPECT_TRUE(service->start(params, force));
    uint64_t lastDone = 0;
    bool estimated = false;
    const bool ended = testsupport::waitFor(
        [&] {
            const SyncService::Status status = service->status();
            if (status.state == Music::Service::Running) {
                // The bytes done may not fall between two polls nor exceed the total.
                EXPECT_GE(status.progress.doneBytes, lastDone);
                EXPECT_LE(status.progress.doneBytes, status.progress.totalBytes);
                lastDone = status.progress.doneBytes;
                // A negative remaining time means there is no estimate yet; one estimate seen at
                // any poll is enough.
                estimated = estimated || status.progress.remainingTime >= 0;
                if (poll)
                    poll(status);
            }
            // Idle by itself is not enough, since a service that has not run is idle too; the
            // result shows that a sync has finished.
            return status.state == Music::Service::Idle && status.result;
        },
        std::chrono::seconds(180));
    EXPECT_TRUE(ended);
    sawEstimate = estimated;
    return service->status().result;
}

// Reads the watch over a connection of its own into a new cache, so the answer shows what the
// watch holds and not what the service remembers. The upload record is handed over before the
// update.
Music::PersonalMusicCache::PlaylistMap SyncEndToEndTest::refresh() {
    const auto connection = watch.connection();
    auto session = connection->openSession();
    EXPECT_TRUE(session);
    auto cache = Music::PersonalMusicCache::create();
    if (const auto tracker = trackers->currentTracker())
        cache->setUploadRecord(tracker->uploadRecord());
    WebDav::Client client(session->sender(), nullptr);
    EXPECT_FALSE(cache->update(client).hasError());
    return cache->loadedPlaylists();
}

// Checks the watch's files against the playlists that list them and returns the findings as text,
// empty when everything agrees. Decoding is optional, as it starts an external program for each
// distinct file.
Strings SyncEndToEndTest::audit(bool decode) {
    Strings problems;
    const Tree tree = watch.tree();
    // A file listed twice (its playlist and the all-tracks playlist) is
    // decoded once.
    std::map<std::string, Strings> decodeProblems;
    // The checks form a chain: presence, a known key, the size, and then decoding. A listing gets
    // the first problem that applies, so a file of the wrong size is not decoded as well.
    const auto listed = [&](const std::string& path, const std::string& key, const std::string& where) {
        const auto held = tree.find(path);
        const auto source = sources.find(key);
        if (held == tree.end())
            problems.push_back(where + " lists a missing " + path);
        else if (source == sources.end())
            problems.push_back(where + " lists an unknown key " + key);
        else if (int64_t(held->second.size()) != source->second.sbcSize)
            problems.push_back(where + " lists " + path + " of " + std::to_string(held->second.size()) +
                               " bytes, not " + std::to_string(source->second.sbcSize));
        else if (decode) {
            // Indexing the map creates the entry even if no problem is found. That marks the path
            // as decoded, and at() below finds it.
            if (decodeProblems.count(path) == 0)
                checkDecodes(held->second, source->second, decodeProblems[path]);
            const Strings& found = decodeProblems.at(path);
            problems.insert(problems.end(), found.begin(), found.end());
        }
    };

    std::set<std::string> audioFiles;
    std::set<std::string> playlistFiles;
    for (const auto& entry : tree) {
        if (entry.first.size() > 4 && entry.first.compare(entry.first.size() - 4, 4, ".sbc") == 0)
            audioFiles.insert(entry.first);
        // The file of this name directly under /personal is the all-tracks playlist; it is not a
        // user playlist and is checked separately.
        if (WebDav::Path(entry.first).fileName() == "playlist.jspf" && entry.first != "/personal/playlist.jspf")
            playlistFiles.insert(entry.first);
    }

    std::set<std::string> inPlaylists;
    for (const std::string& file : playlistFiles) {
        const std::string folder = WebDav::Path(file).parent().str();
        for (const auto& track : tracksOf(tree.at(file))) {
            // Locations are expected relative to the playlist's folder: "KA.sbc" in
            // /personal/f1/playlist.jspf means /personal/f1/KA.sbc. An absolute location would be
            // reported as a missing file.
            const std::string path = folder + "/" + track.second;
            listed(path, track.first, file);
            inPlaylists.insert(path);
        }
    }
    std::set<std::string> inAllTracks;
    const auto allTracks = tree.find("/personal/playlist.jspf");
    if (allTracks != tree.end()) {
        for (const auto& track : tracksOf(allTracks->second)) {
            listed("/personal/" + track.second, track.first, "all tracks");
            inAllTracks.insert("/personal/" + track.second);
        }
    }
    // Comparing as sets finds files missing from either side and ignores order and repetition.
    // Without an all-tracks file the set is empty, which passes just when the playlists list no
    // tracks either.
    if (inAllTracks != inPlaylists)
        problems.push_back("the all-tracks playlist does not list exactly the playlists' files");

    std::set<std::string> inMaster;
    const auto master = tree.find("/personal/playlists.jspf");
    if (master != tree.end()) {
        const auto entries = Music::JSPF::readMasterPlaylist(master->second, "/personal");
        for (const auto& entry : entries->entries)
            inMaster.insert(entry.path);
    }
    // A missing master playlist is likewise accepted just when there is no playlist file on the
    // watch.
    if (inMaster != playlistFiles)
        problems.push_back("the master playlist does not list exactly the playlist files");
    return problems;
}

Strings SyncEndToEndTest::foldersWithoutPlaylistFile() const {
    // The namespace is needed: inside the class the member's own name hides the free function.
    return synctest::foldersWithoutPlaylistFile(watch.tree());
}

Strings SyncEndToEndTest::sentAudio(size_t from) const {
    return watch.sentAudio(from);
}

// Adds up the audio files that no user playlist lists. The all-tracks playlist is passed over, so
// a file named there alone still counts as stray.
uint64_t SyncEndToEndTest::strayBytes() const {
    const Tree tree = watch.tree();
    std::set<std::string> listed;
    for (const auto& entry : tree) {
        if (WebDav::Path(entry.first).fileName() != "playlist.jspf" || entry.first == "/personal/playlist.jspf")
            continue;
        const std::string folder = WebDav::Path(entry.first).parent().str();
        for (const auto& track : tracksOf(entry.second))
            listed.insert(folder + "/" + track.second);
    }
    uint64_t bytes = 0;
    for (const auto& entry : tree) {
        // The length test comes first because size() - 4 would wrap around for a shorter path.
        const bool audio = entry.first.size() > 4 && entry.first.compare(entry.first.size() - 4, 4, ".sbc") == 0;
        if (audio && listed.count(entry.first) == 0)
            bytes += entry.second.size();
    }
    return bytes;
}

// Returns playlist files whose present content was not written whole. Path and digest must both
// match, so a file holding just part of a body, or another body than the one sent, is reported.
Strings SyncEndToEndTest::playlistFilesNotSent() const {
    // A copied library's files were sent by the test that prepared it.
    std::set<std::pair<std::string, uint64_t>> sent = watch.wholeWrites();
    for (const auto& entry : copiedLibrary)
        sent.emplace(entry.first, testpeers::InMemoryWatch::bodyDigest(entry.second));
    Strings found;
    for (const auto& entry : watch.tree()) {
        if (WebDav::Path(entry.first).fileName() == "playlist.jspf" && entry.first != "/personal/playlist.jspf" &&
            sent.count({entry.first, testpeers::InMemoryWatch::bodyDigest(entry.second)}) == 0)
            found.push_back(entry.first);
    }
    return found;
}

// Counts user playlist files by the title inside the document, since the folder name does not tell
// it. A file that does not parse is not counted.
size_t SyncEndToEndTest::playlistFilesTitled(const std::string& title) const {
    size_t count = 0;
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    for (const auto& entry : watch.tree()) {
        if (WebDav::Path(entry.first).fileName() != "playlist.jspf" || entry.first == "/personal/playlist.jspf")
            continue;
        Json::Value document;
        std::string errors;
        if (reader->parse(entry.second.data(), entry.second.data() + entry.second.size(), &document, &errors) &&
            document["playlist"]["title"].asString() == title)
            ++count;
    }
    return count;
}

// Compares what the web API has reserved with the library last told to the provider. Stray audio
// counts as well, because it still takes up space: playlists of 1170 and 2340 bytes with 117 stray
// bytes need a reservation of 3627 bytes for 2 playlists.
Strings SyncEndToEndTest::reservationProblems() {
    const auto told = provider->deviceData();
    if (!told)
        return {"no device data"};
    uint64_t bytes = strayBytes();
    for (const auto& entry : told->playlists)
        bytes += uint64_t(entry.second->sizeInBytes());
    for (const auto& service : peers.webApi.storageServices()) {
        // Other storage services are passed over; the first one with the music id decides the
        // result.
        if (service.id != testpeers::StandInWebApi::MusicServiceId)
            continue;
        if (service.numEntities != int(told->playlists.size()) || service.allocatedBytes != bytes)
            return {"reserved " + std::to_string(service.numEntities) + " playlists of " +
                    std::to_string(service.allocatedBytes) + " bytes, the library lists " +
                    std::to_string(told->playlists.size()) + " of " + std::to_string(bytes)};
        return {};
    }
    return {"no reservation"};
}

std::vector<OperationPtr> SyncEndToEndTest::finishedOperations() {
    // Returns a copy made under the log's lock, so the caller can go through the list while the
    // service may still be adding to the log.
    std::lock_guard<std::mutex> lock(log->mutex);
    return log->finished;
}

}  // namespace synctest
