#include "tests/music/sync/WatchLibrary.h"
#include "tests/peers/InMemoryWatch.h"

#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "webdav/Client.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using Answer = testpeers::InMemoryWatch::Answer;
using Music::PersonalMusicCache;
using testpeers::InMemoryWatch;
using Tree = std::map<std::string, std::string>;

// One step of the library's writes and how the watch answers it every time
// it comes, with the error the flush reports for it.
struct StepAnswer {
    const char* name;
    const char* method;
    const char* path;
    Answer answer;
    WebDav::Error reported;
};

std::optional<std::string> valueAt(const Tree& tree, const std::string& path) {
    const auto found = tree.find(path);
    return found == tree.end() ? std::nullopt : std::optional<std::string>(found->second);
}

void PrintTo(const StepAnswer& row, std::ostream* out) {
    *out << row.name;
}

// The watch holds "Old" and "Kept"; a run reads the library, removes "Old",
// adds "Fresh" and flushes while the watch refuses one step. The run reports
// the refusal and does not take the library for whole; every file but the
// refused one is as meant, nothing outside the music root is asked and no
// file is written twice. The next reading without the fault leaves the
// library whole.
class LibraryStepTest : public testing::TestWithParam<StepAnswer> {
protected:
    void SetUp() override {
        auto first = PersonalMusicCache::create();
        ASSERT_FALSE(first->update(client).hasError());
        for (const auto& list : {old, kept}) {
            upload(list);
            first->setPlaylist(list);
        }
        ASSERT_FALSE(first->flush(client).hasError());
        ASSERT_TRUE(first->isWhole());
    }

    void upload(const std::shared_ptr<const Music::RemotePlaylist>& list) {
        for (const auto& item : list->tracks)
            watch->addFile(item->path, synctest::audio(item->key()));
    }

    // The library once "Old" is gone and "Fresh" is on the watch.
    static Tree healed(const std::vector<std::shared_ptr<const Music::RemotePlaylist>>& lists) {
        synctest::WatchFixture expected;
        for (const auto& list : lists)
            expected.seed(list);
        expected.seedIndex(lists);
        return expected.tree();
    }

    std::shared_ptr<const Music::RemotePlaylist> old =
        synctest::playlist("old", "Old", {synctest::track("old", "ka", "A"), synctest::track("old", "kb", "B")});
    std::shared_ptr<const Music::RemotePlaylist> kept =
        synctest::playlist("kept", "Kept", {synctest::track("kept", "kc", "C")});
    std::shared_ptr<const Music::RemotePlaylist> fresh =
        synctest::playlist("fresh", "Fresh", {synctest::track("fresh", "kd", "D")});
    std::shared_ptr<InMemoryWatch> watch = InMemoryWatch::create();
    WebDav::Client client{watch, nullptr};
};

TEST_P(LibraryStepTest, ARefusedStepLeavesTheLibraryNotWholeUntilReadAgain) {
    const StepAnswer& step = GetParam();
    watch->failRequest(step.method, step.path, step.answer);
    const size_t from = watch->requestCount();

    auto run = PersonalMusicCache::create();
    ASSERT_FALSE(run->update(client).hasError());
    run->removePlaylist(old->remotePath);
    upload(fresh);
    run->setPlaylist(fresh);
    const auto flushed = run->flush(client);
    ASSERT_EQ(watch->faultsAnswered(), 1u) << "the run never came to " << step.method << " " << step.path;

    ASSERT_TRUE(flushed.hasError());
    EXPECT_EQ(flushed.error(), step.reported);
    EXPECT_FALSE(run->isWhole());
    EXPECT_EQ(run->refusal(), step.reported);

    // Every file but the refused one is as meant.
    const Tree meant = healed({kept, fresh});
    const Tree held = watch->tree();
    std::set<std::string> differing;
    for (const Tree* side : {&meant, &held}) {
        for (const auto& entry : *side) {
            if (valueAt(meant, entry.first) != valueAt(held, entry.first))
                differing.insert(entry.first);
        }
    }
    EXPECT_EQ(differing, std::set<std::string>{step.path});

    std::set<std::string> written;
    const auto requests = watch->requests();
    for (size_t i = from; i < requests.size(); ++i) {
        const auto& request = requests[i];
        EXPECT_TRUE(WebDav::Path(request.path).isBelow("/personal") || request.path == "/personal") << request.path;
        if (request.method == "PUT") {
            EXPECT_TRUE(written.insert(request.path).second) << "written twice: " << request.path;
        }
    }

    watch->clearFaults();
    auto next = PersonalMusicCache::create();
    ASSERT_FALSE(next->update(client).hasError());
    ASSERT_FALSE(next->flush(client).hasError());
    EXPECT_TRUE(next->isWhole());
    EXPECT_EQ(watch->tree(), meant);
}

const StepAnswer kSteps[] = {
    {"AllTracksForbidden", "PUT", "/personal/playlist.jspf", Answer::withStatus(403), WebDav::Error::HttpFailure},
    {"AllTracksFull", "PUT", "/personal/playlist.jspf", Answer::withStatus(507), WebDav::Error::InsufficientStorage},
    {"MasterForbidden", "PUT", "/personal/playlists.jspf", Answer::withStatus(403), WebDav::Error::HttpFailure},
};

INSTANTIATE_TEST_SUITE_P(Writes, LibraryStepTest, testing::ValuesIn(kSteps),
                         [](const testing::TestParamInfo<StepAnswer>& info) { return std::string(info.param.name); });

}  // namespace
