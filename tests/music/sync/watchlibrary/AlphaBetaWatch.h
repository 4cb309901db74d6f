#pragma once

#include "tests/music/sync/WatchLibrary.h"
#include "tests/peers/InMemoryWatch.h"

#include "music/library/RemotePlaylist.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/watchlibrary/UploadRecord.h"
#include "webdav/Client.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A small library on an in-memory watch, as the program writes it, for the
// tests of what a reading may not take for read.
namespace unreadlibrary {

using Answer = testpeers::InMemoryWatch::Answer;
using Music::PersonalMusicCache;
using synctest::audio;
using synctest::playlist;
using synctest::track;
using testpeers::InMemoryWatch;
using Strings = std::vector<std::string>;
using Tree = std::map<std::string, std::string>;
using Playlists = std::vector<std::shared_ptr<const Music::RemotePlaylist>>;

// The playlists' folders, master and all-tracks playlists as the program
// writes them.
inline Tree libraryOf(const Playlists& lists) {
    synctest::WatchFixture made;
    for (const auto& list : lists)
        made.seed(list);
    made.seedIndex(lists);
    return made.watch.tree("/personal");
}

inline std::shared_ptr<testpeers::InMemoryWatch> watchHolding(const Tree& tree) {
    auto watch = testpeers::InMemoryWatch::create();
    for (const auto& entry : tree) {
        if (entry.second == "<folder>")
            watch->addFolder(entry.first);
        else
            watch->addFile(entry.first, entry.second);
    }
    return watch;
}

inline std::vector<std::string> writesSince(const testpeers::InMemoryWatch& watch, size_t from) {
    std::vector<std::string> writes;
    const auto requests = watch.requests();
    for (size_t i = from; i < requests.size(); ++i) {
        if (requests[i].method == "PUT" || requests[i].method == "DELETE" || requests[i].method == "MKCOL")
            writes.push_back(requests[i].method + " " + requests[i].path);
    }
    return writes;
}

// The run sends an audio file whole, as the sync does, and notes it.
inline void sendFile(testpeers::InMemoryWatch& held, Music::PersonalMusicCache& cache, const std::string& path) {
    const std::string bytes = synctest::audio(WebDav::Path(path).fileName().substr(0, 2));
    held.addFile(path, bytes);
    Music::UploadRecord::Upload sent;
    sent.path = path;
    sent.size = int64_t(bytes.size());
    cache.recordUpload(sent);
}

// The watch holds Alpha in "fa" and Beta in "fb", both named by the master
// playlist and listed by the music root.
class AlphaBetaWatchTest : public testing::Test {
protected:
    std::string identityOf(const std::shared_ptr<const Music::RemotePlaylist>& list) const {
        return list->description.identity.text;
    }

    std::shared_ptr<const Music::RemotePlaylist> alpha =
        synctest::playlist("fa", "Alpha", {synctest::track("fa", "k1", "One"), synctest::track("fa", "k2", "Two")});
    std::shared_ptr<const Music::RemotePlaylist> beta =
        synctest::playlist("fb", "Beta", {synctest::track("fb", "k3", "Three")});
    std::shared_ptr<testpeers::InMemoryWatch> watch = watchHolding(libraryOf({alpha, beta}));
    WebDav::Client client{watch, nullptr};
};

}  // namespace unreadlibrary
