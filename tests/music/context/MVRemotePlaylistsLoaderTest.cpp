/*
 * Drives the loader through runs of a real refresh service and checks the state, the log and what
 * the delegate hears. The service works on a run loop turned by hand, so a started run stays
 * pending until drain(), while cancel() and stop() bring the result without it. The loader is
 * given a plain pointer to a delegate on the test's stack that is destroyed before it, so each
 * test ends by setting the delegate to null.
 */
#include "LogCapture.h"
#include "tests/support/LockProbe.h"
#include "tests/support/ManualRunLoop.h"

#include "music/context/MVRemotePlaylistsLoader.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using contexttest::LogCapture;

namespace {

class RecordingLoaderDelegate : public MVRemotePlaylistsLoaderDelegate {
public:
    void remotePlaylistsLoaderStarted(MVRemotePlaylistsLoader*) override { ++started; }
    void remotePlaylistsLoaderFinished(MVRemotePlaylistsLoader*,
                                       const std::shared_ptr<const Music::RefreshServiceResult>& result) override {
        results.push_back(result);
    }
    int started = 0;
    // In order of arrival; the shared pointers keep a result readable after the loader has begun
    // another run.
    std::vector<std::shared_ptr<const Music::RefreshServiceResult>> results;
};

std::shared_ptr<Music::RefreshService> refreshService(const std::shared_ptr<synctest::ManualRunLoop>& loop) {
    return std::make_shared<Music::RefreshService>(loop, nullptr);
}

TEST(MVRemotePlaylistsLoaderTest, FollowsOneRunOfTheRefreshService) {
    LogCapture log;
    const auto loop = std::make_shared<synctest::ManualRunLoop>();
    const auto service = refreshService(loop);
    const auto loader = MVRemotePlaylistsLoader::create(service);
    RecordingLoaderDelegate delegate;
    loader->setDelegate(&delegate);
    ASSERT_TRUE(loader->start());
    EXPECT_EQ(MVRemotePlaylistsLoader::Started, loader->state());
    // True here means that a run is under way, not that this call began one: the delegate's count
    // stays at 1.
    EXPECT_TRUE(loader->start());
    EXPECT_EQ(1, delegate.started);
    EXPECT_TRUE(log.has("[MVRemotePlaylistsLoader] State changed: 0 -> 1"));
    EXPECT_TRUE(log.has("[MVRemotePlaylistsLoader] Already started"));

    // With no watch known the run ends as a communication failure.
    loop->drain();
    EXPECT_EQ(MVRemotePlaylistsLoader::Idle, loader->state());
    ASSERT_EQ(1u, delegate.results.size());
    EXPECT_EQ(2, delegate.results[0]->errorKind);
    // State 2 is passed through inside drain(), so only the log can show it; state() already gives
    // Idle afterwards.
    EXPECT_TRUE(log.has("[MVRemotePlaylistsLoader] State changed: 1 -> 2"));
    EXPECT_TRUE(log.has("[MVRemotePlaylistsLoader] State changed: 2 -> 0"));
    EXPECT_TRUE(log.has("[MVRemotePlaylistsLoader] Result: COMMUNICATION ERROR"));
    EXPECT_EQ(1, delegate.started);
    loader->setDelegate(nullptr);
}

TEST(MVRemotePlaylistsLoaderTest, EndsCancelledWhenTheServiceIsCancelledOrStopped) {
    LogCapture log;
    const auto loop = std::make_shared<synctest::ManualRunLoop>();
    const auto service = refreshService(loop);
    const auto loader = MVRemotePlaylistsLoader::create(service);
    RecordingLoaderDelegate delegate;
    loader->setDelegate(&delegate);
    ASSERT_TRUE(loader->start());
    // No drain() follows, so the result has to arrive before cancel() returns.
    loader->cancel();
    ASSERT_EQ(1u, delegate.results.size());
    EXPECT_EQ(Music::RefreshServiceResult::Cancelled, delegate.results[0]->status);
    EXPECT_TRUE(log.has("[MVRemotePlaylistsLoader] Result: CANCELLED"));

    // A cancelled run leaves the loader fit for another start with the same service.
    ASSERT_TRUE(loader->start());
    service->stop();
    ASSERT_EQ(2u, delegate.results.size());
    EXPECT_EQ(Music::RefreshServiceResult::Cancelled, delegate.results[1]->status);
    EXPECT_EQ(MVRemotePlaylistsLoader::Idle, loader->state());
    // The stopped service is let go.
    log.clear();
    // The test still holds the service, so the refusal comes from the stop and not from the
    // service having been destroyed.
    EXPECT_FALSE(loader->start());
    EXPECT_TRUE(log.has("[MVRemotePlaylistsLoader] Invalid service"));
    loader->setDelegate(nullptr);
}

// Its delegate calls the refresh manager, whose listeners reach managers that
// ask the loader's state under their own locks.
TEST(MVRemotePlaylistsLoaderTest, TellsItsDelegateWithoutHoldingItsLock) {
    LogCapture log;
    const auto loop = std::make_shared<synctest::ManualRunLoop>();
    const auto loader = MVRemotePlaylistsLoader::create(refreshService(loop));
    class ProbingDelegate : public MVRemotePlaylistsLoaderDelegate {
    public:
        void remotePlaylistsLoaderStarted(MVRemotePlaylistsLoader* loader) override { probe(loader); }
        void remotePlaylistsLoaderFinished(MVRemotePlaylistsLoader* loader,
                                           const std::shared_ptr<const Music::RefreshServiceResult>&) override {
            probe(loader);
        }
        std::vector<bool> answers;

    private:
        void probe(MVRemotePlaylistsLoader* loader) {
            // The state itself is dropped: what counts is whether state() can be answered while
            // the loader is still inside its callback.
            answers.push_back(lockProbe_.answers([loader] { loader->state(); }));
        }
        testsupport::LockProbe lockProbe_;
    } delegate;
    loader->setDelegate(&delegate);
    ASSERT_TRUE(loader->start());
    loop->drain();
    loader->setDelegate(nullptr);
    // The first answer comes from start(), the second from drain(). Comparing the whole vector
    // also checks that each callback came exactly once; the outer parentheses keep the macro from
    // splitting the braces at the comma.
    EXPECT_EQ((std::vector<bool>{true, true}), delegate.answers);
}

}  // namespace
