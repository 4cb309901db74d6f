// A library reading that finds one playlist in many folders beside a long
// record of uploads: every copy but the one the master names goes, and the
// record forgets what it holds of the folders read whole. The watch is held
// in memory, so that the figure is the library's and the record's alone.
//
//   duplicate_folders_bench [copies] [recorded uploads]
//
// Defaults: 200 copies and 20,000 recorded uploads (of folders the watch no
// longer holds, which the record keeps until the reading settles them).
// Prints the reading's wall time and how many folders went.
// Build it in Release for meaningful figures.

#include "bench/support/BenchSupport.h"
#include "music/sync/jspf/JSPFWriter.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/watchlibrary/UploadRecord.h"
#include "tests/peers/InMemoryWatch.h"
#include "webdav/Client.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

std::shared_ptr<const Music::RemotePlaylist> copyIn(const std::string& folder) {
    Music::RemoteTrack::Builder track;
    track.track()->metadata.title = "One";
    track.setKey("k1");
    track.setPath("/personal/" + folder + "/k1.sbc", true);
    track.setSize(1000);
    Music::RemotePlaylist::Builder builder;
    builder.playlist()->description.identity = Music::PlaylistIdentity("machine", "id-Alpha", "database");
    builder.playlist()->description.name = "Alpha";
    builder.setRemotePath("/personal/" + folder + "/playlist.jspf");
    builder.content()->addItem("/music/One.mp3", track.build());
    return builder.build();
}

Music::UploadRecord::Upload uploadInto(const std::string& folder, const std::string& key) {
    Music::UploadRecord::Upload upload;
    upload.path = "/personal/" + folder + "/" + key + ".sbc";
    upload.size = 1000;
    upload.key = key;
    upload.sourcePaths = {"/music/" + key + ".mp3"};
    upload.playlistName = "Alpha";
    upload.identity = Music::PlaylistIdentity("machine", "id-Alpha", "database");
    return upload;
}

}  // namespace

int main(int argc, char** argv) {
    const int copies = argc > 1 ? std::atoi(argv[1]) : 200;
    const int recorded = argc > 2 ? std::atoi(argv[2]) : 20000;
    const std::string root = bench::makeRoot("duplicate-folders-bench");
    if (root.empty() || copies < 1)
        return 1;

    const auto watch = testpeers::InMemoryWatch::create();
    auto record = std::make_shared<Music::UploadRecord>(root + "/record.uploads");
    auto master = std::make_shared<Music::MasterPlaylist>();
    for (int i = 0; i < copies; ++i) {
        const std::string folder = "copy" + std::to_string(i);
        const auto copy = copyIn(folder);
        const auto document = Music::JSPF::writePlaylist(copy);
        watch->addFile("/personal/" + folder + "/k1.sbc", std::string(1000, 'a'));
        watch->addFile(copy->remotePath, std::string(document->data.begin(), document->data.end()));
        if (i == 0)
            master->entries.push_back({"Alpha", copy->remotePath, document->identifier});
        record->append(uploadInto(folder, "k1"));
    }
    const auto written = Music::JSPF::writeMasterPlaylist(master, "/personal");
    watch->addFile("/personal/playlists.jspf", std::string(written->data.begin(), written->data.end()));
    for (int i = 0; i < recorded; ++i)
        record->append(uploadInto("gone" + std::to_string(i % 100), "k" + std::to_string(i)));

    WebDav::Client client(watch, nullptr);
    const auto cache = Music::PersonalMusicCache::create();
    cache->setUploadRecord(std::make_shared<Music::UploadRecord>(root + "/record.uploads"));
    const auto start = std::chrono::steady_clock::now();
    const WebDav::Result<> updated = cache->update(client);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int left = 0;
    for (int i = 0; i < copies; ++i)
        left += watch->exists("/personal/copy" + std::to_string(i)) ? 1 : 0;
    std::printf("reading of %d copies beside %d recorded uploads: %s in %.2f s, %d of %d folders left\n", copies,
                recorded, updated.hasError() ? "failed" : "succeeded", seconds, left, copies);
    std::filesystem::remove_all(root);
    return updated.hasError() || left != 1 ? 1 : 0;
}
