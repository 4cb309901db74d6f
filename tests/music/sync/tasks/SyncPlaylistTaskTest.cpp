#include "tests/music/sync/tasks/LoadedWatchTest.h"
#include "tests/support/SyncFakes.h"
#include "tests/support/TestSupport.h"

#include "music/library/MergedPlaylist.h"
#include "music/library/MergedTrack.h"
#include "music/sync/tasks/CreateFolderTask.h"
#include "music/sync/tasks/DeleteTask.h"
#include "music/sync/tasks/ErrorTask.h"
#include "music/sync/tasks/FileTasksManager.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/tasks/SavePlaylistTask.h"
#include "music/sync/tasks/SyncPlaylistTask.h"
#include "music/sync/tasks/SyncTrackTask.h"
#include "music/sync/tasks/UploadAudioDataTask.h"
#include "music/sync/watchlibrary/UploadRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

using Music::PersonalMusicCache;
using Music::SyncPlaylistTask;
using MV::Task;
using synctest::Analysis;
using synctest::bytesOf;
using synctest::localPlaylist;
using synctest::localTrack;
using Strings = std::vector<std::string>;
using Helper = SyncPlaylistTask::Helper;

// One line per entry of a plan: what it does, and "!" when it stops the
// playlist on failure. A track task lists its own entries in brackets.
std::string describe(const MV::CompoundTask::Entry& entry, const std::string& folder);

std::string describeAll(const std::vector<MV::CompoundTask::Entry>& entries, const std::string& folder) {
    std::string text;
    for (const auto& entry : entries)
        text += (text.empty() ? "" : ", ") + describe(entry, folder);
    return text;
}

std::string describe(const MV::CompoundTask::Entry& entry, const std::string& folder) {
    const auto shorten = [&folder](std::string path) {
        return path.rfind(folder, 0) == 0 ? "~" + path.substr(folder.size()) : path;
    };
    std::string text;
    if (auto create = std::dynamic_pointer_cast<Music::CreateFolderTask>(entry.task))
        text = "create " + shorten(create->path().str());
    else if (auto removal = std::dynamic_pointer_cast<Music::DeleteTask>(entry.task))
        text = "delete " + shorten(removal->path().str());
    else if (auto upload = std::dynamic_pointer_cast<Music::UploadAudioDataTask>(entry.task))
        text = "upload " + shorten(upload->path().str());
    else if (std::dynamic_pointer_cast<Helper::SaveDesiredPlaylistTask>(entry.task))
        text = "desired";
    else if (std::dynamic_pointer_cast<Helper::SaveIntermediatePlaylistTask>(entry.task))
        text = "intermediate";
    else if (std::dynamic_pointer_cast<Helper::SaveTransferredPlaylistTask>(entry.task))
        text = "rewrite";
    else if (std::dynamic_pointer_cast<Helper::SaveFinalPlaylistTask>(entry.task))
        text = "final";
    else if (std::dynamic_pointer_cast<Helper::ForgetUploadsTask>(entry.task))
        text = "forget uploads";
    else if (auto error = std::dynamic_pointer_cast<Music::ErrorTask>(entry.task))
        text = "error " + std::to_string(error->code());
    else if (auto track = std::dynamic_pointer_cast<Music::SyncTrackTask>(entry.task))
        text = "track[" + describeAll(track->inner()->entries(), folder) + "]";
    return text + (entry.stopOnFailure ? "!" : "");
}

class SyncPlaylistTaskTest : public synctest::LoadedWatchTest {
protected:
    std::shared_ptr<SyncPlaylistTask> plan(const std::shared_ptr<const Music::LocalPlaylist>& local) {
        auto merged = Music::MergedPlaylist::create(
            local, cache->playlistWithIdentity(local->description.identity.text));
        return SyncPlaylistTask::build(merged, cache, fixture.session->sender());
    }

    // The removal of a playlist the user unticked, which the sync tells the
    // cache of.
    std::shared_ptr<SyncPlaylistTask> planDelete(const std::string& identity) {
        cache->setChosenRemovals({identity});
        auto merged = Music::MergedPlaylist::create(nullptr, cache->playlistWithIdentity(identity));
        return SyncPlaylistTask::build(merged, cache, fixture.session->sender());
    }

    static std::string folderOf(const std::shared_ptr<SyncPlaylistTask>& task) {
        return WebDav::Path(task->data()->path).parent().str();
    }

    std::string shape(const std::shared_ptr<SyncPlaylistTask>& task) {
        return describeAll(task->inner()->entries(), folderOf(task));
    }

    // The watch's playlist of that identity after a fresh read.
    std::shared_ptr<const Music::RemotePlaylist> onWatch(const std::shared_ptr<const Music::LocalPlaylist>& local) {
        reload();
        return cache->playlistWithIdentity(local->description.identity.text);
    }

    static Strings titles(const std::shared_ptr<const Music::RemotePlaylist>& playlist) {
        Strings result;
        if (playlist) {
            for (const auto& item : playlist->items)
                result.push_back(item->track ? item->track->metadata.title : "-");
        }
        return result;
    }

};

TEST_F(SyncPlaylistTaskTest, NewPlaylistGetsItsOwnFolderAndEveryTrack) {
    auto local = localPlaylist("Mix", {localTrack("One", "k1"), localTrack("Two", "k2"), localTrack("Three", "k3")});
    auto task = plan(local);
    ASSERT_TRUE(task);
    const std::string folder = folderOf(task);
    EXPECT_TRUE(std::regex_match(folder, std::regex("/personal/[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")))
        << folder;
    EXPECT_EQ(task->data()->path, folder + "/playlist.jspf");
    EXPECT_EQ(shape(task),
              "create ~!, desired!, intermediate!, track[upload ~/k1.sbc, rewrite], "
              "track[upload ~/k2.sbc, rewrite], track[upload ~/k3.sbc, rewrite], final!");
    EXPECT_EQ(task->progress().total, 9000u);
    EXPECT_EQ(task->trackTasks().size(), 3u);

    EXPECT_EQ(task->perform(nullptr), Task::Status::Success);
    EXPECT_TRUE(fixture.watch.fileContent(folder + "/k2.sbc") == bytesOf("k2"));
    EXPECT_EQ(titles(task->remotePlaylist()), (Strings{"One", "Two", "Three"}));
    auto written = onWatch(local);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->remotePath, folder + "/playlist.jspf");
    EXPECT_EQ(titles(written), (Strings{"One", "Two", "Three"}));
    EXPECT_EQ(written->items[2]->track->size, 3000);

    // In sync now: the plan has no track task and writes nothing.
    auto again = plan(local);
    EXPECT_EQ(shape(again), "create ~!, desired!, intermediate!, final!");
    const size_t from = fixture.mark();
    EXPECT_EQ(again->perform(nullptr), Task::Status::Success);
    EXPECT_EQ(fixture.writes(from), Strings());
}

TEST_F(SyncPlaylistTaskTest, ThePlaylistFileNeverListsAFileBeforeItsUploadCompleted) {
    auto first = localPlaylist("Mix", {localTrack("One", "k1")});
    ASSERT_EQ(plan(first)->perform(nullptr), Task::Status::Success);
    reload();

    auto local = localPlaylist("Mix", {localTrack("One", "k1"), localTrack("Two", "k2"), localTrack("Three", "k3")});
    auto task = plan(local);
    const std::string file = task->data()->path;
    // Each time a track's audio arrives, the playlist file on the watch must
    // not name a file that is not there whole.
    Strings seen;
    const auto check = [&](const MV::Progress&) {
        const std::string text = fixture.watch.fileContent(file).value_or("");
        for (const std::string key : {"k1", "k2", "k3"}) {
            const std::string audio = WebDav::Path(file).parent().str() + "/" + key + ".sbc";
            if (text.find(key + ".sbc") == std::string::npos)
                continue;
            EXPECT_TRUE(fixture.watch.fileContent(audio) == bytesOf(key)) << key << " listed early";
            seen.push_back(key);
        }
        return MV::CancellationResult::Continue;
    };
    EXPECT_EQ(task->perform(check), Task::Status::Success);
    EXPECT_FALSE(seen.empty());
    EXPECT_EQ(titles(onWatch(local)), (Strings{"One", "Two", "Three"}));
}

TEST_F(SyncPlaylistTaskTest, SharedTrackIsUploadedOnceAndListedTwice) {
    auto local = localPlaylist("Mix", {localTrack("One", "k1"), localTrack("Two", "k2"), localTrack("One", "k1")});
    auto task = plan(local);
    EXPECT_EQ(shape(task),
              "create ~!, desired!, intermediate!, track[upload ~/k1.sbc, rewrite], "
              "track[upload ~/k2.sbc, rewrite], track[], final!");
    ASSERT_EQ(task->perform(nullptr), Task::Status::Success);
    auto written = onWatch(local);
    EXPECT_EQ(titles(written), (Strings{"One", "Two", "One"}));
    EXPECT_EQ(written->items[0]->track->path, written->items[2]->track->path);
}

// The record names every entry a file is the track of, in playlist order, so
// that a watch lost before the playlist file was written lists them all.
TEST_F(SyncPlaylistTaskTest, TheRecordOfAnUploadNamesEveryEntryOfItsTrack) {
    auto local = localPlaylist("Mix", {localTrack("One", "k1"), localTrack("Two", "k2"), localTrack("One copy", "k1")});
    auto task = plan(local);
    SyncPlaylistTask::Data& data = *task->data();
    std::map<std::string, Strings> named;
    for (const auto& trackTask : data.trackTasks) {
        if (auto upload = data.files->findUploadTask(trackTask->track()->local))
            named[upload->path().str()] =
                SyncPlaylistTask::recordedUpload(data, *trackTask->track(), *upload).sourcePaths;
    }
    const std::string folder = folderOf(task);
    EXPECT_EQ(named, (std::map<std::string, Strings>{{folder + "/k1.sbc", {"/music/One.mp3", "/music/One copy.mp3"}},
                                                     {folder + "/k2.sbc", {"/music/Two.mp3"}}}));
}

TEST_F(SyncPlaylistTaskTest, ChangesToAPlaylistOnTheWatch) {
    auto original = localPlaylist("Mix", {localTrack("One", "k1"), localTrack("Two", "k2")});
    ASSERT_EQ(plan(original)->perform(nullptr), Task::Status::Success);
    reload();
    const std::string folder = WebDav::Path(cache->playlistWithIdentity(original->description.identity.text)->remotePath)
                                   .parent()
                                   .str();

    // Renamed, unchanged tracks: saved without a track task.
    auto renamed = localPlaylist("Renamed", {localTrack("One", "k1"), localTrack("Two", "k2")}, "Mix");
    auto rename = plan(renamed);
    EXPECT_EQ(shape(rename), "create ~!, desired!, intermediate!, final!");
    ASSERT_EQ(rename->perform(nullptr), Task::Status::Success);
    EXPECT_EQ(onWatch(renamed)->description.name, "Renamed");

    // A track dropped: its file is deleted.
    auto shorter = localPlaylist("Renamed", {localTrack("One", "k1")}, "Mix");
    auto drop = plan(shorter);
    EXPECT_EQ(shape(drop), "create ~!, desired!, intermediate!, track[delete ~/k2.sbc, rewrite], final!");
    ASSERT_EQ(drop->perform(nullptr), Task::Status::Success);
    EXPECT_FALSE(fixture.watch.exists(folder + "/k2.sbc"));
    EXPECT_EQ(titles(onWatch(shorter)), (Strings{"One"}));

    // A changed track whose file has another name than its key's is sent
    // again under its key's name.
    ASSERT_FALSE(fixture.client().deleteAsAnswered(folder + "/k1.sbc").hasError());
    fixture.watch.addFile(folder + "/old.sbc", bytesOf("k1"));
    std::string file = *fixture.watch.fileContent(folder + "/playlist.jspf");
    file = std::regex_replace(file, std::regex("k1\\.sbc"), "old.sbc");
    fixture.watch.addFile(folder + "/playlist.jspf", file);
    reload();
    Music::LocalTrack::Builder retagged;
    *retagged.track() = *localTrack("One", "k1");
    retagged.track()->metadata.artist = "Other";
    auto moved = plan(localPlaylist("Renamed", {retagged.build()}, "Mix"));
    EXPECT_EQ(shape(moved),
              "create ~!, desired!, intermediate!, track[delete ~/old.sbc, upload ~/k1.sbc, rewrite], final!");
    ASSERT_EQ(moved->perform(nullptr), Task::Status::Success);
    EXPECT_FALSE(fixture.watch.exists(folder + "/old.sbc"));
    EXPECT_TRUE(fixture.watch.exists(folder + "/k1.sbc"));
}

TEST_F(SyncPlaylistTaskTest, FailedUploadIsLeftOutAndTheOthersGoOn) {
    auto local = localPlaylist("Mix", {localTrack("One", "k1"), localTrack("Two", "k2"), localTrack("Three", "k3")});
    auto task = plan(local);
    const std::string folder = folderOf(task);
    fixture.watch.failRequest("PUT", folder + "/k2.sbc", 403);
    EXPECT_EQ(task->perform(nullptr), Task::Status::Success);
    EXPECT_FALSE(fixture.watch.exists(folder + "/k2.sbc"));
    // Its entry stays, without a track.
    EXPECT_EQ(titles(onWatch(local)), (Strings{"One", "-", "Three"}));
}

TEST_F(SyncPlaylistTaskTest, FailedWriteOfItsPlaylistFileFailsThePlaylist) {
    auto local = localPlaylist("Mix", {localTrack("One", "k1")});
    auto task = plan(local);
    // Its write after the track and its final write.
    for (int write = 0; write < 2; ++write)
        fixture.watch.failRequest("PUT", task->data()->path, 403);
    EXPECT_EQ(task->perform(nullptr), Task::Status::Failed);
    EXPECT_EQ(task->error(), 4);
    EXPECT_EQ(titles(onWatch(local)), Strings());
}

TEST_F(SyncPlaylistTaskTest, WatchOnlyPlaylistLeavesWithItsFolder) {
    auto local = localPlaylist("Mix", {localTrack("One", "k1")});
    auto upload = plan(local);
    ASSERT_EQ(upload->perform(nullptr), Task::Status::Success);
    const std::string folder = folderOf(upload);
    reload();
    fixture.watch.addFile(folder + "/stray.sbc", "x");

    auto task = planDelete(local->description.identity.text);
    EXPECT_EQ(shape(task), "forget uploads!, final!");
    EXPECT_EQ(task->perform(nullptr), Task::Status::Success);
    EXPECT_FALSE(fixture.watch.exists(folder));
    EXPECT_EQ(cache->playlistWithIdentity(local->description.identity.text), nullptr);
    EXPECT_EQ(onWatch(local), nullptr);
    EXPECT_EQ(fixture.watch.fileContent("/personal/playlists.jspf")->find(folder), std::string::npos);
}

// A playlist leaves the watch only once the record forgot the uploads into
// its folder: deleted while the record still names them, a watch lost between
// its deletes would have the record bring it back at the next start. A
// record that cannot be rewritten (a folder in its file's place) keeps the
// playlist on the watch until a later run. Another copy of the playlist, in
// a folder of its own, keeps its uploads either way.
TEST_F(SyncPlaylistTaskTest, APlaylistLeavesOnlyOnceTheRecordForgotItsFolder) {
    // The watch as a fresh read finds it; the run's own cache stays as the
    // run left it.
    const auto readFromWatch = [this](const std::string& identity) -> std::shared_ptr<const Music::RemotePlaylist> {
        const auto fresh = PersonalMusicCache::create();
        WebDav::Client client = fixture.client();
        EXPECT_FALSE(fresh->update(client).hasError());
        return fresh->playlistWithIdentity(identity);
    };
    for (const bool rewritable : {true, false}) {
        SCOPED_TRACE(rewritable ? "record rewritable" : "record not rewritable");
        const std::string name = rewritable ? "Mix" : "Solo";
        const std::string file = testsupport::rootPath(name + ".uploads");
        auto record = std::make_shared<Music::UploadRecord>(file);
        cache->setUploadRecord(record);
        auto local = localPlaylist(name, {localTrack("One", "k1")});
        const std::string identity = local->description.identity.text;
        auto upload = plan(local);
        ASSERT_TRUE(upload);
        ASSERT_EQ(upload->perform(nullptr), Task::Status::Success);
        const std::string folder = folderOf(upload);
        ASSERT_EQ(record->uploadsIn(folder).size(), 1u);
        const std::string copyFolder = "/personal/copy-of-" + name;
        Music::UploadRecord::Upload copy = record->uploadsIn(folder).front();
        copy.path = copyFolder + "/k1.sbc";
        record->append(copy);
        ASSERT_NO_FATAL_FAILURE(reload());
        cache->setUploadRecord(record);
        const std::string bytes = testsupport::readFile(file);
        if (!rewritable) {
            std::filesystem::remove(file);
            std::filesystem::create_directory(file);
        }
        const auto before = fixture.tree();
        const size_t from = fixture.mark();

        auto task = planDelete(identity);
        ASSERT_TRUE(task);
        EXPECT_EQ(shape(task), "forget uploads!, final!");
        if (rewritable) {
            EXPECT_EQ(task->perform(nullptr), Task::Status::Success);
        } else {
            EXPECT_EQ(task->perform(nullptr), Task::Status::Failed);
            EXPECT_EQ(task->error(), 1);
            EXPECT_EQ(fixture.writes(from), Strings());
            EXPECT_EQ(fixture.tree(), before);
            EXPECT_EQ(record->uploadsIn(folder).size(), 1u);
            EXPECT_EQ(titles(readFromWatch(identity)), Strings{"One"});
            // Nor does another playlist's upload in the same run, whose saves
            // write the library: the run's cache still holds the playlist,
            // and so does the library it writes.
            EXPECT_TRUE(cache->playlistWithIdentity(identity));
            auto other = plan(localPlaylist(name + " Too", {localTrack("Two", "k2")}));
            ASSERT_TRUE(other);
            ASSERT_EQ(other->perform(nullptr), Task::Status::Success);
            EXPECT_TRUE(fixture.watch.exists(folder + "/playlist.jspf"));
            EXPECT_EQ(titles(readFromWatch(identity)), Strings{"One"});

            // The next run, with the file back, deletes it.
            std::filesystem::remove(file);
            testsupport::writeFile(file, bytes);
            ASSERT_NO_FATAL_FAILURE(reload());
            cache->setUploadRecord(record);
            auto next = planDelete(identity);
            ASSERT_TRUE(next);
            EXPECT_EQ(next->perform(nullptr), Task::Status::Success);
        }
        EXPECT_FALSE(fixture.watch.exists(folder));
        EXPECT_EQ(onWatch(local), nullptr);
        Music::UploadRecord reread(file);
        for (Music::UploadRecord* held : {record.get(), &reread}) {
            EXPECT_TRUE(held->uploadsIn(folder).empty());
            EXPECT_EQ(held->uploadsIn(copyFolder).size(), 1u);
        }
    }
}

// A new playlist reaches the watch whole and is taken off in the same run,
// before any reading of the library has settled its uploads in the record;
// the watch goes away at a step of the delete, counted from the delete of the
// first audio file: the audio files go first, then the playlist file, then
// the folder. A reading once it is back never brings the playlist back from
// the record: it lists it only while its playlist file and a file it lists
// are still there, leaves no folder without its playlist file, and the next
// delete takes the playlist off.
TEST_F(SyncPlaylistTaskTest, ADeleteCutAtAnyStepNeverBringsThePlaylistBackFromTheRecord) {
    struct Cut {
        const char* name;
        int request;
    };
    const Cut cuts[] = {{"AtTheFirstAudioFile", 0}, {"AtTheLastAudioFile", 2}, {"AtThePlaylistFile", 3},
                        {"AtTheFolder", 4},          {"AtTheFinalWrites", 5}};
    const auto foldersWithoutPlaylistFile = [this] { return synctest::foldersWithoutPlaylistFile(fixture.tree()); };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        const std::string name = cut.name;
        auto record = std::make_shared<Music::UploadRecord>(testsupport::rootPath(name + ".uploads"));
        cache->setUploadRecord(record);
        auto local = localPlaylist(name, {localTrack("One", name + "-1"), localTrack("Two", name + "-2"),
                                          localTrack("Three", name + "-3")});
        const std::string identity = local->description.identity.text;
        auto upload = plan(local);
        ASSERT_TRUE(upload);
        ASSERT_EQ(upload->perform(nullptr), Task::Status::Success);
        const std::string folder = folderOf(upload);
        ASSERT_EQ(record->uploadsIn(folder).size(), 3u);

        fixture.watch.goAwayAt("DELETE", folder + "/" + name + "-1.sbc", cut.request);
        auto removal = planDelete(identity);
        ASSERT_TRUE(removal);
        // A lost watch: the run stops there.
        EXPECT_EQ(removal->perform(nullptr), Task::Status::CommunicationFailure);
        ASSERT_TRUE(fixture.watch.goneAway());
        fixture.watch.comeBack();

        // A new start's reading, with the record.
        cache = PersonalMusicCache::create();
        cache->setUploadRecord(record);
        WebDav::Client client = fixture.client();
        ASSERT_FALSE(cache->update(client).hasError());
        EXPECT_EQ(cache->playlistWithIdentity(identity) != nullptr, cut.request < 3);
        EXPECT_EQ(foldersWithoutPlaylistFile(), Strings());

        if (cache->playlistWithIdentity(identity)) {
            auto next = planDelete(identity);
            ASSERT_TRUE(next);
            EXPECT_EQ(next->perform(nullptr), Task::Status::Success);
        }
        EXPECT_FALSE(fixture.watch.exists(folder));
        EXPECT_EQ(onWatch(local), nullptr);
        EXPECT_EQ(foldersWithoutPlaylistFile(), Strings());
    }
}

TEST_F(SyncPlaylistTaskTest, CancelDuringTheSecondUploadKeepsTheFirstAndWritesNothingMore) {
    auto local = localPlaylist("Mix", {localTrack("One", "k1"), localTrack("Two", "k2", Analysis::PassThrough, 1 << 20),
                                       localTrack("Three", "k3")});
    auto task = plan(local);
    const std::string folder = folderOf(task);
    const auto cancelInSecond = [](const MV::Progress& progress) {
        return progress.completed > 3000 + 100000 ? MV::CancellationResult::Cancel : MV::CancellationResult::Continue;
    };
    const size_t from = fixture.mark();
    EXPECT_EQ(task->perform(cancelInSecond), Task::Status::Cancelled);
    EXPECT_EQ(task->error(), std::nullopt);
    EXPECT_EQ(titles(cache->playlistWithIdentity(local->description.identity.text)), (Strings{"One", "-", "-"}));
    // The partial file is deleted and the third track never sent. The
    // playlist file was written once, after the first track, and lists it
    // alone.
    const Strings writes = fixture.writes(from);
    const auto count = [&writes](const std::string& line) { return std::count(writes.begin(), writes.end(), line); };
    EXPECT_EQ(count("DELETE " + folder + "/k2.sbc"), 1);
    EXPECT_EQ(count("PUT " + folder + "/k3.sbc"), 0);
    EXPECT_EQ(count("PUT " + folder + "/playlist.jspf"), 1);
    EXPECT_EQ(titles(onWatch(local)), (Strings{"One", "-", "-"}));
}

// Every entry of a playlist as the cache holds it, with the totals.
std::string contentOf(const std::shared_ptr<const Music::RemotePlaylist>& playlist) {
    if (!playlist)
        return "none";
    std::string text = playlist->description.name + " " + playlist->remotePath + " " +
                       std::to_string(playlist->totalDuration) + "s " + std::to_string(playlist->totalSizeInBytes) +
                       "B " + std::to_string(playlist->tracks.size()) + " tracks:";
    for (const auto& item : playlist->items) {
        text += " " + item->id.text + "=";
        if (const auto& track = item->track)
            text += track->metadata.title + "/" + track->metadata.artist + "/" + track->key() + "/" + track->path +
                    "/" + std::to_string(track->size) + "/" + std::to_string(track->state);
        else
            text += "-";
    }
    return text;
}

TEST_F(SyncPlaylistTaskTest, TheCacheAfterEachTrackHoldsWhatAFullBuildGives) {
    auto original = localPlaylist("Mix", {localTrack("One", "k1"), localTrack("Two", "k2"), localTrack("Three", "k3")});
    ASSERT_EQ(plan(original)->perform(nullptr), Task::Status::Success);
    reload();

    // A retagged track over its file, a dropped one, a new one listed twice,
    // an upload the watch refuses and a plain new one.
    Music::LocalTrack::Builder retagged;
    *retagged.track() = *localTrack("One", "k1");
    retagged.track()->metadata.artist = "Other";
    auto local = localPlaylist("Mix", {retagged.build(), localTrack("Four", "k4"), localTrack("Three", "k3"),
                                       localTrack("Five", "k5"), localTrack("Four", "k4"), localTrack("Six", "k6")});
    auto task = plan(local);
    const std::string folder = folderOf(task);
    fixture.watch.failRequest("PUT", folder + "/k5.sbc", 403);
    const std::string identity = local->description.identity.text;
    Strings kept;
    for (const auto& track : task->trackTasks()) {
        track->setCompletionCallback([&, track] {
            const std::string held = contentOf(cache->playlistWithIdentity(identity));
            EXPECT_EQ(held, contentOf(SyncPlaylistTask::buildRemotePlaylist(*task->data())))
                << "after " << track->track()->id.text;
            kept.push_back(held);
        });
    }
    EXPECT_EQ(task->perform(nullptr), Task::Status::Success);
    for (const auto& track : task->trackTasks())
        track->setCompletionCallback(nullptr);
    ASSERT_EQ(kept.size(), task->trackTasks().size());
    EXPECT_NE(kept.front(), kept.back());
    EXPECT_EQ(titles(onWatch(local)), (Strings{"One", "Four", "Three", "-", "Four", "Six"}));
}

TEST_F(SyncPlaylistTaskTest, PlansNeedAllTheirParts) {
    auto local = localPlaylist("Mix", {localTrack("One", "k1")});
    auto merged = Music::MergedPlaylist::create(local, nullptr);
    EXPECT_EQ(SyncPlaylistTask::build(nullptr, cache, fixture.session->sender()), nullptr);
    EXPECT_EQ(SyncPlaylistTask::build(merged, nullptr, fixture.session->sender()), nullptr);
    EXPECT_EQ(SyncPlaylistTask::build(merged, cache, nullptr), nullptr);
    EXPECT_EQ(SyncPlaylistTask::audioFileName("ABC"), "ABC.sbc");
}

}  // namespace
