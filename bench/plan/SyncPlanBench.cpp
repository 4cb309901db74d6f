// Times the sync's plan over a large library: the preparation of one sync
// operation per playlist against the watch library cache, which merges each
// local playlist with the watch's copy and builds its task of deletes,
// uploads and saves. Nothing is sent.
//
// The library is made in memory: 300 playlists holding 25,089 entries
// between them, their tracks drawn from 20,000 files; the watch holds a copy
// of every third playlist with about two thirds of its entries and files
// of its own, and the cache holds ten playlists that are no longer local,
// which get deletes.
//
//   sync_plan_bench [rounds] [--baseline OTHER_BINARY]
//
// Each round is one process of this program (--child), which builds the
// library and plans it 10 times, and reports the processor and wall time of
// its first plan (on a fresh heap, as a sync's first plan is) and of its
// quickest, the allocations of a plan and a digest of the plans (the
// operations' pending entries and bytes). With a baseline, the same program
// built on another commit, the two run in turns that alternate which goes
// first (9 rounds by default); the bench prints each side's median and
// spread, whether their plans agree, and, last, the ratios of this build to
// the baseline. Build both in Release, from the checkout's folder:
//
//   git worktree add ../plan-old <commit>
//   cp -r bench/plan ../plan-old/bench/
//   (cd ../plan-old && bash scripts/build.sh release --target sync_plan_bench)
//   bash scripts/build.sh release --target sync_plan_bench
//   build/release/bench/plan/sync_plan_bench 9 --baseline ../plan-old/build/release/bench/plan/sync_plan_bench

#include "bench/support/BenchSupport.h"
#include "bench/support/IdleSender.h"
#include "bench/support/ReadyReader.h"
#include "music/library/LocalPlaylist.h"
#include "music/library/RemoteFiles.h"
#include "music/library/RemotePlaylist.h"
#include "music/sync/tasks/SyncServiceOperation.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "webdav/RequestsSender.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Every allocation of the program: unlike its time, the count of a plan's
// allocations is the same in every run, on a busy machine too, and the plan
// spends much of its time in the allocator.
std::atomic<uint64_t> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

namespace {

constexpr int kPlaylists = 300;
constexpr int kEntries = 25089;
constexpr int kFiles = 20000;
constexpr int kGonePlaylists = 10;
constexpr int kPlans = 9;

std::string keyOf(int file) {
    char key[40];
    std::snprintf(key, sizeof key, "%032X", static_cast<unsigned>(file) * 2654435761u);
    return key;
}

std::string pathOf(int file) {
    return "/home/user/Music/Artist " + std::to_string(file % 500) + "/Album " + std::to_string(file % 2000) +
           "/Song " + std::to_string(file) + ".mp3";
}

Music::TrackMetadata metadataOf(int file) {
    Music::TrackMetadata metadata;
    metadata.title = "Song " + std::to_string(file);
    metadata.artist = "Artist " + std::to_string(file % 500);
    metadata.album = "Album " + std::to_string(file % 2000);
    metadata.duration = 180;
    return metadata;
}

Music::LocalTrackPtr localTrack(int file) {
    Music::LocalTrack::Builder builder;
    builder.track()->path = pathOf(file);
    builder.track()->metadata = metadataOf(file);
    builder.track()->reader = std::make_shared<benchsupport::ReadyReader>(keyOf(file));
    return builder.build();
}

Music::RemoteTrackPtr remoteTrack(int file, const std::string& folder) {
    Music::RemoteTrack::Builder builder;
    builder.track()->metadata = metadataOf(file);
    builder.setKey(keyOf(file));
    builder.setPath(folder + "/" + keyOf(file) + ".sbc", true);
    builder.setSize(3000000);
    return builder.build();
}

Music::PlaylistIdentity identityOf(int playlist) {
    return Music::PlaylistIdentity("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", "list-" + std::to_string(playlist),
                                   "database");
}

// The files of a playlist, from a generator of its own: lengths of 1 to
// about 170 entries that add up to kEntries, files met again across them.
std::vector<int> filesOf(int playlist) {
    const int base = kEntries / kPlaylists;
    const int length = base + (playlist % 2 == 0 ? 1 : -1) * (playlist * 37 % base) +
                       (playlist < kEntries % kPlaylists ? 1 : 0);
    std::vector<int> files;
    uint32_t state = 2166136261u ^ static_cast<uint32_t>(playlist);
    for (int i = 0; i < std::max(1, length); ++i) {
        state = state * 1664525u + 1013904223u;
        files.push_back(static_cast<int>(state % kFiles));
    }
    return files;
}

struct Library {
    std::vector<std::shared_ptr<const Music::LocalPlaylist>> local;
    std::vector<std::shared_ptr<const Music::RemotePlaylist>> gone;
    std::shared_ptr<Music::PersonalMusicCache> cache = Music::PersonalMusicCache::create();
};

std::string folderOf(int playlist) {
    return Music::RemoteFiles::musicRootPath() + "/F" + std::to_string(playlist);
}

std::shared_ptr<const Music::RemotePlaylist> watchCopy(int playlist, const std::string& name,
                                                       const std::vector<int>& files) {
    Music::RemotePlaylist::Builder builder;
    builder.playlist()->description.identity = identityOf(playlist);
    builder.playlist()->description.name = name;
    const std::string folder = folderOf(playlist);
    builder.setRemotePath(folder + "/" + Music::RemoteFiles::playlistFileName());
    for (size_t i = 0; i < files.size(); ++i) {
        if (i % 3 != 2)
            builder.content()->addItem(pathOf(files[i]), remoteTrack(files[i], folder));
    }
    return builder.build();
}

Library makeLibrary() {
    Library library;
    std::vector<Music::LocalTrackPtr> tracks;
    tracks.reserve(kFiles);
    for (int file = 0; file < kFiles; ++file)
        tracks.push_back(localTrack(file));
    for (int playlist = 0; playlist < kPlaylists + kGonePlaylists; ++playlist) {
        const std::string name = "Playlist " + std::to_string(playlist);
        const std::vector<int> files = filesOf(playlist);
        if (playlist >= kPlaylists) {
            library.gone.push_back(watchCopy(playlist, name, files));
            library.cache->setPlaylist(library.gone.back());
            continue;
        }
        Music::LocalPlaylist::Builder builder;
        builder.playlist()->description.identity = identityOf(playlist);
        builder.playlist()->description.name = name;
        for (int file : files)
            builder.content()->addItem(pathOf(file), tracks[file]);
        library.local.push_back(builder.build());
        if (playlist % 3 == 0)
            library.cache->setPlaylist(watchCopy(playlist, name, files));
    }
    return library;
}

double cpuNow() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

double wallNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

struct Plan {
    double cpuSeconds = 0;
    double wallSeconds = 0;
    uint64_t allocations = 0;
    // What the plans give the screens: every operation's pending entries and
    // bytes, added up.
    size_t pendingEntries = 0;
    uint64_t totalBytes = 0;
};

Plan planOnce(const Library& library, const std::shared_ptr<WebDav::RequestsSender>& sender) {
    std::vector<std::shared_ptr<Music::SyncServiceOperation>> operations;
    for (const auto& playlist : library.local)
        operations.push_back(Music::SyncServiceOperation::createUpload(playlist));
    for (const auto& playlist : library.gone)
        operations.push_back(Music::SyncServiceOperation::createDelete(playlist));
    Plan plan;
    const uint64_t allocated = allocations.load();
    const double cpu = cpuNow();
    const double wall = wallNow();
    for (const auto& operation : operations)
        operation->prepare(library.cache, sender);
    plan.cpuSeconds = cpuNow() - cpu;
    plan.wallSeconds = wallNow() - wall;
    plan.allocations = allocations.load() - allocated;
    for (const auto& operation : operations) {
        const Music::SyncServiceOperation::Status status = operation->status();
        plan.pendingEntries += status.pendingTrackKeys.size();
        plan.totalBytes += status.totalBytes;
    }
    return plan;
}

// One side's turn: the quickest of its plans (the others' load only adds to
// a plan's time), its allocations, and the plans' digest.
int childCommand() {
    const Library library = makeLibrary();
    const auto sender = std::make_shared<benchsupport::IdleSender>();
    const Plan first = planOnce(library, sender);
    std::vector<double> cpu;
    std::vector<double> wall;
    Plan last;
    for (int i = 0; i < kPlans; ++i) {
        last = planOnce(library, sender);
        cpu.push_back(last.cpuSeconds);
        wall.push_back(last.wallSeconds);
    }
    std::printf("%.6f %.6f %.6f %.6f %llu %zu %llu\n", first.cpuSeconds, first.wallSeconds,
                *std::min_element(cpu.begin(), cpu.end()), *std::min_element(wall.begin(), wall.end()),
                static_cast<unsigned long long>(last.allocations), last.pendingEntries,
                static_cast<unsigned long long>(last.totalBytes));
    return 0;
}

struct Turn {
    bool ok = false;
    // The process's first plan, on a fresh heap, as a sync's first plan is.
    double firstCpuSeconds = 0;
    double firstWallSeconds = 0;
    double cpuSeconds = 0;
    double wallSeconds = 0;
    unsigned long long allocations = 0;
    std::string digest;
};

Turn runChild(const std::string& binary, const std::string& folder) {
    const std::string output = folder + "/child.out";
    Turn turn;
    if (!bench::runProcess({binary, "--child"}, output).succeeded)
        return turn;
    std::ifstream in(output);
    size_t entries = 0;
    unsigned long long bytes = 0;
    turn.ok = static_cast<bool>(in >> turn.firstCpuSeconds >> turn.firstWallSeconds >> turn.cpuSeconds >>
                                turn.wallSeconds >> turn.allocations >> entries >> bytes);
    turn.digest = std::to_string(entries) + " entries pending, " + std::to_string(bytes) + " bytes";
    return turn;
}

// One side's times in ms, turn by turn: the first plan's and the quickest.
struct Times {
    std::vector<double> firstCpu;
    std::vector<double> firstWall;
    std::vector<double> cpu;
    std::vector<double> wall;
};

Times printSide(const char* name, const std::vector<Turn>& turns) {
    Times times;
    for (const Turn& turn : turns) {
        times.firstCpu.push_back(1000 * turn.firstCpuSeconds);
        times.firstWall.push_back(1000 * turn.firstWallSeconds);
        times.cpu.push_back(1000 * turn.cpuSeconds);
        times.wall.push_back(1000 * turn.wallSeconds);
    }
    const Turn first = turns.empty() ? Turn() : turns.front();
    std::printf("  %s: allocations a plan %llu; plans: %s\n", name, first.allocations, first.digest.c_str());
    std::printf("    first plan:    cpu ms %s; wall ms %s\n", bench::medianAndSpread(times.firstCpu).c_str(),
                bench::medianAndSpread(times.firstWall).c_str());
    std::printf("    quickest plan: cpu ms %s; wall ms %s\n", bench::medianAndSpread(times.cpu).c_str(),
                bench::medianAndSpread(times.wall).c_str());
    return times;
}

void printRatio(const char* name, const std::vector<double>& these, const std::vector<double>& baselines) {
    std::printf("%s %.2f (per round: %s)", name, bench::median(these) / bench::median(baselines),
                bench::medianAndSpread(bench::ratiosOf(these, baselines)).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--child")
        return childCommand();
    int rounds = 9;
    std::string baseline;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--baseline" && i + 1 < argc)
            baseline = argv[++i];
        else
            rounds = std::max(1, std::atoi(argv[i]));
    }
    const std::string root = bench::makeRoot("sync-plan-bench");
    if (root.empty())
        return 1;
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    std::printf("plan of %d playlists, %d entries over %d files; %d plans a turn, %d %s\n", kPlaylists, kEntries,
                kFiles, kPlans + 1, rounds, baseline.empty() ? "turns" : "alternated rounds");
    std::vector<Turn> these;
    std::vector<Turn> baselines;
    bool ok = true;
    const auto runThis = [&] {
        these.push_back(runChild(self, root));
        ok = ok && these.back().ok;
    };
    if (baseline.empty()) {
        for (int round = 0; round < rounds; ++round)
            runThis();
    } else {
        bench::alternate(rounds, runThis, [&] {
            baselines.push_back(runChild(baseline, root));
            ok = ok && baselines.back().ok;
        });
    }
    std::filesystem::remove_all(root);
    const Times times = printSide("this build", these);
    if (baseline.empty()) {
        std::printf("ratio to the older way: give --baseline, this bench built on the older commit\n");
        return ok ? 0 : 1;
    }
    const Times baseTimes = printSide("baseline", baselines);
    const bool same = !these.empty() && !baselines.empty() && these.front().digest == baselines.front().digest;
    const double allocations = these.empty() || baselines.empty() ? 0
                                                                   : static_cast<double>(these.front().allocations) /
                                                                         static_cast<double>(baselines.front().allocations);
    std::printf("  the plans %s; allocations this / baseline %.2f\n", same ? "agree" : "DIFFER", allocations);
    std::printf("ratio this / baseline: first plan ");
    printRatio("cpu", times.firstCpu, baseTimes.firstCpu);
    printRatio(", wall", times.firstWall, baseTimes.firstWall);
    std::printf("; quickest plan ");
    printRatio("cpu", times.cpu, baseTimes.cpu);
    printRatio(", wall", times.wall, baseTimes.wall);
    std::printf("\n");
    return ok && same ? 0 : 1;
}
