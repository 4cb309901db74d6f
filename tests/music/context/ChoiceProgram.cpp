#include "tests/music/context/ChoiceProgram.h"

#include "music/context/MVMusicRefreshManager.h"
#include "music/context/MVPlaylistItem.h"
#include "music/context/MVPlaylistsSelection.h"
#include "music/context/MVPlaylistsSyncManager.h"
#include "music/device/BackgroundThreads.h"
#include "music/sync/tasks/SyncServiceOperation.h"
#include "platform/AtomicFile.h"
#include "platform/Registry.h"
#include "settings/MVMusicSettings.h"
#include "tests/support/LibraryFixtures.h"
#include "tests/support/TestSupport.h"
#include "toolkit/MVBlockAction.h"
#include "toolkit/MVMusicUtils.h"
#include "toolkit/PendingSaves.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

namespace choicecheck {

namespace {

namespace fs = std::filesystem;

// A sync under the sanitizers on a loaded machine.
constexpr std::chrono::seconds kRunTime(120);
// Longer than any run: the request stays held until the check lets it go.
constexpr std::chrono::minutes kHeld(10);

// What the program writes as it goes and an exit leaves on disk, but the
// log, which the running test keeps open.
bool survivesAnExit(const fs::path& relative) {
    for (const fs::path& part : relative) {
        const std::string name = part.string();
        if (name == "Logs" || name == "logs" || name.find(".log") != std::string::npos)
            return false;
    }
    return true;
}

// The settings file's bytes after each write the store made of it while a
// recording was on: the instants an exit could leave the file at.
class SettingsWrites {
public:
    static SettingsWrites& instance() {
        static SettingsWrites writes;
        return writes;
    }
    void begin() {
        std::lock_guard<std::mutex> lock(mutex_);
        hive_ = platform::Registry::hivePath(platform::Hive::CurrentUser);
        seen_.clear();
    }
    std::vector<std::string> end() {
        std::lock_guard<std::mutex> lock(mutex_);
        hive_.clear();
        return std::move(seen_);
    }
    static void written(const std::string& path, const std::string& bytes) {
        SettingsWrites& writes = instance();
        std::lock_guard<std::mutex> lock(writes.mutex_);
        if (!writes.hive_.empty() && path == writes.hive_)
            writes.seen_.push_back(bytes);
    }

private:
    std::mutex mutex_;
    std::string hive_;
    std::vector<std::string> seen_;
};

}  // namespace

ChoiceProgram::ChoiceProgram() {
    setup_.watch = musictest::ContextSetup::Watch::None;
    setup_.storageServices = {{MusicServiceId, "Music", 0, 0}};
}

const std::vector<LocalPlaylistSpec>& ChoiceProgram::localPlaylists() {
    // A song in two playlists, and a name with a space and a letter
    // outside ASCII, which the watch's paths carry percent-encoded.
    static const std::vector<LocalPlaylistSpec> playlists = {
        {"Alpha", {0, 1}}, {"Beta", {1, 2}}, {"Gamma", {3}}, {"D\xC3\xA9 ta", {2, 3}}};
    return playlists;
}

void ChoiceProgram::SetUp() {
    if (testsupport::findProgram("ffmpeg").empty())
        GTEST_SKIP() << "ffmpeg is not installed";
    MusicContextTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(watch_.start());
    platform::Registry::setWritten(&SettingsWrites::written);
    MVMusicSettings& settings = MVMusicSettings::instance();
    settings.setManualDeviceAddress(watch_.baseUrl());
    settings.setManualDeviceKey("");
    settings.useTls = false;
    ASSERT_NO_FATAL_FAILURE(makeLibrary());
    machine_ = MVMusicUtils::machineId();
    context_->syncManager()->addListener(&recorder_);
    loader_ = MVAllPlaylistsLoader::create(context_.get());
}

void ChoiceProgram::TearDown() {
    if (context_) {
        context_->syncManager()->removeListener(&recorder_);
        loader_.reset();
    }
    watch_.clearFaults();
    watch_.endDelays();
    platform::Registry::setWritten(nullptr);
    MusicContextTest::TearDown();
    MVMusicSettings::instance().setMusicFolders({});
}

void ChoiceProgram::makeLibrary() {
    // Made once for the test program, each tone of its own length so that
    // no two audio files are alike.
    musicFolder_ = testsupport::programFolder() + "/ChoiceMusic";
    for (int track = 0; track < 4; ++track) {
        const std::string file = musicFolder_ + "/" + trackFile(track);
        std::error_code error;
        if (fs::file_size(file, error) == 0 || error) {
            ASSERT_FALSE(libraryfixtures::makeTrack(file, "Tone " + std::to_string(track), 0.3 + 0.1 * track).empty());
        }
    }
    for (const LocalPlaylistSpec& playlist : localPlaylists()) {
        std::vector<std::pair<std::string, std::string>> entries;
        for (int track : playlist.tracks)
            entries.emplace_back("1,Tone - " + std::to_string(track), trackFile(track));
        libraryfixtures::writeM3U(musicFolder_ + "/" + playlist.name + ".m3u", entries);
    }
    MVMusicSettings& settings = MVMusicSettings::instance();
    settings.setMusicFolders({musicFolder_});
    settings.writeDword(MVMusicSettings::SearchITunesValue, 0);
}

std::string ChoiceProgram::trackFile(int track) {
    return "t" + std::to_string(track) + ".mp3";
}

std::string ChoiceProgram::identityOf(const std::string& name) const {
    return machine_ + "::" + musicFolder_ + "/" + name + ".m3u";
}

void ChoiceProgram::startFirstTime() {
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(connect());
}

void ChoiceProgram::connect() {
    context_->refreshManager()->refresh(MVMusicRefreshManager::RefreshAll);
    ASSERT_TRUE(testsupport::waitFor([&] { return deviceIs({State::Connected, State::None}); }, kRunTime))
        << MVMusicDeviceManager::statusText(context_->deviceManager()->connectionState(),
                                            context_->deviceManager()->connectionError());
    ASSERT_TRUE(testsupport::waitFor([&] { return !context_->refreshManager()->isRefreshing(); }, kRunTime));
}

std::shared_ptr<const MVAllPlaylistsInfo> ChoiceProgram::load() {
    // The window hands each view's choices to the selection, and a change
    // loads the view again: the rows it shows are those of the last view.
    const auto selection = context_->playlistsSelection();
    for (;;) {
        loader_->load();
        EXPECT_TRUE(testsupport::waitFor([this] { return !loader_->isLoading(); }, kRunTime));
        const auto view = loader_->result();
        if (!view)
            return view;
        bool changed = false;
        for (const auto& playlist : view->playlistsToSelect())
            changed = selection->select(playlist->identity(), MVPlaylistSelectionSourceAuto) || changed;
        for (const auto& playlist : view->playlistsToReset())
            changed = selection->reset(playlist->identity(), MVPlaylistSelectionSourceAuto) || changed;
        for (const std::string& identity : view->identitiesToReset())
            changed = selection->reset(identity, MVPlaylistSelectionSourceAuto) || changed;
        if (!changed)
            return view;
    }
}

int ChoiceProgram::rowStatus(const std::string& identity) {
    const auto view = load();
    const auto item = view ? view->itemForIdentity(identity) : nullptr;
    return item ? item->syncStatus() : -1;
}

bool ChoiceProgram::click(const std::string& identity) {
    const auto view = load();
    const auto item = view ? view->itemForIdentity(identity) : nullptr;
    if (!item)
        return false;
    const auto action = std::dynamic_pointer_cast<MVBlockAction>(item->toggleAction(item->syncStatus()));
    if (!action)
        return false;
    keepSettingsBeforeWrite();
    SettingsWrites::instance().begin();
    action->perform(nullptr);
    clickWrites_ = SettingsWrites::instance().end();
    return true;
}

void ChoiceProgram::keepSettingsBeforeWrite() {
    settingsBeforeWrite_ = testsupport::readFile(platform::Registry::hivePath(platform::Hive::CurrentUser));
}

RunEnd ChoiceProgram::run(const AtFreeze& atFreeze) {
    RunEnd end;
    const size_t before = recorder_.finishes();
    // The window hands the lists of the view it shows to the sync.
    const std::shared_ptr<const MVAllPlaylistsInfo> view = load();
    if (!view)
        return end;
    const MVAllPlaylistsInfo::SyncLists lists = view->syncLists();
    context_->syncManager()->update(lists.playlistsToDelete, lists.playlistsToUpload);
    end.ran = context_->syncManager()->isSyncing() || recorder_.finishes() > before;
    if (!end.ran) {
        watch_.clearFaults();
        return end;
    }
    for (;;) {
        if (!waitForEndOrFreeze(before)) {
            ADD_FAILURE() << "the run neither ended nor reached the held request";
            break;
        }
        if (recorder_.finishes() > before)
            break;
        frozen_ = true;
        // Only a hold the reaction queues is waited for next.
        heldQueued_ = false;
        const int exits = exits_;
        if (atFreeze)
            atFreeze();
        if (exits_ != exits) {
            end.exited = true;
            return end;
        }
        frozen_ = false;
        watch_.endDelays();
    }
    if (!waitForTheRunsJob())
        ADD_FAILURE() << "the run's job did not end";
    watch_.clearFaults();
    end.result = MVPlaylistsSyncManager::resultName(context_->syncManager()->lastResult());
    return end;
}

bool ChoiceProgram::waitForTheRunsJob() {
    // The run tells its end before its job ends: the job then closes its link
    // to the watch with one more request, which takes the next answer still
    // queued, and a run started before the job ends shares its model of the
    // watch. The next run starts after the job, as the same seed must play
    // the same whatever the threads' timing.
    const auto device = context_->deviceManager()->device();
    return !device || testsupport::waitFor(
                          [&] {
                              // A hold the run did not reach holds that request:
                              // the run is over, and it goes at once.
                              if (heldQueued_ && watch_.faultsWaiting() == 0 &&
                                  int(watch_.requests().size()) == watch_.requestCount()) {
                                  heldQueued_ = false;
                                  watch_.endDelays();
                              }
                              return device->servicesIdle();
                          },
                          kRunTime);
}

bool ChoiceProgram::waitForEndOrFreeze(size_t finishesBefore) {
    return testsupport::waitFor(
        [&] {
            if (recorder_.finishes() > finishesBefore)
                return true;
            // The held request is the last one queued: taken, and recorded
            // once its body came.
            return watch_.faultsWaiting() == 0 && heldQueued_ &&
                   int(watch_.requests().size()) == watch_.requestCount();
        },
        kRunTime);
}

void ChoiceProgram::queueAnswers(const std::vector<int>& answers, bool hold) {
    for (int answer : answers) {
        if (answer == 0)
            watch_.delayNext(std::chrono::milliseconds(0));
        else if (answer < 0)
            watch_.dropNextMidBody();
        else
            watch_.failNext(1, answer);
    }
    heldQueued_ = hold;
    if (hold)
        watch_.delayNext(kHeld);
}

void ChoiceProgram::freezeAt(const std::string& method, const std::string& path) {
    heldQueued_ = true;
    watch_.delayAnswer(method, path, kHeld);
}

void ChoiceProgram::exitProgram() {
    // What the program's end writes of the saves still queued.
    PendingSaves::writeAll();
    const Snapshot left = snapshot();
    // Whatever the ended program would still send, the watch never takes.
    watch_.clearFaults();
    watch_.failEvery(503);
    heldQueued_ = false;
    watch_.endDelays();
    stopProgram();
    watch_.clearFaults();
    restore(left);
    frozen_ = false;
    ++exits_;
    startProgram();
    ASSERT_NO_FATAL_FAILURE(connect());
}

void ChoiceProgram::exitWithCutWrite(CutWrite cut, uint64_t cutAt) {
    const std::string hive = platform::Registry::hivePath(platform::Hive::CurrentUser);
    const std::string written = testsupport::readFile(hive);
    stopProgram();
    if (cut == CutWrite::BetweenTheWrites && clickWrites_.size() > 1) {
        // Ended before the click's last write: what an earlier one left.
        ASSERT_TRUE(platform::AtomicFile::write(hive, clickWrites_[cutAt % (clickWrites_.size() - 1)]));
    } else if (cut == CutWrite::BeforeTheWrite || cut == CutWrite::MidFile) {
        // What the ended program would have written after the cut never
        // reaches the disk. A new file, as the store's own replace makes,
        // so that no reading kept of the last one passes for it.
        ASSERT_TRUE(platform::AtomicFile::write(hive, settingsBeforeWrite_));
    }
    if (cut == CutWrite::MidFile && !written.empty()) {
        // The file the write had begun beside the settings, as the store
        // names it.
        testsupport::writeFile(hive + ".tmp-Cut" + std::to_string(exits_ % 900 + 100),
                               written.substr(0, size_t(cutAt % written.size())));
    }
    ++exits_;
    startProgram();
    ASSERT_NO_FATAL_FAILURE(connect());
}

void ChoiceProgram::exitDuringTheStart(uint64_t cutAt) {
    if (startWrites_.empty())
        return;
    const std::string left = startWrites_[cutAt % startWrites_.size()];
    stopProgram();
    ASSERT_TRUE(platform::AtomicFile::write(platform::Registry::hivePath(platform::Hive::CurrentUser), left));
    ++exits_;
    startProgram();
    ASSERT_NO_FATAL_FAILURE(connect());
}

void ChoiceProgram::exitAndStartWith(const std::function<void()>& meanwhile) {
    stopProgram();
    meanwhile();
    ++exits_;
    startProgram();
    ASSERT_NO_FATAL_FAILURE(connect());
}

std::string ChoiceProgram::storedChoice() const {
    std::string text;
    MVMusicSettings::instance().readString(MVMusicSettings::SelectedPlaylistsValue, text);
    return text;
}

int64_t ChoiceProgram::reservedBytes() const {
    const auto music = webApi_->storageService(MusicServiceId);
    return music ? int64_t(music->allocatedBytes) : -1;
}

int ChoiceProgram::reservations() const {
    return webApi_->count(testpeers::StandInWebApi::PutStorage);
}

StorageCount ChoiceProgram::storageCount() const {
    StorageCount count;
    count.reads = webApi_->count(testpeers::StandInWebApi::Storage);
    count.posts = webApi_->count(testpeers::StandInWebApi::PutStorage);
    count.version = std::stoll(webApi_->storageVersion());
    return count;
}

void ChoiceProgram::startProgram() {
    // The file as the start finds it, and which file it is: a write replaces
    // it with a new one, even with the same bytes.
    const std::string hive = platform::Registry::hivePath(platform::Hive::CurrentUser);
    const auto fileNow = [&hive] {
        struct stat status {};
        const bool held = ::stat(hive.c_str(), &status) == 0;
        return std::make_pair(held ? status.st_ino : ino_t(0), held ? testsupport::readFile(hive) : std::string());
    };
    const auto before = fileNow();
    MVMusicContext::Dependencies dependencies = MVMusicContext::Dependencies::standard();
    dependencies.clock = clock_;
    dependencies.trackerResolver = nullptr;
    SettingsWrites::instance().begin();
    context_ = std::make_unique<MVMusicContext>(0, dependencies);
    startWrites_ = SettingsWrites::instance().end();
    startWroteSettings_ = fileNow() != before;
    const auto selection = context_->playlistsSelection();
    restoredChoice_ = {selection->selectedPlaylists(), selection->deselectedPlaylists(), selection->untickedCopies()};
    context_->syncManager()->addListener(&recorder_);
    loader_ = MVAllPlaylistsLoader::create(context_.get());
}

void ChoiceProgram::stopProgram() {
    context_->syncManager()->removeListener(&recorder_);
    loader_.reset();
    const std::weak_ptr<Music::TrackerManager> trackers = context_->trackerManager();
    context_.reset();
    EXPECT_TRUE(Music::BackgroundThreads::instance().waitUntilIdle(kRunTime));
    // Work the program started may hold its sign-in a while after it, and
    // writes its last save when it ends.
    EXPECT_TRUE(testsupport::waitFor([&] { return trackers.expired(); }, kRunTime));
}

ChoiceProgram::Snapshot ChoiceProgram::snapshot() const {
    Snapshot taken;
    const fs::path root = testsupport::root();
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const fs::path relative = fs::relative(it->path(), root);
        if (it->is_regular_file(error) && survivesAnExit(relative))
            taken.files[relative.string()] = testsupport::readFile(it->path().string());
    }
    taken.watch = watch_.tree("/");
    taken.storage = webApi_->storageServices();
    return taken;
}

void ChoiceProgram::restore(const Snapshot& snapshot) {
    const fs::path root = testsupport::root();
    std::error_code error;
    std::vector<fs::path> extra;
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const fs::path relative = fs::relative(it->path(), root);
        if (it->is_regular_file(error) && survivesAnExit(relative) && !snapshot.files.count(relative.string()))
            extra.push_back(it->path());
    }
    for (const fs::path& path : extra)
        fs::remove(path, error);
    for (const auto& file : snapshot.files)
        testsupport::writeFile((root / file.first).string(), file.second);
    for (const auto& node : watch_.tree("/personal"))
        watch_.remove(node.first);
    for (const auto& node : snapshot.watch) {
        if (node.second == "<folder>")
            watch_.addFolder(node.first);
        else
            watch_.addFile(node.first, node.second);
    }
    webApi_->setStorageServices(snapshot.storage);
}

}  // namespace choicecheck
