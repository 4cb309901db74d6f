// Notes every upload of one long playlist in the upload record's terms, as
// the sync does after each completed upload: the plan of a playlist only on
// this computer, then what the record is to say of each track's upload,
// which names every entry the uploaded file is the track of. Every tenth
// entry is a second copy of the song before it, so that some uploads name
// two entries. Google Benchmark fits the series to a complexity; it is meant
// to come out linear (BigO about N):
//
//   noted_uploads_bench --benchmark_filter=.
//
// Build it in Release for meaningful figures.

#include "bench/support/IdleSender.h"
#include "bench/support/ReadyReader.h"
#include "music/library/LocalPlaylist.h"
#include "music/library/MergedPlaylist.h"
#include "music/sync/tasks/FileTasksManager.h"
#include "music/sync/tasks/SyncPlaylistTask.h"
#include "music/sync/tasks/SyncTrackTask.h"
#include "music/sync/tasks/UploadAudioDataTask.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

std::shared_ptr<const Music::LocalPlaylist> playlistOf(int64_t entries) {
    Music::LocalPlaylist::Builder builder;
    builder.playlist()->description.identity = Music::PlaylistIdentity("d", "p", "database");
    builder.playlist()->description.name = "Long";
    for (int64_t i = 0; i < entries; ++i) {
        const int64_t song = i % 10 == 9 ? i - 1 : i;
        Music::LocalTrack::Builder track;
        track.track()->path = "/m/" + std::to_string(i) + ".mp3";
        track.track()->metadata.title = "Song " + std::to_string(song);
        track.track()->reader = std::make_shared<benchsupport::ReadyReader>("K" + std::to_string(song));
        builder.content()->addItem(track.track()->path, track.build());
    }
    return builder.build();
}

void BM_NoteEveryUpload(benchmark::State& state) {
    const int64_t entries = state.range(0);
    const auto local = playlistOf(entries);
    const auto sender = std::make_shared<benchsupport::IdleSender>();
    // Each entry's note names it, and those of a song held twice name both.
    const size_t named = static_cast<size_t>(entries + entries / 10 * 2);
    for (auto _ : state) {
        const auto task = Music::SyncPlaylistTask::build(Music::MergedPlaylist::create(local, nullptr),
                                                         Music::PersonalMusicCache::create(), sender);
        Music::SyncPlaylistTask::Data& data = *task->data();
        size_t noted = 0;
        for (const std::shared_ptr<Music::SyncTrackTask>& trackTask : data.trackTasks) {
            const auto upload = data.files->findUploadTask(trackTask->track()->local);
            if (upload)
                noted += Music::SyncPlaylistTask::recordedUpload(data, *trackTask->track(), *upload).sourcePaths.size();
        }
        if (noted != named)
            state.SkipWithError("the notes did not name every entry");
    }
    state.SetComplexityN(entries);
}
BENCHMARK(BM_NoteEveryUpload)->DenseRange(5000, 20000, 5000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
