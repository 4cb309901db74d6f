/*
 * Runs single playlist loads with counting readers and a fake metadata provider in place of music
 * files. A load first makes a quick build from the readers that are ready; it either completes
 * with that, or reports it as progress and goes on to the full load. The tests check which way is
 * taken and what a cancel or a soft stop leaves of it, with Reports gathering the callbacks. One
 * test uses an OperationQueue, while three call execute() directly. The last test is about the
 * functions that keep playlists in a map by identity.
 */
#include "LoaderFakes.h"
#include "music/library/MVLoadLocalPlaylistOperation.h"
#include "tests/support/TestSupport.h"
#include "toolkit/OperationQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace loadertest;
using Music::LocalTrack;

namespace {

// Records what an operation reports.
struct Reports {
    // Guards progress and completed, which the callbacks may write on a queue's thread.
    std::mutex mutex;
    std::vector<std::shared_ptr<const Music::LocalPlaylist>> progress;
    // Atomic, so that a test can poll it without the mutex. It is raised after completed has been
    // set.
    std::atomic<int> completions{0};
    std::shared_ptr<const Music::LocalPlaylist> completed;

    // The callbacks keep a bare pointer to this object, so it has to stay in place until the
    // operation has run.
    void attach(const std::shared_ptr<MVLoadLocalPlaylistOperation>& operation) {
        operation->setProgressCallback(
            [this](const std::shared_ptr<Operation>&, const std::shared_ptr<const Music::LocalPlaylist>& playlist) {
                std::lock_guard<std::mutex> lock(mutex);
                progress.push_back(playlist);
            });
        operation->setCompletion([this](const std::shared_ptr<Operation>& op) {
            std::lock_guard<std::mutex> lock(mutex);
            completed = std::static_pointer_cast<MVLoadLocalPlaylistOperation>(op)->result();
            ++completions;
        });
    }
};

TEST(MVLoadLocalPlaylistOperationTest, CompletesAfterQuickBuildWhenEveryReaderIsCurrent) {
    auto readers = std::make_shared<CountingReaderProvider>();
    // Having the reader made beforehand lets the quick build find it. Nothing is left to load, so
    // the result comes as the completion and no progress is reported.
    readers->reader("/music/a.mp3");
    const Music::LocalPlaylistInfo info = playlistInfo({entry("/music/a.mp3")});
    auto operation = MVLoadLocalPlaylistOperation::create(info, nullptr, nullptr, readers);
    EXPECT_EQ(operation->identity(), info.description.identity.text);
    Reports reports;
    reports.attach(operation);

    operation->execute();

    EXPECT_TRUE(reports.progress.empty());
    EXPECT_EQ(reports.completions, 1);
    ASSERT_TRUE(reports.completed);
    EXPECT_TRUE(reports.completed->complete);
    EXPECT_EQ(operation->result(), reports.completed);
}

TEST(MVLoadLocalPlaylistOperationTest, ReportsQuickBuildThenCompletesWithFullLoadOnQueue) {
    auto readers = std::make_shared<CountingReaderProvider>();
    auto metadata = std::make_shared<FakeMetadataProvider>();
    metadata->known["/music/a.mp3"] = fileMetadata("File A", 5);
    auto operation = MVLoadLocalPlaylistOperation::create(playlistInfo({entry("/music/a.mp3")}), nullptr,
                                                          metadata, readers);
    Reports reports;
    reports.attach(operation);

    OperationQueue queue;
    queue.start();
    queue.addOperation(operation);
    ASSERT_TRUE(testsupport::waitFor([&reports]() { return reports.completions == 1; }, std::chrono::seconds(20)));
    queue.stop();

    std::lock_guard<std::mutex> lock(reports.mutex);
    ASSERT_EQ(reports.progress.size(), 1u);
    // Looked at after the load has ended, and still NoReader: the full load gives a new playlist
    // and leaves the one already reported as it was.
    EXPECT_EQ(reports.progress[0]->items[0]->track->state, LocalTrack::NoReader);
    ASSERT_TRUE(reports.completed);
    EXPECT_EQ(reports.completed->items[0]->track->state, LocalTrack::Ok);
    EXPECT_EQ(reports.completed->items[0]->track->metadata.title, "File A");
}

TEST(MVLoadLocalPlaylistOperationTest, CancelledOperationReportsNothing) {
    auto readers = std::make_shared<CountingReaderProvider>();
    const Music::LocalPlaylistInfo info = playlistInfo({entry("/music/a.mp3"), entry("/music/b.mp3")});

    // Cancelled before it starts: main never runs.
    auto before = MVLoadLocalPlaylistOperation::create(info, nullptr, std::make_shared<FakeMetadataProvider>(), readers);
    Reports beforeReports;
    beforeReports.attach(before);
    before->cancel();
    before->execute();
    EXPECT_TRUE(beforeReports.progress.empty());
    EXPECT_EQ(beforeReports.completions, 0);
    // Not even the quick build has asked for a reader.
    EXPECT_EQ(readers->totalCreated(), 0);

    // Cancelled from its interim report: no completion follows.
    auto during = MVLoadLocalPlaylistOperation::create(info, nullptr, std::make_shared<FakeMetadataProvider>(), readers);
    Reports duringReports;
    duringReports.attach(during);
    int interim = 0;
    // Takes the place of the progress callback set by attach(), so duringReports only hears of a
    // completion, and the cancel comes from within the report itself.
    during->setProgressCallback(
        [&interim](const std::shared_ptr<Operation>& op, const std::shared_ptr<const Music::LocalPlaylist>&) {
            ++interim;
            op->cancel();
        });
    during->execute();
    EXPECT_EQ(interim, 1);
    EXPECT_EQ(duringReports.completions, 0);
}

TEST(MVLoadLocalPlaylistOperationTest, SoftStopStillCompletesFromPreviousAndCache) {
    auto readers = std::make_shared<CountingReaderProvider>();
    readers->reader("/music/c.mp3");
    auto metadata = std::make_shared<FakeMetadataProvider>();
    const Music::LocalPlaylistInfo info =
        playlistInfo({entry("/music/a.mp3"), entry("/music/b.mp3"), entry("/music/c.mp3")});
    auto operation = MVLoadLocalPlaylistOperation::create(info, nullptr, metadata, readers);
    // A weak pointer, since the operation is given the provider: a strong one inside the
    // provider's callback could keep both alive for good.
    std::weak_ptr<MVLoadLocalPlaylistOperation> weak = operation;
    // Stops the loading from within the first metadata load. Unlike cancel(), this still lets the
    // operation complete.
    metadata->onLoad = [weak](const std::string&) {
        if (auto op = weak.lock())
            op->setContinueLoading(0);
    };
    Reports reports;
    reports.attach(operation);

    operation->execute();

    EXPECT_EQ(reports.progress.size(), 1u);
    ASSERT_EQ(reports.completions, 1);
    ASSERT_TRUE(reports.completed);
    ASSERT_EQ(reports.completed->items.size(), 3u);
    // The load of a was already under way at the stop and is finished. Then b is not begun, so it
    // ends as Missing without a reader, while c is Ok through the reader made beforehand.
    EXPECT_EQ(reports.completed->items[0]->track->state, LocalTrack::Ok);
    EXPECT_EQ(reports.completed->items[1]->track->state, LocalTrack::Missing);
    EXPECT_EQ(reports.completed->items[2]->track->state, LocalTrack::Ok);
    EXPECT_EQ(readers->createdCount("/music/b.mp3"), 0);
}

TEST(MVLoadLocalPlaylistOperationTest, PlaylistMapStoresEachObjectOnce) {
    // Each call gives a new object with the same identity, which tells "the same object again"
    // from "another object for the same key".
    auto build = []() {
        Music::LocalPlaylist::Builder builder;
        builder.playlist()->description.identity = Music::PlaylistIdentity("machine", "", "/music/list.m3u");
        return builder.build();
    };
    Music::LocalPlaylistMap map;
    auto first = build();
    const std::string identity = first->description.identity.text;

    EXPECT_FALSE(Music::setPlaylist(map, nullptr));
    EXPECT_TRUE(map.empty());
    EXPECT_TRUE(Music::setPlaylist(map, first));
    // The result tells whether the map changed: storing the same object again does not count,
    // while a second object of equal identity replaces the first.
    EXPECT_FALSE(Music::setPlaylist(map, first));
    auto second = build();
    EXPECT_TRUE(Music::setPlaylist(map, second));
    EXPECT_EQ(map.at(identity), second);

    EXPECT_TRUE(Music::removePlaylist(map, identity));
    EXPECT_FALSE(Music::removePlaylist(map, identity));
}

}  // namespace
