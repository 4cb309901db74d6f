// The web API requests a sync makes: each is a round trip over TLS against
// the real web API, and a run makes them for every playlist it weighs.
#include "tests/music/sync/service/SyncEndToEndFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace synctest {
namespace {

using testpeers::StandInWebApi;

// The requests the stand-in web API received, by kind.
struct Requests {
    int reads = 0;
    int posts = 0;
    int others = 0;

    int total() const { return reads + posts + others; }
};

class SyncWebApiRequestsTest : public SyncEndToEndTest, public testing::WithParamInterface<int> {
public:
    bool onMemoryWatch() const override { return true; }

protected:
    Requests received() const {
        Requests requests;
        requests.reads = peers.webApi.count(StandInWebApi::Storage) + peers.webApi.count(StandInWebApi::Services);
        requests.posts = peers.webApi.count(StandInWebApi::PutStorage);
        for (int endpoint = 0; endpoint < StandInWebApi::EndpointCount; ++endpoint)
            requests.others += peers.webApi.count(StandInWebApi::Endpoint(endpoint));
        requests.others -= requests.reads + requests.posts;
        return requests;
    }

    // The requests of one successful run.
    Requests syncCounting(const SyncService::Params& params) {
        const Requests before = received();
        const auto result = sync(params);
        EXPECT_TRUE(result && result->status == 0);
        const Requests after = received();
        return {after.reads - before.reads, after.posts - before.posts, after.others - before.others};
    }
};

void print(int playlists, const char* run, const Requests& requests) {
    std::printf("%d playlists, %s: %d web API requests (%d storage reads, %d reservations, %d others)\n", playlists,
                run, requests.total(), requests.reads, requests.posts, requests.others);
}

// The listing is read once a run; a reservation goes only when its figures
// change: once for each playlist sent, and never when nothing changes.
TEST_P(SyncWebApiRequestsTest, ReadTheListingOnceARunAndPostOnlyAChange) {
    const int count = GetParam();
    const auto tracks = makeTracks({{"A", "wav", 1}});
    ASSERT_EQ(tracks.size(), 1u);
    SyncService::Params params;
    for (int i = 0; i < count; ++i)
        params.playlistsToUpload.push_back(playlist("P" + std::to_string(i), tracks));

    const Requests first = syncCounting(params);
    print(count, "first sync", first);
    EXPECT_EQ(first.reads, 1);
    EXPECT_EQ(first.posts, count);
    EXPECT_EQ(reservationProblems(), Strings());

    const Requests unchanged = syncCounting(params);
    print(count, "no-change sync", unchanged);
    EXPECT_EQ(unchanged.reads, 1);
    EXPECT_EQ(unchanged.posts, 0);
}

INSTANTIATE_TEST_SUITE_P(Playlists, SyncWebApiRequestsTest, testing::Values(1, 20));
// The figures for a large library, left out of the suite for the time the
// sanitizers take over it: --gtest_also_run_disabled_tests.
INSTANTIATE_TEST_SUITE_P(DISABLED_ManyPlaylists, SyncWebApiRequestsTest, testing::Values(200));

// Another client changes the listing after the run read it: the run's next
// post carries the old version, the web API rejects it, and the run reads
// the listing again and posts once more, its figures whole.
TEST_F(SyncWebApiRequestsTest, AChangeByAnotherClientAfterTheReadCostsOneReadAndOnePostMore) {
    // Tracks whose sizes are known before they are sent: no post after an
    // upload corrects the estimate the post before it reserved.
    const auto tracks = makeTracks({{"A", "wav", 1}, {"B", "wav", 2}});
    ASSERT_EQ(tracks.size(), 2u);
    peers.webApi.moveStorageVersionBeforeReservations(1);
    const Requests first = syncCounting({{}, {playlist("One", {tracks[0]}), playlist("Two", {tracks[1]})}});
    EXPECT_EQ(first.reads, 2);
    EXPECT_EQ(first.posts, 3);
    EXPECT_EQ(reservationProblems(), Strings());
}

}  // namespace
}  // namespace synctest
