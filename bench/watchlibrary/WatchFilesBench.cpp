// Reads the watch's playlist files at growing lengths: a playlist file whose
// entries claim their tracks in the reverse of the tracks' order, a master
// playlist merged into the cache's edited entries and compared with the
// loaded ones, as a library update and the next write check do, and a
// recorded whole upload that names many entries (one file that is the track
// of all of them), listed in a folder that lost its playlist file. Google
// Benchmark fits each series to a complexity; all are meant to come out
// linear (BigO about N):
//
//   watch_files_bench --benchmark_filter=.
//
// Build it in Release for meaningful figures.

#include "music/sync/jspf/JSPFReader.h"
#include "music/sync/jspf/JSPFWriter.h"
#include "music/sync/jspf/PersonalPlaylistParser.h"
#include "music/sync/watchlibrary/MasterPlaylistUpdater.h"
#include "music/sync/watchlibrary/PathRecord.h"
#include "music/sync/watchlibrary/UploadRecord.h"
#include "music/sync/watchlibrary/WholeUploads.h"
#include "webdav/Client.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// Answers every file as present, as a folder listing that holds them all.
class EveryFileListed : public Music::JSPF::PersonalPlaylistParser::Delegate {
public:
    std::shared_ptr<WebDav::ObjectInfo> fileInfo(const WebDav::Path& path) const override {
        auto info = std::make_shared<WebDav::ObjectInfo>();
        info->path = path;
        info->contentLength = 1000;
        return info;
    }
};

std::string playlistDocument(int64_t entries) {
    std::string tracks;
    std::string sources;
    for (int64_t i = 0; i < entries; ++i) {
        const std::string key = "K" + std::to_string(i);
        tracks += std::string(i ? "," : "") + "{\"identifier\":\"" + key + "\",\"duration\":1000,\"location\":[\"" +
                  key + ".sbc\"],\"title\":\"T" + std::to_string(i) + "\"}";
        const std::string claimed = "K" + std::to_string(entries - 1 - i);
        sources += std::string(i ? "," : "") + "{\"localpath\":\"" + claimed + ".sbc\",\"quality\":1,\"sourcepath\":\"/m/" +
                   claimed + ".mp3\"}";
    }
    return "{\"playlist\":{\"identifier\":\"P\",\"title\":\"Long\",\"track\":[" + tracks +
           "],\"identity\":{\"sourcedevice\":\"d\",\"sourceplaylistId\":\"p\",\"sourceplaylistlocation\":\"l\","
           "\"sourcetracks\":[" +
           sources + "],\"version\":\"2.0\"}}}";
}

void BM_ParsePlaylistFile(benchmark::State& state) {
    const std::string document = playlistDocument(state.range(0));
    const EveryFileListed listing;
    for (auto _ : state) {
        const auto parsed = Music::JSPF::parsePersonalPlaylist(document, "/personal/f/playlist.jspf", listing);
        if (!parsed.playlist || int64_t(parsed.playlist->items.size()) != state.range(0))
            state.SkipWithError("the entries were not all read");
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParsePlaylistFile)->RangeMultiplier(2)->Range(10000, 80000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_MergeMasterPlaylist(benchmark::State& state) {
    auto master = std::make_shared<Music::MasterPlaylist>();
    for (int64_t i = 0; i < state.range(0); ++i)
        master->entries.push_back({"Playlist " + std::to_string(i),
                                   "/personal/f" + std::to_string(i) + "/playlist.jspf", "ID" + std::to_string(i)});
    const auto document = Music::JSPF::writeMasterPlaylist(master, "/personal");
    const std::string text(document->data.begin(), document->data.end());
    // No sender: a write would fail, and an unchanged master asks for none.
    WebDav::Client unconnected(nullptr, nullptr);
    for (auto _ : state) {
        auto updater = Music::MasterPlaylistUpdater::create(std::make_shared<Music::PathRecord>());
        updater->setLoaded(Music::JSPF::readMasterPlaylist(text, "/personal"));
        // Every entry is set again, as the update does for each playlist it
        // reads.
        for (const Music::MasterPlaylist::Entry& entry : master->entries)
            updater->addOrUpdate(entry);
        const auto saved = updater->save(unconnected);
        if (saved.hasError() || saved.value())
            state.SkipWithError("an unchanged master playlist was to be written");
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MergeMasterPlaylist)->RangeMultiplier(2)->Range(20000, 160000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_PlaceWholeUpload(benchmark::State& state) {
    Music::UploadRecord::Upload upload;
    upload.path = "/personal/f/K.sbc";
    upload.size = 1000;
    upload.key = "K";
    upload.playlistName = "Long";
    upload.identity = Music::PlaylistIdentity("d", "p", "l");
    for (int64_t i = 0; i < state.range(0); ++i)
        upload.sourcePaths.push_back("/m/" + std::to_string(i) + ".mp3");
    WebDav::FolderContent listing;
    listing.folder = std::make_shared<WebDav::ObjectInfo>();
    listing.folder->path = WebDav::Path("/personal/f");
    listing.children.push_back(std::make_shared<WebDav::ObjectInfo>());
    listing.children.back()->path = WebDav::Path(upload.path);
    listing.children.back()->contentLength = 1000;
    for (auto _ : state) {
        const Music::WholeUploads whole({upload}, listing);
        const auto placed = whole.place(nullptr, WebDav::Path("/personal/f/playlist.jspf"));
        if (!placed || int64_t(placed->items.size()) != state.range(0))
            state.SkipWithError("the entries were not all placed");
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PlaceWholeUpload)->DenseRange(2000, 8000, 2000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
