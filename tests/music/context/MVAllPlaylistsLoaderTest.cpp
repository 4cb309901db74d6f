#include "LoaderFixtures.h"

#include "music/context/MVAllPlaylistsLoader.h"
#include "tests/support/Gate.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace contexttest;

namespace {

class RecordingDelegate : public MVAllPlaylistsLoaderDelegate {
public:
    void loaderFinished(const std::shared_ptr<MVAllPlaylistsLoader>& loader) override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++calls_;
        views_.push_back(loader->result());
        thread_ = std::this_thread::get_id();
    }
    int calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    std::vector<std::shared_ptr<const MVAllPlaylistsInfo>> views() {
        std::lock_guard<std::mutex> lock(mutex_);
        return views_;
    }
    std::thread::id thread() {
        std::lock_guard<std::mutex> lock(mutex_);
        return thread_;
    }

private:
    std::mutex mutex_;
    int calls_ = 0;
    std::vector<std::shared_ptr<const MVAllPlaylistsInfo>> views_;
    std::thread::id thread_;
};

// Holds every worker of the queue that all loaders share, each in a call to
// a delegate of its own, until released: a load started meanwhile waits in
// the queue, so that the test decides what comes before it ends.
class QueueHold : public MVAllPlaylistsLoaderDelegate {
public:
    QueueHold() {
        for (int i = 0; i < kWorkers; ++i) {
            loaders_.push_back(MVAllPlaylistsLoader::create([] { return inputs(); }));
            loaders_.back()->setDelegate(this);
            loaders_.back()->load();
        }
    }
    ~QueueHold() override {
        release();
        for (const auto& loader : loaders_)
            loader->setDelegate(nullptr);
    }
    QueueHold(const QueueHold&) = delete;
    QueueHold& operator=(const QueueHold&) = delete;

    // Whether every worker came to the hold.
    bool holding() {
        return testsupport::waitFor([this] { return gate_.arrivals() == kWorkers; }, std::chrono::seconds(60));
    }
    void release() { gate_.open(); }

    void loaderFinished(const std::shared_ptr<MVAllPlaylistsLoader>&) override { gate_.wait(std::chrono::seconds(60)); }

private:
    // The shared queue runs six operations at once.
    static constexpr int kWorkers = 6;

    testsupport::Gate gate_;
    std::vector<std::shared_ptr<MVAllPlaylistsLoader>> loaders_;
};

// Inputs with many playlists, so that their load takes a while; the weak
// pointer expires once the operation holding them is gone.
MVAllPlaylistsLoaderOperation::Inputs largeInputs(std::weak_ptr<const Music::LocalPlaylist>& sentinel) {
    auto in = inputs();
    for (int i = 0; i < 2000; ++i)
        addLocal(in, local("bulk" + std::to_string(i), "Bulk " + std::to_string(i)));
    const auto marker = local("marker", "Marker");
    addLocal(in, marker);
    sentinel = marker;
    return in;
}

TEST(MVAllPlaylistsLoaderTest, ReportsTheViewOnAWorker) {
    auto in = inputs();
    addLocal(in, local("l", "L"));
    const auto loader = MVAllPlaylistsLoader::create([in] { return in; });
    RecordingDelegate delegate;
    loader->setDelegate(&delegate);
    EXPECT_FALSE(loader->isLoading());
    loader->load();
    ASSERT_TRUE(testsupport::waitFor([&] { return delegate.calls() == 1; }));
    EXPECT_FALSE(loader->isLoading());
    ASSERT_TRUE(loader->result());
    EXPECT_EQ(loader->result(), delegate.views().front());
    EXPECT_TRUE(loader->result()->playlistForIdentity(identityText("l")));
    EXPECT_NE(std::this_thread::get_id(), delegate.thread());
    loader->setDelegate(nullptr);
}

// Both loads wait in the queue until the second is asked for, so the first
// is never the latest when it ends; large, it mostly ends after the second,
// small. Whenever it ends, it neither reports nor replaces the latest view.
TEST(MVAllPlaylistsLoaderTest, AnOlderLoadNeverReplacesTheLatestView) {
    std::weak_ptr<const Music::LocalPlaylist> firstSentinel;
    auto firstHolder = std::make_shared<MVAllPlaylistsLoaderOperation::Inputs>(largeInputs(firstSentinel));
    auto second = inputs();
    addLocal(second, local("latest", "Latest"));
    std::atomic<int> loads{0};
    const auto loader = MVAllPlaylistsLoader::create([&] {
        return loads++ == 0 ? std::exchange(*firstHolder, MVAllPlaylistsLoaderOperation::Inputs()) : second;
    });
    RecordingDelegate delegate;
    loader->setDelegate(&delegate);
    {
        QueueHold hold;
        ASSERT_TRUE(hold.holding());
        loader->load();
        loader->load();
    }
    // A report of the first load would keep its inputs: that ends the wait
    // too.
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return delegate.calls() > 1 || (delegate.calls() == 1 && firstSentinel.expired()); }));
    loader->setDelegate(nullptr);
    EXPECT_EQ(1, delegate.calls());
    ASSERT_TRUE(loader->result());
    EXPECT_EQ(1u, loader->result()->playlists().size());
    EXPECT_TRUE(loader->result()->playlistForIdentity(identityText("latest")));
    EXPECT_EQ(loader->result(), delegate.views().back());
    EXPECT_FALSE(loader->isLoading());
}

// Hands the inputs out once, keeping no copy.
MVAllPlaylistsLoader::InputSource once(MVAllPlaylistsLoaderOperation::Inputs in) {
    auto holder = std::make_shared<MVAllPlaylistsLoaderOperation::Inputs>(std::move(in));
    return [holder] { return std::exchange(*holder, MVAllPlaylistsLoaderOperation::Inputs()); };
}

// A music window closed mid-load clears the delegate or drops the loader;
// the load waits in the queue until then.
TEST(MVAllPlaylistsLoaderTest, ALoadOutlivingItsDelegateOrLoaderCallsNobody) {
    RecordingDelegate delegate;
    std::weak_ptr<const Music::LocalPlaylist> sentinel;
    auto loader = MVAllPlaylistsLoader::create(once(largeInputs(sentinel)));
    loader->setDelegate(&delegate);
    {
        QueueHold hold;
        ASSERT_TRUE(hold.holding());
        loader->load();
        loader->setDelegate(nullptr);
    }
    ASSERT_TRUE(testsupport::waitFor([&] { return !loader->isLoading(); }));
    // Waits for a call to the delegate that would be under way.
    loader->setDelegate(nullptr);
    EXPECT_TRUE(loader->result());
    EXPECT_EQ(0, delegate.calls());

    loader = MVAllPlaylistsLoader::create(once(largeInputs(sentinel)));
    loader->setDelegate(&delegate);
    {
        QueueHold hold;
        ASSERT_TRUE(hold.holding());
        loader->load();
        loader.reset();
    }
    ASSERT_TRUE(testsupport::waitFor([&] { return sentinel.expired(); }));
    EXPECT_EQ(0, delegate.calls());
}

}  // namespace
