#pragma once

#include "tests/music/context/ChoiceAudit.h"
#include "tests/music/context/SyncManagerRecorder.h"
#include "tests/support/MusicContextTest.h"

#include "music/context/MVAllPlaylistsInfo.h"
#include "music/context/MVAllPlaylistsLoader.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace choicecheck {

// What a run of the sync came to.
struct RunEnd {
    // A sync started for what was handed over.
    bool ran = false;
    // The program ended while the watch held the request.
    bool exited = false;
    std::string result;  // the result's name, "SUCCESS"...
};

// Where the program ends against the settings write of the last click,
// which stores the whole choice at once by replacing the settings file
// with a file written beside it.
enum class CutWrite {
    // Between the click and its write: nothing of it reached the disk.
    BeforeTheWrite,
    // In the middle of the write: the file beside holds its start, the
    // settings file is as before.
    MidFile,
    // Just after the write.
    AfterTheWrite,
    // After one of the click's writes of the settings, the one cutAt picks
    // among all but the last, before the rest: the same as AfterTheWrite
    // when the click wrote once.
    BetweenTheWrites,
};

// The choice as the selection holds it.
struct HeldChoice {
    std::set<std::string> ticked;
    std::set<std::string> unticked;
    std::map<std::string, std::string> untickedCopies;

    bool operator==(const HeldChoice& other) const {
        return ticked == other.ticked && unticked == other.unticked && untickedCopies == other.untickedCopies;
    }
};

// One local playlist of the user: an M3U of the music folder.
struct LocalPlaylistSpec {
    std::string name;
    std::vector<int> tracks;
};

// The program's music context as the music window drives it, signed in as
// Ann, against the stand-in web API and the stand-in watch over plain HTTP,
// with a music folder of a few M3U playlists over short generated tones.
// It ends the program at an instant given by the requests the watch
// answered, and starts it again with what it had written by then.
class ChoiceProgram : public musictest::MusicContextTest {
protected:
    ChoiceProgram();
    void SetUp() override;
    void TearDown() override;

    static const std::vector<LocalPlaylistSpec>& localPlaylists();
    // The music folder's file of a track of the specs.
    static std::string trackFile(int track);
    std::string identityOf(const std::string& name) const;

    // Signs in and reads the music folder and the watch.
    void startFirstTime();
    // Reads the watch anew, as the window does when it opens.
    void connect();

    // The view the window shows once it has handed the loaded choices on.
    std::shared_ptr<const MVAllPlaylistsInfo> load();
    // The row's status, -1 without a row.
    int rowStatus(const std::string& identity);
    // Runs the check-button action of the row's status; false when it has
    // none. Keeps the settings as they were just before the action.
    bool click(const std::string& identity);
    // Keeps the settings as they are, before a change of the choice writes
    // them.
    void keepSettingsBeforeWrite();

    // The music window's part: the view's choices to the selection, its
    // lists to the sync. Waits for the run's end; with a freeze queued, for
    // the watch to hold the frozen request, then calls atFreeze, which may
    // queue another freeze (true) or end the program (exitProgram).
    using AtFreeze = std::function<void()>;
    RunEnd run(const AtFreeze& atFreeze = nullptr);

    // The answers to the next requests, one each in arrival order: 0 as
    // the tree says, a status not carried out, -1 the link cut mid-body
    // (a request without a body is carried out, its answer cut). With hold,
    // the watch then takes one more request whole and holds it, not yet
    // carried out, until the check lets it go.
    void queueAnswers(const std::vector<int>& answers, bool hold);
    // The same at the first request of the method on the path ('*' for a
    // part of a segment), which the watch carries out before it holds the
    // answer.
    void freezeAt(const std::string& method, const std::string& path);
    // Ends the program at once while the watch holds a request, as an exit
    // does, and starts it again with what it had written: the settings and
    // files, the watch and the web API's reservation as they were.
    void exitProgram();
    // Ends the program between runs at that point of the last click's
    // write, and starts it again with what is then on disk; cutAt picks
    // where the file beside ends. Restarts only, for AfterTheWrite.
    void exitWithCutWrite(CutWrite cut, uint64_t cutAt = 0);
    // Ends the program just after one of the settings writes of its last
    // start, the one cutAt picks, and starts it again with what is then on
    // disk. Nothing when that start wrote nothing.
    void exitDuringTheStart(uint64_t cutAt);
    // How often the last click and the last start wrote the settings file.
    size_t clickWrites() const { return clickWrites_.size(); }
    size_t startWrites() const { return startWrites_.size(); }
    // The choice the last start restored, as the selection held it before
    // anything else could change it.
    const HeldChoice& restoredChoice() const { return restoredChoice_; }
    // Ends the program between runs, does what the user does meanwhile, and
    // starts it again with what is then on disk.
    void exitAndStartWith(const std::function<void()>& meanwhile);
    // The stored choice's value, as written.
    std::string storedChoice() const;

    // The tree below "/" as the watch holds it.
    Tree watchTree() const { return watch_.tree("/"); }
    // The web API's reservation of the music service: bytes, or -1.
    int64_t reservedBytes() const;
    int reservations() const;
    // The web API's storage requests so far.
    StorageCount storageCount() const;

    contexttest::SyncManagerRecorder recorder_;
    std::shared_ptr<MVAllPlaylistsLoader> loader_;
    std::string machine_;
    std::string musicFolder_;
    // The program's exits so far.
    int exits_ = 0;
    // The last start replaced or changed the settings file while it made the
    // program, which restores the stored choice: an exit in the middle of
    // the restore would cut that write.
    bool startWroteSettings_ = false;
    bool frozen_ = false;

private:
    bool heldQueued_ = false;
    // The settings file as it was just before the last click's write.
    std::string settingsBeforeWrite_;
    // The settings file after each write of the last click, and of the last
    // start.
    std::vector<std::string> clickWrites_;
    std::vector<std::string> startWrites_;
    HeldChoice restoredChoice_;

    struct Snapshot {
        std::map<std::string, std::string> files;
        Tree watch;
        std::vector<testpeers::StandInWebApi::StorageService> storage;
    };

    void makeLibrary();
    void startProgram();
    void stopProgram();
    Snapshot snapshot() const;
    void restore(const Snapshot& snapshot);
    // Waits for the run to end or the watch to hold a frozen request.
    bool waitForEndOrFreeze(size_t finishesBefore);
    // Waits, after the run told its end, for its job to end.
    bool waitForTheRunsJob();
};

}  // namespace choicecheck
