/*
 * Runs the manager of the user's own playlists against the playlist database and checks that an
 * edit holds in the manager, in the store and after a restart. A typical test saves records or
 * creates playlists, reloads, waits for Idle, edits, and compares the manager's map with the
 * outcome. Two races are brought about on purpose: LoadEndHold keeps loads from ending, and an
 * edit is slipped in between a reload's reading of the database and its use of the records. A
 * manual clock drives the announcements, and a fake service gives back the log lines.
 */
#include "music/library/MVInternalPlaylistsManager.h"

#include "tests/support/LibraryFixtures.h"
#include "ManagerListeners.h"
#include "music/library/MVInternalPlaylistStore.h"
#include "music/library/PlaylistSourceType.h"
#include "servicelink/PipeClientLogger.h"
#include "settings/Settings.h"
#include "tests/peers/FakeSyncService.h"
#include "tests/support/Gate.h"
#include "tests/support/LockProbe.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestSupport.h"
#include "toolkit/LogRoute.h"
#include "toolkit/MVMusicUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace libraryfixtures;
using State = MVInternalPlaylistsManager::State;
using testsupport::ManualClock;

// Takes a short id, but the playlists are looked up by the whole identity text, as in
// "machine:list:database" for the id "list". The title comes from the file name, "A" for
// "/nowhere/A.mp3", so a test can compare titles without the file being there.
Music::LocalPlaylistInfo storedPlaylist(const std::string& id, const std::string& name,
                                        const std::vector<std::string>& paths) {
    Music::LocalPlaylistInfo info;
    info.description.identity = Music::PlaylistIdentity(MVMusicUtils::machineId(), id, "database");
    info.description.name = name;
    info.description.sourceType = Music::PlaylistSourceType::Database;
    for (const std::string& path : paths) {
        Music::LocalTrackInfo track;
        track.path = path;
        track.metadata.title = std::filesystem::path(path).stem().string();
        info.tracks.push_back(track);
    }
    return info;
}

// Looks in a map of its own and gives null for an unknown id. The shared pointer keeps the
// playlist alive after the map is gone; a test calls again after an edit to see its effect.
std::shared_ptr<const Music::LocalPlaylist> find(MVInternalPlaylistsManager& manager, const std::string& id) {
    const Music::LocalPlaylistMap playlists = manager.playlists();
    auto found = playlists.find(id);
    return found == playlists.end() ? nullptr : found->second;
}

std::vector<std::string> titles(const std::shared_ptr<const Music::LocalPlaylist>& playlist) {
    std::vector<std::string> result;
    for (const auto& track : playlist->tracks)
        result.push_back(track->metadata.title);
    return result;
}

// Has the store read the database again first, so that the answer is what was written. An id that
// is not stored and a playlist without tracks both give an empty list.
std::vector<std::string> storedTitles(const std::string& id) {
    MVInternalPlaylistStore::instance().reload();
    for (const Music::LocalPlaylistInfo& info : MVInternalPlaylistStore::instance().playlists()) {
        if (info.description.identity.text != id)
            continue;
        std::vector<std::string> result;
        for (const Music::LocalTrackInfo& track : info.tracks)
            result.push_back(track.metadata.title);
        return result;
    }
    return {};
}

std::string storedName(const std::string& id) {
    MVInternalPlaylistStore::instance().reload();
    for (const Music::LocalPlaylistInfo& info : MVInternalPlaylistStore::instance().playlists()) {
        if (info.description.identity.text == id)
            return info.description.name;
    }
    return {};
}

// Holds every load of a playlist at its end, before the manager takes it off
// its list, until released: the loads are still under way when the test
// reads them, however fast the machine read the files. A load tells of its
// end in a log line first thing, so the hold takes the route of log lines,
// passing each line on to the pipe logger, and gives it back when it goes.
class LoadEndHold {
public:
    LoadEndHold() {
        // The gate is in place before the route is, so a load end that comes by at once already
        // finds it.
        std::lock_guard<std::mutex> lock(mutex());
        current() = gate_;
        LogRoute::setSink(&route);
    }
    ~LoadEndHold() {
        // The order matters: the gate opens first, so that no load stays blocked, then the log
        // lines go back to the pipe logger, and only then is the shared gate dropped.
        release();
        PipeClientLogger::install();
        std::lock_guard<std::mutex> lock(mutex());
        current().reset();
    }
    LoadEndHold(const LoadEndHold&) = delete;
    LoadEndHold& operator=(const LoadEndHold&) = delete;

    void release() { gate_->open(); }
    // How many load ends came by; none means that the line held no longer
    // tells of one, and nothing was held.
    int arrivals() { return gate_->arrivals(); }

private:
    // The sink is a plain function without an object, which is why the gate is reached through
    // static functions. The line is passed on before the wait, so it gets to the pipe logger even
    // while its thread is held.
    static void route(const std::string& text, LogLevel level) {
        PipeClientLogger::instance().logText(text, level);
        const std::string start = "[MVInternalPlaylistsManager] Load operation of playlist with ID '";
        const std::string end = "' finished";
        // The length is checked first: for a text shorter than the ending, the subtraction below
        // would wrap round and compare() would throw. It also keeps the start and the ending from
        // matching the same characters.
        if (text.size() < start.size() + end.size() || text.compare(0, start.size(), start) != 0 ||
            text.compare(text.size() - end.size(), end.size(), end) != 0)
            return;
        std::shared_ptr<testsupport::Gate> gate;
        {
            // Only the pointer is copied under the lock, and the wait comes after it. A thread
            // waiting with the mutex held would keep the other loads from reaching the gate.
            // Without a hold the pointer is null and the line just passes.
            std::lock_guard<std::mutex> lock(mutex());
            gate = current();
        }
        if (gate)
            gate->wait();
    }
    static std::mutex& mutex() {
        static std::mutex instance;
        return instance;
    }
    static std::shared_ptr<testsupport::Gate>& current() {
        static std::shared_ptr<testsupport::Gate> instance;
        return instance;
    }

    // Shared with current() and with each thread inside route(), so a thread just leaving the gate
    // still has it after the hold is gone.
    const std::shared_ptr<testsupport::Gate> gate_ = std::make_shared<testsupport::Gate>();
};

// Reloads the database and waits until every playlist is loaded.
void reloadAndWait(MVInternalPlaylistsManager& manager) {
    // A failed ASSERT in here ends this function only; the test that called it goes on.
    manager.reload();
    ASSERT_TRUE(testsupport::waitFor([&] { return manager.state() == State::Idle; }));
}

class MVInternalPlaylistsManagerTest : public testing::Test {
protected:
    // The fake service listens under the pipe name from the settings, which is how the lines
    // logged by the code under test come to it.
    MVInternalPlaylistsManagerTest() : service_(Settings::instance().getPipeName()) {}

    void SetUp() override { ASSERT_TRUE(service_.start()); }

    // Whether some line logged so far is the text, once a marker logged
    // after it has arrived.
    bool wasLogged(const std::string& text) {
        // Numbered, so that each call waits for its own marker: the one left by an earlier call
        // would end the wait too soon.
        const std::string marker = "marker " + std::to_string(++markers_);
        logError(marker);
        // Other lines may follow the marker (the manager's saves log from
        // their own thread): any line may be it.
        EXPECT_TRUE(testsupport::waitFor([&] {
            const auto lines = service_.logLines();
            return std::any_of(lines.begin(), lines.end(), [&](const auto& line) { return line.text == marker; });
        }));
        // The lines are fetched anew after the marker is in, and a line has to equal the text as a
        // whole; a part of it is not enough.
        for (const auto& line : service_.logLines()) {
            if (line.text == text)
                return true;
        }
        return false;
    }

    testpeers::FakeSyncService service_;
    int markers_ = 0;
};

TEST_F(MVInternalPlaylistsManagerTest, EditsAreWrittenThroughAndSurviveARestart) {
    if (!haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const std::string folder = testsupport::rootPath("dropped");
    const std::string alpha = makeTrack(folder + "/a.mp3", "Alpha");
    const std::string beta = makeTrack(folder + "/sub/b.mp3", "Beta");
    ASSERT_FALSE(alpha.empty());
    ASSERT_FALSE(beta.empty());
    // The folder search has to pass over this file: with it, the playlist would not come to the
    // two tracks awaited below.
    testsupport::writeFile(folder + "/notes.txt", "not audio");

    // Kept outside the block, whose end destroys the first manager: the second manager's playlist
    // is looked up by this id.
    std::string id;
    {
        // Declared first: it outlives the manager, whatever ends the test.
        managertest::InternalRecorder recorder;
        MVInternalPlaylistsManager manager;
        manager.addListener(&recorder);
        reloadAndWait(manager);
        EXPECT_EQ("New Playlist #1", manager.nextNewPlaylistName());

        const auto created = manager.createPlaylist("New Playlist #1");
        id = created->description.identity.text;
        const std::string guid = created->description.identity.sourceId;
        EXPECT_EQ(MVMusicUtils::machineId() + ":" + guid + ":database", id);
        // A GUID in text form has 32 hex digits and 4 hyphens, 36 characters in all.
        EXPECT_EQ(36u, guid.size());
        EXPECT_EQ(Music::PlaylistSourceType::Database, created->description.sourceType);
        EXPECT_TRUE(created->tracks.empty());
        EXPECT_TRUE(testsupport::waitFor([&] { return recorder.changes() >= 1; }));

        // The folder gives both tracks; the file dropped again adds nothing.
        manager.addTracks(id, {folder, alpha});
        // Two tracks alone would not do: they can be in the list under their file names while
        // their tags are still being read. Idle and complete together tell that the load is over.
        EXPECT_TRUE(testsupport::waitFor([&] {
            const auto playlist = find(manager, id);
            return manager.playlistState(id) == State::Idle && playlist && playlist->tracks.size() == 2 &&
                   playlist->complete;
        }));
        auto playlist = find(manager, id);
        for (const auto& track : playlist->tracks)
            EXPECT_EQ(Music::LocalTrack::Ok, track->state) << track->path;
        // The tags replace the titles the search took from the file names.
        std::vector<std::string> loaded = titles(playlist);
        // Sorted because the test does not depend on the order in which the search goes through
        // the folder.
        std::sort(loaded.begin(), loaded.end());
        EXPECT_EQ((std::vector<std::string>{"Alpha", "Beta"}), loaded);
        // The tracks are in place just before their listeners hear of it.
        EXPECT_TRUE(testsupport::waitFor([&] {
            const auto events = recorder.events();
            return !events.empty() && events.back() == "tracks " + id;
        }));
        EXPECT_EQ("searching " + id, recorder.events().front());

        manager.renamePlaylist(id, "Road Trip");
        // Differs from the present name in case only, which does not count as a new name: the
        // first spelling stays.
        manager.renamePlaylist(id, "ROAD TRIP");
        EXPECT_EQ("Road Trip", find(manager, id)->description.name);

        // Holds for either order the search may have given: from index 1 the track moves to the
        // front, from index 0 it stays there.
        manager.moveTrack(beta, 0, id);
        EXPECT_EQ(beta, find(manager, id)->tracks.front()->path);
        manager.deleteTrack(alpha, id);
        playlist = find(manager, id);
        ASSERT_EQ(1u, playlist->tracks.size());
        EXPECT_EQ(beta, playlist->tracks.front()->path);
        // Read straight after the edits, without a wait: moving and deleting leave the loaded
        // state of the remaining track as it was.
        EXPECT_EQ(Music::LocalTrack::Ok, playlist->tracks.front()->state);
        manager.removeListener(&recorder);
    }

    // Stands for the program started again. The first manager went with its block, so the name,
    // the track and the next number can only come from what it had written.
    MVInternalPlaylistsManager restarted;
    reloadAndWait(restarted);
    const auto playlist = find(restarted, id);
    ASSERT_NE(nullptr, playlist);
    EXPECT_EQ("Road Trip", playlist->description.name);
    ASSERT_EQ(1u, playlist->tracks.size());
    EXPECT_EQ(beta, playlist->tracks.front()->path);
    EXPECT_EQ("Beta", playlist->tracks.front()->metadata.title);
    // The playlist is called "Road Trip" by now, and the number still goes on to 2. It is thus not
    // found by looking for the first "New Playlist" name that is free.
    EXPECT_EQ("New Playlist #2", restarted.nextNewPlaylistName());

    // The texts are compared whole, letter by letter, so a change to the manager's wording has to
    // be made here as well.
    EXPECT_TRUE(wasLogged("[MVInternalPlaylistsManager]Renaming playlist with id " + id + " ; new name 'Road Trip'"));
    EXPECT_TRUE(wasLogged("[MVInternalPlaylistsManager] Discovered track with ID '" + alpha +
                          "' already exists in playlist with ID '" + id + "'"));
    EXPECT_TRUE(wasLogged("[MVInternalPlaylistsManager] Track with id " + alpha +
                          " has been deelted from playlist with id " + id));
}

// A position names a gap in the list as it stands before the move, from 0, ahead of the first
// track, to the size, behind the last one. Anything outside that range leaves the order alone.
TEST_F(MVInternalPlaylistsManagerTest, MoveTrackCountsPositionsBeforeTheMove) {
    struct Case {
        int from;
        int position;
        std::vector<std::string> expected;
    };
    // Moving A from 0 to 2 puts it ahead of C, at index 1 once its old place has closed up: B, A,
    // C, D. Position 4 is the end, so A lands at index 3. Moving D from 3 to 0 needs no such
    // shift, as the gap lies before its old place. With four tracks, 5 and -1 are out of range.
    const std::vector<Case> cases = {
        {0, 2, {"B", "A", "C", "D"}},
        {0, 4, {"B", "C", "D", "A"}},
        {3, 0, {"D", "A", "B", "C"}},
        {0, 5, {"A", "B", "C", "D"}},
        {0, -1, {"A", "B", "C", "D"}},
    };
    const std::vector<std::string> paths = {"/nowhere/A.mp3", "/nowhere/B.mp3", "/nowhere/C.mp3", "/nowhere/D.mp3"};
    for (const Case& c : cases) {
        const Music::LocalPlaylistInfo stored = storedPlaylist("list", "List", paths);
        // Every case saves under the same id, which puts the order back to A, B, C, D after the
        // move of the case before; the new manager then starts from that record.
        MVInternalPlaylistStore::instance().savePlaylist(stored);
        MVInternalPlaylistsManager manager;
        reloadAndWait(manager);
        const std::string id = stored.description.identity.text;

        manager.moveTrack(paths[c.from], c.position, id);
        EXPECT_EQ(c.expected, titles(find(manager, id))) << c.from << " to " << c.position;
        // No wait is needed here: once moveTrack has returned, the new order can already be read
        // back from the store.
        EXPECT_EQ(c.expected, storedTitles(id)) << c.from << " to " << c.position;
    }
    EXPECT_TRUE(wasLogged("[MVInternalPlaylistsManager] Wrong position 5 to move track /nowhere/A.mp3 in playlist "
                          "with id " +
                          storedPlaylist("list", "List", {}).description.identity.text + "(size 4)"));
}

TEST_F(MVInternalPlaylistsManagerTest, EditsDuringALoadAreNotUndoneByIt) {
    if (!haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    // The edits land while the loads run: the loads are held at their end.
    const std::string first = makeTrack(testsupport::rootPath("music/0.mp3"), "Track");
    ASSERT_FALSE(first.empty());
    // Files of their own for each playlist: one load must not find the
    // other's readers ready.
    std::vector<std::string> paths{first};
    // One track is made and copied 59 times, giving 60 paths. Files 0 to 29 go to the playlist
    // that is renamed, 30 to 59 to the one that is deleted.
    for (int i = 1; i < 60; ++i) {
        paths.push_back(testsupport::rootPath("music/" + std::to_string(i) + ".mp3"));
        std::filesystem::copy_file(first, paths.back());
    }
    const Music::LocalPlaylistInfo renamed =
        storedPlaylist("renamed", "Before", std::vector<std::string>(paths.begin(), paths.begin() + 30));
    const Music::LocalPlaylistInfo deleted =
        storedPlaylist("deleted", "Gone", std::vector<std::string>(paths.begin() + 30, paths.end()));
    MVInternalPlaylistStore::instance().savePlaylist(renamed);
    MVInternalPlaylistStore::instance().savePlaylist(deleted);

    // Declared first: it outlives the manager, whatever ends the test.
    managertest::InternalRecorder recorder;
    MVInternalPlaylistsManager manager;
    manager.addListener(&recorder);
    // Declared after the manager: it lets the loads go before the manager,
    // which waits for them, goes.
    LoadEndHold hold;
    manager.reload();
    const std::string renamedId = renamed.description.identity.text;
    const std::string deletedId = deleted.description.identity.text;
    // Shown from the quick build, while the full load reads the files.
    ASSERT_TRUE(testsupport::waitFor([&] { return find(manager, renamedId) && find(manager, deletedId); }));
    // Makes sure that both loads are still under way. Had one ended already, the edits below would
    // come after it, and the test would pass without trying what it is for.
    ASSERT_EQ(State::LoadingTracks, manager.playlistState(deletedId));
    ASSERT_EQ(State::LoadingTracks, manager.playlistState(renamedId));

    manager.deletePlaylist(deletedId);
    // The deleted playlist counts as Idle at once, although the gate has not been opened for its
    // load yet.
    EXPECT_EQ(State::Idle, manager.playlistState(deletedId));
    // The load under way was begun with the name "Before"; when it ends, it may bring in its
    // tracks but not that name.
    manager.renamePlaylist(renamedId, "After");
    // The loads of the records as they were end only now.
    hold.release();

    ASSERT_TRUE(testsupport::waitFor([&] { return manager.state() == State::Idle; }));
    EXPECT_GE(hold.arrivals(), 1);
    EXPECT_EQ(nullptr, find(manager, deletedId));
    const auto playlist = find(manager, renamedId);
    ASSERT_NE(nullptr, playlist);
    EXPECT_EQ("After", playlist->description.name);
    EXPECT_EQ(30u, playlist->tracks.size());
    // The state is changed before the listeners hear of it.
    ASSERT_TRUE(testsupport::waitFor([&] { return recorder.states().size() == 2; }));
    const auto states = recorder.states();
    // Each pair holds the old state and the new one. Two playlists were loading and one of them
    // was deleted meanwhile, yet the manager's own state changes just twice, once into loading and
    // once out of it.
    EXPECT_EQ(std::make_pair(State::Idle, State::LoadingTracks), states[0]);
    EXPECT_EQ(std::make_pair(State::LoadingTracks, State::Idle), states[1]);
    manager.removeListener(&recorder);
}

TEST_F(MVInternalPlaylistsManagerTest, ChangesOfABurstAreAnnouncedOnce10MillisecondsAfterItsFirst) {
    auto clock = std::make_shared<ManualClock>();
    // Declared first: it outlives the manager, whatever ends the test.
    managertest::InternalRecorder recorder;
    MVInternalPlaylistsManager manager(clock);
    manager.addListener(&recorder);
    reloadAndWait(manager);

    // Three changes fall at the same moment of the manual clock: two creations and a rename. At 9
    // ms nothing has been told, and at 10 ms one announcement covers all three.
    const std::string id = manager.createPlaylist("One")->description.identity.text;
    manager.createPlaylist("Two");
    manager.renamePlaylist(id, "Uno");
    clock->advance(std::chrono::milliseconds(9));
    EXPECT_EQ(0, recorder.changes());
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(testsupport::waitFor([&] { return recorder.changes() == 1; }));

    // The first announcement is out, so this deletion begins a wait of its own: it is told at 20
    // ms on the clock, as the second announcement.
    manager.deletePlaylist(id);
    clock->advance(std::chrono::milliseconds(10));
    EXPECT_TRUE(testsupport::waitFor([&] { return recorder.changes() == 2; }));
    EXPECT_EQ(1u, manager.playlists().size());
    manager.removeListener(&recorder);
}

TEST_F(MVInternalPlaylistsManagerTest, AnEditMadeWhileAReloadReadsTheDatabaseIsKept) {
    using Manager = MVInternalPlaylistsManager;
    const std::string track = "/nowhere/A.mp3";
    struct Case {
        const char* edit;
        // Made just after the reload has read the database; gives the id of
        // the playlist it touched.
        std::function<std::string(Manager&, const std::string& keptId)> make;
        std::function<void(Manager&, const std::string& id)> check;
    };
    const std::vector<Case> cases = {
        {"create", [](Manager& manager, const std::string&) {
             return manager.createPlaylist("Made Meanwhile")->description.identity.text;
         },
         [](Manager& manager, const std::string& id) {
             // The manager still holds its record: a rename reaches it.
             manager.renamePlaylist(id, "Renamed Later");
             const auto playlist = find(manager, id);
             ASSERT_NE(nullptr, playlist);
             EXPECT_EQ("Renamed Later", playlist->description.name);
         }},
        {"rename", [](Manager& manager, const std::string& keptId) {
             manager.renamePlaylist(keptId, "After");
             return keptId;
         },
         [&track](Manager& manager, const std::string& id) {
             // A later edit writes the record the manager holds.
             manager.deleteTrack(track, id);
             const auto playlist = find(manager, id);
             ASSERT_NE(nullptr, playlist);
             EXPECT_EQ("After", playlist->description.name);
             EXPECT_EQ("After", storedName(id));
         }},
        {"delete", [](Manager& manager, const std::string& keptId) {
             manager.deletePlaylist(keptId);
             return keptId;
         },
         [](Manager& manager, const std::string& id) { EXPECT_EQ(nullptr, find(manager, id)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        // Each case begins with an empty store. Removing a file that does not exist is no error,
        // and the reload makes the store look again, so that nothing is left from the case before.
        std::filesystem::remove(MVInternalPlaylistStore::instance().databasePath());
        MVInternalPlaylistStore::instance().reload();
        const Music::LocalPlaylistInfo kept = storedPlaylist("kept", "Before", {track});
        const std::string keptId = kept.description.identity.text;
        MVInternalPlaylistStore::instance().savePlaylist(kept);

        // Empty during the first reload, which therefore runs without an edit. It is declared
        // before the manager, whose read function refers to it.
        std::function<void()> editAfterRead;
        // Hands the manager records that are out of date. In the rename case they still say
        // "Before", while the store and the manager have already taken "After"; the reload must
        // not let the older name win.
        auto readThenEdit = [&editAfterRead] {
            MVInternalPlaylistStore::instance().reload();
            const std::vector<Music::LocalPlaylistInfo> records = MVInternalPlaylistStore::instance().playlists();
            // The hook is emptied before it is called, so the edit is made once, even if another
            // read follows.
            if (editAfterRead)
                std::exchange(editAfterRead, nullptr)();
            return records;
        };
        Manager manager(nullptr, readThenEdit);
        reloadAndWait(manager);
        std::string id;
        editAfterRead = [&] { id = c.make(manager, keptId); };
        manager.reload();
        // Can be checked without a wait because reload() reads the database before it returns, and
        // the edit is made within that read.
        ASSERT_FALSE(id.empty());
        // A deletion may end the reload's state before its loads have begun:
        // wait for the playlists' own loads as well.
        ASSERT_TRUE(testsupport::waitFor([&] {
            return manager.state() == State::Idle && manager.playlistState(keptId) == State::Idle &&
                   manager.playlistState(id) == State::Idle;
        }));
        c.check(manager, id);
    }
}

TEST_F(MVInternalPlaylistsManagerTest, TellsOfATrackSearchWithoutHoldingItsLock) {
    MVInternalPlaylistsManager manager;
    reloadAndWait(manager);
    const std::string id = manager.createPlaylist("Mine")->description.identity.text;
    // Asks the manager for a playlist's state from within the notification, through a LockProbe.
    // If the manager told its listeners with its lock held, the probe would get no answer.
    class ProbingListener : public MVInternalPlaylistsManagerListener {
    public:
        explicit ProbingListener(MVInternalPlaylistsManager& manager) : manager_(manager) {}
        void playlistChanged(MVInternalPlaylistsManager*, std::string playlistId) override {
            answers.push_back(lockProbe_.answers([this, playlistId] { manager_.playlistState(playlistId); }));
        }
        std::vector<bool> answers;

    private:
        MVInternalPlaylistsManager& manager_;
        testsupport::LockProbe lockProbe_;
    } listener(manager);
    manager.addListener(&listener);
    // The path does not exist, so the search finds no track, and the one notification expected
    // below is that of the search itself.
    manager.addTracks(id, {testsupport::rootPath("nothing here")});
    EXPECT_TRUE(testsupport::waitFor([&] { return manager.playlistState(id) == State::Idle; }));
    manager.removeListener(&listener);
    EXPECT_EQ((std::vector<bool>{true}), listener.answers);
}

}  // namespace
