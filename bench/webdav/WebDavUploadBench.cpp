// Uploads the same files through this WebDAV client (a transfer session, one
// streamed PUT per file) and through "curl -T" (one process for all files over
// one keep-alive connection, so that its start-up is spread over the whole
// upload), in alternated rounds, to a server that throws the bodies away: the
// figures are the uploaders', not the server's. Two sets: few large files and
// many small ones. Each set ends with the client / curl time ratio, its median
// over the rounds and their spread.
//
//   webdav_upload_bench [rounds]
//
// Defaults: 5 rounds of 50 files of 4 MiB and of 3,000 files of 64 KiB.
// Needs curl on PATH. Build it in Release for meaningful figures.

#include "bench/support/BenchSupport.h"
#include "bench/webdav/DiscardingSink.h"
#include "tests/peers/ChildProcess.h"
#include "tests/support/TestSupport.h"
#include "toolkit/InputStream.h"
#include "webdav/Client.h"
#include "webdav/Connection.h"
#include "webdav/MVWebDavAPI.h"
#include "webdav/Session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Reads a file from its start at each open.
class FileStream : public MV::InputStream {
public:
    explicit FileStream(std::string path) : path_(std::move(path)) {}
    ~FileStream() override { close(); }

    bool open() override {
        close();
        file_ = std::fopen(path_.c_str(), "rb");
        position_ = 0;
        return file_ != nullptr;
    }
    void close() override {
        if (file_)
            std::fclose(file_);
        file_ = nullptr;
    }
    int read(char* buffer, int size) override {
        if (!file_)
            return -1;
        const size_t count = std::fread(buffer, 1, static_cast<size_t>(size), file_);
        if (count == 0 && std::ferror(file_))
            return -1;
        position_ += static_cast<int>(count);
        return static_cast<int>(count);
    }
    int position() override { return position_; }

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    int position_ = 0;
};

struct FileSet {
    int files;
    size_t size;
    std::string folder;
    std::vector<std::string> names;
};

double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Every file arrived whole, and nothing else.
bool allReceived(DiscardingSink& sink, const FileSet& set) {
    const auto received = sink.takeReceived();
    return received.size() == set.names.size() &&
           std::all_of(set.names.begin(), set.names.end(), [&](const std::string& name) {
               const auto found = received.find("/personal/" + name);
               return found != received.end() && found->second == set.size;
           });
}

double uploadWithClient(DiscardingSink& sink, const FileSet& set) {
    const Clock::time_point start = Clock::now();
    {
        const auto connection = WebDav::Connection::create(WebDav::ConnectionConfig{sink.baseUrl(), "", false},
                                                           std::make_shared<MVWebDavAPI>());
        const auto session = connection->openTransferSession();
        WebDav::Client client(session->sender(), nullptr);
        for (const std::string& name : set.names) {
            const auto result = client.putStream("/personal/" + name,
                                                 std::make_shared<FileStream>(set.folder + "/" + name), nullptr);
            if (result.hasError() || result.value() != set.size)
                return -1;
        }
    }
    const double elapsed = seconds(start);
    return allReceived(sink, set) ? elapsed : -1;
}

// One curl process for every file: a config file pairs each file with its
// address, and curl keeps one connection for all of them.
double uploadWithCurl(DiscardingSink& sink, const FileSet& set) {
    const std::string config = set.folder + "/curl.config";
    {
        std::ofstream out(config);
        for (const std::string& name : set.names)
            out << "url = \"" << sink.baseUrl() << "/personal/" << name << "\"\nupload-file = \"" << set.folder
                << "/" << name << "\"\n";
    }
    const std::string program = testsupport::findProgram("curl");
    const int connectionsBefore = sink.connectionCount();
    testpeers::ChildProcess curl;
    const Clock::time_point start = Clock::now();
    if (program.empty() ||
        !curl.start({program, "--silent", "--show-error", "--fail", "--config", config}, set.folder + "/curl.log") ||
        curl.wait() != 0)
        return -1;
    const double elapsed = seconds(start);
    if (sink.connectionCount() - connectionsBefore != 1)
        std::fprintf(stderr, "curl used %d connections\n", sink.connectionCount() - connectionsBefore);
    return allReceived(sink, set) ? elapsed : -1;
}

FileSet makeFiles(const std::string& root, int files, size_t size) {
    FileSet set{files, size, root + "/" + std::to_string(files) + "x" + std::to_string(size >> 10), {}};
    std::filesystem::create_directories(set.folder);
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (int i = 0; i < files; ++i) {
        std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<char>(random()); });
        set.names.push_back("track" + std::to_string(i) + ".sbc");
        std::ofstream(set.folder + "/" + set.names.back(), std::ios::binary) << bytes;
    }
    return set;
}

// Alternated rounds, client first in each; false when an upload failed.
bool measure(DiscardingSink& sink, const FileSet& set, int rounds) {
    const double mebibytes = static_cast<double>(set.files) * static_cast<double>(set.size) / (1 << 20);
    std::printf("%d files of %zu KiB (%.0f MiB), %d alternated rounds\n", set.files, set.size >> 10, mebibytes,
                rounds);
    std::vector<double> clientTimes, curlTimes, ratios;
    for (int round = 0; round < rounds; ++round) {
        const double client = uploadWithClient(sink, set);
        const double curl = uploadWithCurl(sink, set);
        if (client < 0 || curl < 0) {
            std::fprintf(stderr, "round %d failed (client %.3f s, curl %.3f s)\n", round + 1, client, curl);
            return false;
        }
        std::printf("  round %d: client %.3f s, curl %.3f s, ratio %.2f\n", round + 1, client, curl, client / curl);
        clientTimes.push_back(client);
        curlTimes.push_back(curl);
        ratios.push_back(client / curl);
    }
    const double client = bench::median(clientTimes);
    const double curl = bench::median(curlTimes);
    std::printf("  client median %.3f s (%.0f MiB/s), curl median %.3f s (%.0f MiB/s)\n", client,
                mebibytes / client, curl, mebibytes / curl);
    std::printf("  client / curl time ratio: %s\n", bench::medianAndSpread(ratios).c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = std::max(1, argc > 1 ? std::atoi(argv[1]) : 5);

    const std::string root = bench::makeRoot("webdav-bench");
    if (root.empty())
        return 1;

    DiscardingSink sink;
    bool measured = sink.start();
    for (const auto& [files, size] : {std::pair<int, size_t>{50, 4 << 20}, {3000, 64 << 10}}) {
        if (!measured)
            break;
        const FileSet set = makeFiles(root, files, size);
        measured = measure(sink, set, rounds);
        std::filesystem::remove_all(set.folder);
    }
    sink.stop();
    std::filesystem::remove_all(root);
    return measured ? 0 : 1;
}
