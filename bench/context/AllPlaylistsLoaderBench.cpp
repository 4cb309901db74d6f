// Times the all-playlists loader on a large library, through the loader and
// its shared queue as the music window uses it:
//
//   all_playlists_loader_bench [local playlists] [tracks] [watch playlists] [reloads] [entries]
//     2,000 local playlists sharing 100,000 tracks and 200 playlists on the
//     watch by default, the entries spread evenly over the playlists (one
//     per track by default; a large iTunes library has about three): the
//     time to the first view, the time the playlists page then takes to read
//     every row (its artwork record from an empty cache, as the page asks
//     when it takes the view, and the song count, status and note it draws),
//     the time of a reload with nothing changed (median and spread over the
//     reloads, 100 by default), and the resident memory after the first view
//     and after the reloads.
//
// Build it in Release for meaningful figures.

#include "bench/support/BenchSupport.h"
#include "bench/support/ReadyReader.h"
#include "music/context/MVAllPlaylistsLoader.h"
#include "music/context/MVPlaylistItem.h"
#include "music/context/texts/MVMusicStrings.h"
#include "music/library/MVArtworksProvider.h"
#include "music/library/LocalPlaylist.h"
#include "music/library/RemotePlaylist.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char* const kMachine = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

Music::TrackMetadata metadata(int track) {
    Music::TrackMetadata result;
    result.title = "Song " + std::to_string(track);
    result.artist = "Artist " + std::to_string(track % 500);
    result.album = "Album " + std::to_string(track % 2000);
    result.duration = 180000;
    return result;
}

std::string pathOf(int track) {
    return "/home/user/Music/Artist " + std::to_string(track % 500) + "/Song " + std::to_string(track) + ".mp3";
}

Music::LocalTrackPtr localTrack(int track) {
    Music::LocalTrack::Builder builder;
    builder.track()->path = pathOf(track);
    builder.track()->metadata = metadata(track);
    builder.track()->reader = std::make_shared<benchsupport::ReadyReader>("key-" + std::to_string(track));
    return builder.build();
}

Music::RemoteTrackPtr remoteTrack(int track) {
    Music::RemoteTrack::Builder builder;
    builder.track()->path = "/personal/key-" + std::to_string(track) + ".sbc";
    builder.track()->metadata = metadata(track);
    builder.track()->trackId = "key-" + std::to_string(track);
    builder.track()->size = 3000000;
    builder.track()->state = Music::RemoteTrack::Present;
    return builder.build();
}

Music::PlaylistIdentity identityOf(int playlist) {
    return Music::PlaylistIdentity(kMachine, "", "/home/user/Music/Lists/List " + std::to_string(playlist) + ".m3u");
}

MVAllPlaylistsLoaderOperation::Inputs makeInputs(int playlists, int tracks, int watchPlaylists, int entries) {
    std::vector<Music::LocalTrackPtr> locals;
    std::vector<Music::RemoteTrackPtr> remotes;
    locals.reserve(tracks);
    remotes.reserve(tracks);
    for (int t = 0; t < tracks; ++t) {
        locals.push_back(localTrack(t));
        remotes.push_back(remoteTrack(t));
    }
    const int perPlaylist = entries / std::max(1, playlists);
    const int withOneMore = entries % std::max(1, playlists);
    int entry = 0;
    MVAllPlaylistsLoaderOperation::Inputs inputs;
    inputs.machineId = kMachine;
    inputs.scanCompleted = true;
    auto watch = std::make_shared<MVAllPlaylistsLoaderOperation::WatchPlaylistMap>();
    for (int p = 0; p < playlists; ++p) {
        const Music::PlaylistIdentity identity = identityOf(p);
        const std::string name = "List " + std::to_string(p);
        Music::LocalPlaylist::Builder local;
        local.playlist()->description.identity = identity;
        local.playlist()->description.name = name;
        Music::RemotePlaylist::Builder remote;
        remote.playlist()->description.identity = identity;
        remote.playlist()->description.name = name;
        remote.setRemotePath("/personal/" + std::to_string(p) + "/playlist.jspf");
        const int count = perPlaylist + (p < withOneMore ? 1 : 0);
        for (int i = 0; i < count; ++i) {
            const int t = entry++ % tracks;
            local.content()->addItem(pathOf(t), locals[t]);
            remote.content()->addItem(pathOf(t), remotes[t]);
        }
        inputs.localPlaylists[identity.text] = local.build();
        if (p < watchPlaylists) {
            (*watch)[identity.text] = remote.build();
            // Half of the playlists on the watch are chosen, half of the
            // others are chosen for removal.
            if (p % 2 == 0)
                inputs.selected.insert(identity.text);
        } else if (p % 10 == 0) {
            inputs.selected.insert(identity.text);
        }
    }
    inputs.watchPlaylists = watch;
    return inputs;
}

class Waiter : public MVAllPlaylistsLoaderDelegate {
public:
    void loaderFinished(const std::shared_ptr<MVAllPlaylistsLoader>&) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++finished_;
        }
        condition_.notify_all();
    }
    void waitFor(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        condition_.wait(lock, [&] { return finished_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    int finished_ = 0;
};

struct RowsRead {
    int artworkToLoad = 0;
    int songCountCharacters = 0;
    int synced = 0;
    int noted = 0;
};

// What the playlists page reads of every row: the artwork record it asks
// for each row when it takes the view, and the texts and status it draws.
RowsRead readRows(const MVAllPlaylistsInfo& view, MVArtworksProvider& artworks) {
    RowsRead read;
    for (const auto& playlist : view.playlists()) {
        if (artworks.artworkInfoForPlaylist(playlist)->needsLoading)
            ++read.artworkToLoad;
        read.songCountCharacters += static_cast<int>(MVMusicStrings::songCount(playlist).size());
        const auto item = view.itemForIdentity(playlist->identity());
        if (item->syncStatus() == MVPlaylistSyncStatusSynced)
            ++read.synced;
        if (item->note() != MVPlaylistNoteNone)
            ++read.noted;
    }
    return read;
}

long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int argument(int argc, char** argv, int index, int fallback) {
    return argc > index ? std::atoi(argv[index]) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const int playlists = argument(argc, argv, 1, 2000);
    const int tracks = argument(argc, argv, 2, 100000);
    const int watchPlaylists = argument(argc, argv, 3, 200);
    const int reloads = argument(argc, argv, 4, 100);
    const int entries = argument(argc, argv, 5, std::max(1, tracks / std::max(1, playlists)) * playlists);
    if (bench::makeRoot("all_playlists_loader_bench").empty())
        return 1;

    const MVAllPlaylistsLoaderOperation::Inputs inputs = makeInputs(playlists, tracks, watchPlaylists, entries);
    const long inputsKiB = residentKiB();
    const auto loader = MVAllPlaylistsLoader::create([&inputs] { return inputs; });
    Waiter waiter;
    loader->setDelegate(&waiter);

    Clock::time_point start = Clock::now();
    loader->load();
    waiter.waitFor(1);
    const double firstMs = millisecondsSince(start);
    const long firstKiB = residentKiB();

    MVArtworksProvider artworks;
    start = Clock::now();
    const RowsRead rows = readRows(*loader->result(), artworks);
    const double rowsMs = millisecondsSince(start);

    std::vector<double> reloadMs;
    for (int i = 0; i < reloads; ++i) {
        start = Clock::now();
        loader->load();
        waiter.waitFor(2 + i);
        reloadMs.push_back(millisecondsSince(start));
    }
    const long reloadedKiB = residentKiB();
    loader->setDelegate(nullptr);

    const auto view = loader->result();
    std::printf(
        "%d local playlists, %d tracks, %d entries, %d on the watch: %zu rows, %zu to upload, %zu in the storage bar\n",
        playlists, tracks, entries, watchPlaylists, view->playlists().size(), view->syncLists().playlistsToUpload.size(),
        view->storagePlaylists().size());
    std::printf("first view: %.1f ms\n", firstMs);
    std::printf("rows read by the playlists page: %.1f ms (%d ask for artwork, %d synced, %d with a note, %d characters "
                "of song counts)\n",
                rowsMs, rows.artworkToLoad, rows.synced, rows.noted, rows.songCountCharacters);
    std::printf("reload with nothing changed (%d): %s ms\n", reloads, bench::medianAndSpread(reloadMs).c_str());
    std::printf("resident memory: %ld KiB with the inputs, %ld KiB after the first view, %ld KiB after %d reloads\n",
                inputsKiB, firstKiB, reloadedKiB, reloads);
    return 0;
}
