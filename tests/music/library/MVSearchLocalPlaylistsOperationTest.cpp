/*
 * Checks the rules that the base playlist search applies to whatever a concrete search finds,
 * without touching the file system. ScriptedSearch feeds prepared records one by one to
 * addFoundPlaylist, and the tests watch what reaches the callback, the completion and
 * foundIdentities. Callbacks and the beforeRecord hook have to be set before the run starts.
 */
#include "music/library/MVSearchLocalPlaylistsOperation.h"

#include "SearchRun.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The name joins id and location, so a test can tell from it which record arrived. The identity's
// text joins the three parts with colons: "device", an empty id and "/a.m3u" give
// "device::/a.m3u".
Music::LocalPlaylistInfo record(const std::string& device, const std::string& id, const std::string& location) {
    Music::LocalPlaylistInfo playlist;
    playlist.description.identity = Music::PlaylistIdentity(device, id, location);
    playlist.description.name = id + location;
    return playlist;
}

// A search that finds the records it is given, and may act between them.
class ScriptedSearch : public MVSearchLocalPlaylistsOperation {
public:
    static std::shared_ptr<ScriptedSearch> create(std::vector<Music::LocalPlaylistInfo> records) {
        auto search = std::shared_ptr<ScriptedSearch>(new ScriptedSearch);
        search->records_ = std::move(records);
        return search;
    }
    int sourceType() const override { return 1; }

    // Gets the index of the record about to be added; left empty, the search just runs through.
    std::function<void(std::size_t)> beforeRecord;

protected:
    void search() override {
        for (std::size_t i = 0; i < records_.size(); ++i) {
            if (beforeRecord)
                beforeRecord(i);
            // The loop doesn't look for a cancel, so holding back records after one is left to
            // addFoundPlaylist.
            addFoundPlaylist(records_[i]);
        }
    }

private:
    std::vector<Music::LocalPlaylistInfo> records_;
};

TEST(MVSearchLocalPlaylistsOperationTest, DeliversEachAcceptedPlaylistAloneAndInOrder) {
    // The second record has no device and the third has neither id nor location, so both are
    // refused. The fourth shows that an id without a location is enough, and the last repeats the
    // first.
    auto search = ScriptedSearch::create({
        record("device", "", "/lists/a.m3u"),
        record("", "id", "/lists/no-device.m3u"),
        record("device", "", ""),
        record("device", "id-b", ""),
        record("device", "", "/lists/a.m3u"),
    });
    const searchtest::Run run = searchtest::run(search);

    ASSERT_EQ(3u, run.calls.size());
    for (const auto& call : run.calls)
        EXPECT_EQ(1u, call.size());
    EXPECT_EQ("/lists/a.m3u", run.calls[0][0].description.name);
    EXPECT_EQ("id-b", run.calls[1][0].description.name);
    // A repeated record is delivered again; only the set of identities merges the two.
    EXPECT_EQ("/lists/a.m3u", run.calls[2][0].description.name);
    EXPECT_TRUE(run.completed);
    EXPECT_EQ((std::set<std::string>{"device::/lists/a.m3u", "device:id-b:"}), search->foundIdentities());
}

TEST(MVSearchLocalPlaylistsOperationTest, WithoutCallbackDeliversNothingButRemembersIdentities) {
    auto search = ScriptedSearch::create({record("device", "", "/a.m3u"), record("device", "", "/b.m3u")});
    bool completed = false;
    search->setCompletion([&completed](const std::shared_ptr<Operation>&) { completed = true; });
    // No playlists callback is set, so adding a record has to cope with an empty one.
    search->execute();

    EXPECT_TRUE(completed);
    EXPECT_EQ((std::set<std::string>{"device::/a.m3u", "device::/b.m3u"}), search->foundIdentities());
}

TEST(MVSearchLocalPlaylistsOperationTest, CancelStopsDeliveryAndCompletion) {
    auto search = ScriptedSearch::create({record("device", "", "/a.m3u"), record("device", "", "/b.m3u")});
    // The hook is stored inside the search, so capturing a shared pointer would make the search
    // own itself and never be freed.
    std::weak_ptr<ScriptedSearch> weak = search;
    search->beforeRecord = [weak](std::size_t index) {
        if (index == 1)
            weak.lock()->cancel();
    };
    const searchtest::Run run = searchtest::run(search);

    ASSERT_EQ(1u, run.calls.size());
    EXPECT_EQ("/a.m3u", run.calls[0][0].description.name);
    EXPECT_FALSE(run.completed);
    // The second record is still handed over after the cancel, yet its identity isn't kept either.
    EXPECT_EQ(std::set<std::string>{"device::/a.m3u"}, search->foundIdentities());
}

TEST(MVSearchLocalPlaylistsOperationTest, ReleasesTheCallbackAfterTheRun) {
    auto search = ScriptedSearch::create({record("device", "", "/a.m3u")});
    auto receiver = std::make_shared<int>(0);
    search->setPlaylistsFoundCallback(
        [receiver](const std::shared_ptr<Operation>&, const std::vector<Music::LocalPlaylistInfo>&) { ++*receiver; });
    search->execute();

    EXPECT_EQ(1, *receiver);
    // The search is still alive here, so a count of 1 means that the run itself dropped the
    // callback with its copy of receiver, not the operation's destruction.
    EXPECT_EQ(1, receiver.use_count());
}

}  // namespace
