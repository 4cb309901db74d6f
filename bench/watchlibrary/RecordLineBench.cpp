// A library update that reads a watch's record of uploads whose one line
// names many entries, in a playlist folder that lost its playlist file: the
// watch (the stand-in, in this process) lists the recorded file whole, and
// the update lists it in a playlist file it writes. The update runs in a
// process of its own, so that its peak memory is the client's alone.
//
//   record_line_bench [key bytes] [entries] [--name-from-key]
//
// Defaults: a 65,536-byte key naming 8,000 entries, for a file of a short
// name; --name-from-key names the file after the key, as the plan names the
// files it sends. Prints the line's bytes, the update's peak resident memory
// and every file it PUT with its bytes.
// Build it in Release for meaningful figures.

#include "bench/support/BenchSupport.h"
#include "music/sync/watchlibrary/PersonalMusicCache.h"
#include "music/sync/watchlibrary/UploadRecord.h"
#include "tests/peers/StandInWatch.h"
#include "webdav/Client.h"
#include "webdav/Connection.h"
#include "webdav/MVWebDavAPI.h"
#include "webdav/Session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

int update(const std::string& url, const std::string& recordFile) {
    const auto connection =
        WebDav::Connection::create(WebDav::ConnectionConfig{url, "", false}, std::make_shared<MVWebDavAPI>());
    const auto session = connection->openSession();
    if (!session)
        return 1;
    WebDav::Client client(session->sender(), nullptr);
    const auto cache = Music::PersonalMusicCache::create();
    cache->setUploadRecord(std::make_shared<Music::UploadRecord>(recordFile));
    const WebDav::Result<> updated = cache->update(client);
    if (updated.hasError())
        std::fprintf(stderr, "the update failed: WebDav error %d\n", static_cast<int>(updated.error()));
    return updated.hasError() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--update") == 0)
        return update(argv[2], argv[3]);

    std::vector<std::string> arguments(argv + 1, argv + argc);
    bool nameFromKey = false;
    for (auto it = arguments.begin(); it != arguments.end();) {
        nameFromKey = nameFromKey || *it == "--name-from-key";
        it = *it == "--name-from-key" ? arguments.erase(it) : it + 1;
    }
    const size_t keyBytes = arguments.size() > 0 ? std::strtoul(arguments[0].c_str(), nullptr, 10) : 65536;
    const int entries = arguments.size() > 1 ? std::atoi(arguments[1].c_str()) : 8000;

    const std::string root = bench::makeRoot("record-line-bench");
    if (root.empty())
        return 1;
    testpeers::StandInWatch watch;
    if (!watch.start())
        return 1;
    const std::string key(keyBytes, 'k');
    const std::string file = "/personal/f/" + (nameFromKey ? key : std::string("K")) + ".sbc";
    const std::string audio(1000, 'a');
    watch.addFolder("/personal/f");
    watch.addFile(file, audio);

    std::string line = "{\"path\":\"" + file + "\",\"size\":" + std::to_string(audio.size()) + ",\"key\":\"" + key +
                       "\",\"title\":\"T\",\"artist\":\"A\",\"album\":\"B\",\"duration\":1,\"sources\":[";
    for (int i = 0; i < entries; ++i)
        line += std::string(i ? "," : "") + "\"e" + std::to_string(i) + "\"";
    line += "],\"playlist\":\"Long\",\"device\":\"d\",\"id\":\"p\",\"location\":\"l\"}\n";
    const std::string record = root + "/record.uploads";
    std::ofstream(record) << line;

    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const bench::ProcessCost cost =
        bench::runProcess({self, "--update", watch.baseUrl(), record}, "/dev/null", root + "/update.log");
    std::printf("record line: %zu bytes (a %zu-byte key naming %d entries, %s)\n", line.size(), keyBytes, entries,
                nameFromKey ? "the file named after the key" : "a file of a short name");
    std::printf("update: %s in %.2f s, peak resident %.1f MiB\n", cost.succeeded ? "succeeded" : "failed",
                cost.wallSeconds, static_cast<double>(cost.peakKiB) / 1024);
    if (!cost.succeeded) {
        std::ifstream log(root + "/update.log");
        std::string text;
        while (std::getline(log, text))
            std::printf("  %s\n", text.c_str());
    }
    for (const auto& request : watch.requests()) {
        if (request.method == "PUT")
            std::printf("  PUT %.60s%s: %zu bytes\n", request.target.c_str(), request.target.size() > 60 ? "..." : "",
                        request.body.size());
    }
    watch.stop();
    std::filesystem::remove_all(root);
    return cost.succeeded ? 0 : 1;
}
