// Weighs what a sync of one iTunes playlist writes beside the audio: the
// upload record's lines that note every file sent, and the playlist file the
// watch is given. It writes an export of one playlist, optionally damaged
// with a long playlist persistent id or a long track title, and then, each
// step in a process of its own so that its peak memory is its own:
//
//   1. the export read as the iTunes search and the loader read it, the sync
//      planned, and every upload noted in a record as the sync notes one
//      whose answer was lost; the playlist file written as a sync that sent
//      every file gives it to the watch;
//   2. the record read back, as the next start reads it.
//
//   itunes_sync_files_bench [tracks] [entries per track] [--id-bytes N] [--name-bytes N]
//                           [--title-bytes N] [--identity-bytes N] [--keep <folder>]
//   itunes_sync_files_bench --note <export> <record> [identity bytes] | --read <record>   (one step)
//
// Defaults: 2,000 tracks, one entry each, a 16-digit id, short names and
// titles. Damaged inputs: "2000 1 --id-bytes 400000" (a long playlist id),
// "2000 1 --name-bytes 400000" (a long playlist name) and "1 460
// --title-bytes 22000" (one long title named by every entry). The iTunes
// reader leaves out a playlist whose id is longer than any real one, so
// "2000 1 --identity-bytes 400000" gives the playlist read a source id that
// long instead, as another source of playlists could name it: the record
// refuses every upload of it; a record of as many uploads of that playlist,
// as an earlier version wrote it, is read as well. --keep leaves the export
// and the record in that folder.
// Prints the export's bytes, each step's seconds and peak resident memory
// (and the seconds of the record's appends alone), the record's bytes, the uploads read back and the playlist file's bytes.
// The tracks' files do not exist: each reads with a ready reader keyed by its
// path. Build it in Release for meaningful figures.

#include "bench/support/BenchSupport.h"
#include "bench/support/IdleSender.h"
#include "bench/support/ReadyReader.h"
#include "music/audio/TrackReaderProvider.h"
#include "music/library/LocalPlaylistLoader.h"
#include "music/library/MVITunesLibrary.h"
#include "music/library/MVSearchITunesPlaylistsOperation.h"
#include "music/library/MergedPlaylist.h"
#include "music/library/PlaylistIdentity.h"
#include "music/library/RemotePlaylist.h"
#include "music/sync/jspf/JSPFWriter.h"
#include "music/sync/tasks/FileTasksManager.h"
#include "music/sync/tasks/SyncPlaylistTask.h"
#include "music/sync/tasks/SyncTrackTask.h"
#include "music/sync/tasks/UploadAudioDataTask.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/watchlibrary/UploadRecord.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Damage {
    size_t idBytes = 0;
    size_t nameBytes = 0;
    size_t titleBytes = 0;
    // The playlist's source id once read, beside the export.
    size_t identityBytes = 0;
};

std::string writeExport(const std::string& path, int tracks, int entriesPerTrack, const Damage& damage) {
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n<key>Tracks</key>\n<dict>\n";
    for (int id = 1; id <= tracks; ++id) {
        const std::string n = std::to_string(id);
        const std::string title = damage.titleBytes > 0 ? std::string(damage.titleBytes, 'T') : "Song " + n;
        out << "<key>" << n << "</key><dict><key>Track ID</key><integer>" << n
            << "</integer><key>Name</key><string>" << title << "</string><key>Persistent ID</key><string>"
            << std::hex << 0x1000000000000000ULL + id << std::dec
            << "</string><key>Track Type</key><string>File</string><key>Location</key><string>file:///music/" << n
            << ".mp3</string></dict>\n";
    }
    const std::string playlistId = damage.idBytes > 0 ? std::string(damage.idBytes, 'P') : "2000000000000001";
    const std::string name = damage.nameBytes > 0 ? std::string(damage.nameBytes, 'N') : "Bench mix";
    out << "</dict>\n<key>Playlists</key>\n<array>\n<dict><key>Name</key><string>" << name << "</string>"
        << "<key>Playlist ID</key><integer>100000</integer><key>Playlist Persistent ID</key><string>" << playlistId
        << "</string><key>Playlist Items</key>\n<array>\n";
    for (int id = 1; id <= tracks; ++id) {
        for (int entry = 0; entry < entriesPerTrack; ++entry)
            out << "<dict><key>Track ID</key><integer>" << id << "</integer></dict>\n";
    }
    out << "</array>\n</dict>\n</array>\n</dict>\n</plist>\n";
    return path;
}

// Every file reads, under a content key of 32 hex digits made from its path.
class ReadyReaders : public Music::TrackReaderProvider {
public:
    bool canRead(const std::string&) override { return true; }
    std::shared_ptr<Music::TrackReader> createReader(const std::string& path) override {
        char key[33];
        const size_t hash = std::hash<std::string>()(path);
        std::snprintf(key, sizeof(key), "%016zx%016zx", hash, ~hash);
        return std::make_shared<benchsupport::ReadyReader>(key);
    }
};

std::shared_ptr<const Music::LocalPlaylist> loadPlaylist(const char* exportFile, size_t identityBytes) {
    MVITunesLibrary library;
    if (!library.load(exportFile))
        return nullptr;
    Music::LocalPlaylistInfo found;
    library.visitPlaylists([&found](std::unique_ptr<MVITunesPlaylist> playlist) {
        found = MVSearchITunesPlaylistsOperation::describe(*playlist);
        return false;
    });
    if (identityBytes > 0) {
        const Music::PlaylistIdentity& read = found.description.identity;
        found.description.identity =
            Music::PlaylistIdentity(read.sourceDevice, std::string(identityBytes, 'P'), read.sourceLocation);
    }
    const Music::LocalPlaylistLoader loader(nullptr, std::make_shared<ReadyReaders>());
    return loader.load(nullptr, found, {});
}

// The playlist as the watch holds it once every file went out whole.
std::shared_ptr<const Music::RemotePlaylist> sentPlaylist(const Music::LocalPlaylist& local,
                                                         const std::string& folder) {
    Music::RemotePlaylist::Builder builder;
    builder.playlist()->description = local.description;
    builder.setRemotePath(folder + "/playlist.jspf");
    for (const Music::LocalPlaylist::ItemPtr& item : local.items) {
        Music::RemoteTrack::Builder track(*item->track);
        track.setKey(item->track->key());
        track.setSize(3000000);
        track.setPath(folder + "/" + Music::SyncPlaylistTask::audioFileName(item->track->key()), true);
        builder.content()->addItem(item->id.key, track.build());
    }
    return builder.build();
}

int noteChild(const char* exportFile, const char* recordFile, size_t identityBytes) {
    const std::shared_ptr<const Music::LocalPlaylist> local = loadPlaylist(exportFile, identityBytes);
    if (!local) {
        std::printf("0 0 0\n");
        return 0;
    }
    const auto task = Music::SyncPlaylistTask::build(Music::MergedPlaylist::create(local, nullptr),
                                                     Music::PersonalMusicCache::create(),
                                                     std::make_shared<benchsupport::IdleSender>());
    Music::SyncPlaylistTask::Data& data = *task->data();
    Music::UploadRecord record(recordFile);
    size_t noted = 0;
    Clock::duration appending{};
    std::string folder;
    // The entries of one file share its upload, which is noted once.
    std::set<const Music::UploadAudioDataTask*> seen;
    for (const std::shared_ptr<Music::SyncTrackTask>& trackTask : data.trackTasks) {
        const auto upload = data.files->findUploadTask(trackTask->track()->local);
        if (!upload || !seen.insert(upload.get()).second)
            continue;
        Music::UploadRecord::Upload sent = Music::SyncPlaylistTask::recordedUpload(data, *trackTask->track(), *upload);
        sent.size = 3000000;
        folder = upload->path().parent().str();
        const Clock::time_point start = Clock::now();
        record.append(sent);
        appending += Clock::now() - start;
        ++noted;
    }
    const auto document = Music::JSPF::writePlaylist(sentPlaylist(*local, folder));
    std::printf("%.3f %zu %zu\n", std::chrono::duration<double>(appending).count(), noted,
                document ? document->data.size() : 0);
    return 0;
}

int readChild(const char* recordFile) {
    const Clock::time_point start = Clock::now();
    Music::UploadRecord record(recordFile);
    size_t read = 0;
    record.retain([&read](const Music::UploadRecord::Upload&) {
        ++read;
        return true;
    });
    std::printf("%.3f %zu\n", std::chrono::duration<double>(Clock::now() - start).count(), read);
    return 0;
}

// One line an upload of the playlist with a source id that long, as a
// version that noted such a playlist wrote it: a record the reading then
// meets at the next start.
std::string writeEarlierRecord(const std::string& path, int tracks, size_t identityBytes) {
    std::ofstream out(path);
    const std::string id(identityBytes, 'P');
    for (int n = 1; n <= tracks; ++n) {
        char key[33];
        std::snprintf(key, sizeof(key), "%032x", n);
        out << "{\"album\":\"\",\"artist\":\"\",\"device\":\"machine\",\"duration\":0,\"id\":\"" << id
            << "\",\"key\":\"" << key << "\",\"location\":\"\",\"path\":\"/personal/bench/" << key
            << ".sbc\",\"playlist\":\"Bench mix\",\"size\":3000000,\"sources\":[\"" << n
            << "\"],\"title\":\"Song " << n << "\"}\n";
    }
    return path;
}

std::string firstLine(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--note") == 0)
        return noteChild(argv[2], argv[3], argc == 5 ? std::strtoul(argv[4], nullptr, 10) : 0);
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0)
        return readChild(argv[2]);

    std::vector<std::string> numbers;
    Damage damage;
    std::string keep;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--id-bytes") == 0 && i + 1 < argc)
            damage.idBytes = std::strtoul(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--name-bytes") == 0 && i + 1 < argc)
            damage.nameBytes = std::strtoul(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--title-bytes") == 0 && i + 1 < argc)
            damage.titleBytes = std::strtoul(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--identity-bytes") == 0 && i + 1 < argc)
            damage.identityBytes = std::strtoul(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc)
            keep = fs::absolute(argv[++i]).string();
        else
            numbers.push_back(argv[i]);
    }
    const int tracks = numbers.size() > 0 ? std::max(1, std::atoi(numbers[0].c_str())) : 2000;
    const int entriesPerTrack = numbers.size() > 1 ? std::max(1, std::atoi(numbers[1].c_str())) : 1;

    const std::string root = bench::makeRoot("itunes-sync-files-bench");
    if (root.empty())
        return 1;
    const std::string files = keep.empty() ? root : keep;
    fs::create_directories(files);
    const std::string exportFile = writeExport(files + "/export.xml", tracks, entriesPerTrack, damage);
    const std::string record = files + "/record.uploads";
    fs::remove(record);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::printf("export: %ju bytes (%d tracks, %d entries each, id %zu bytes, name %zu bytes, titles %zu bytes)\n",
                static_cast<uintmax_t>(fs::file_size(exportFile)), tracks, entriesPerTrack, damage.idBytes,
                damage.nameBytes, damage.titleBytes);
    if (damage.identityBytes > 0)
        std::printf("the playlist read with a source id of %zu bytes\n", damage.identityBytes);

    const bench::ProcessCost note = bench::runProcess(
        {self, "--note", exportFile, record, std::to_string(damage.identityBytes)}, root + "/note.out");
    double seconds = 0;
    size_t noted = 0, playlistBytes = 0;
    std::sscanf(firstLine(root + "/note.out").c_str(), "%lf %zu %zu", &seconds, &noted, &playlistBytes);
    const uintmax_t recordBytes = fs::exists(record) ? fs::file_size(record) : 0;
    std::printf("noting %zu uploads: %s, %.2f s (the record's appends %.3f s), peak resident %.1f MiB; record %ju "
                "bytes\n",
                noted, note.succeeded ? "succeeded" : "failed", note.wallSeconds, seconds,
                static_cast<double>(note.peakKiB) / 1024, recordBytes);
    std::printf("playlist file given to the watch: %zu bytes\n", playlistBytes);

    const auto readRecord = [&](const char* what, const std::string& file) {
        const bench::ProcessCost read = bench::runProcess({self, "--read", file}, root + "/read.out");
        size_t held = 0;
        std::sscanf(firstLine(root + "/read.out").c_str(), "%lf %zu", &seconds, &held);
        std::printf("reading %s: %s, %.2f s (processor %.2f s), peak resident %.1f MiB, %zu uploads\n", what,
                    read.succeeded ? "succeeded" : "failed", read.wallSeconds, read.cpuSeconds,
                    static_cast<double>(read.peakKiB) / 1024, held);
        return read.succeeded;
    };
    bool read = readRecord("the record", record);
    if (damage.identityBytes > 0) {
        const std::string earlier = writeEarlierRecord(root + "/earlier.uploads", tracks, damage.identityBytes);
        std::printf("a record of %d uploads of that playlist as an earlier version wrote it: %ju bytes\n", tracks,
                    static_cast<uintmax_t>(fs::file_size(earlier)));
        read = readRecord("that record", earlier) && read;
    }
    fs::remove_all(root);
    return note.succeeded && read ? 0 : 1;
}
