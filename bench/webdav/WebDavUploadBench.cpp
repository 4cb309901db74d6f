// Uploads the same files to the stand-in watch twice, through this WebDAV
// client (a transfer session, one streamed PUT per file) and through
// "curl -T" (one process, one keep-alive connection), and prints the times
// and their ratio.
//
//   webdav_upload_bench [files] [MiB per file] [rounds]
//
// Defaults: 50 files of 4 MiB, 3 rounds; the best round of each counts.
// Needs curl on PATH. Build it in Release for meaningful figures.

#include "tests/peers/ChildProcess.h"
#include "tests/peers/StandInWatch.h"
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

double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Every file arrived whole.
bool allStored(const testpeers::StandInWatch& watch, const std::vector<std::string>& names, size_t size) {
    return std::all_of(names.begin(), names.end(), [&](const std::string& name) {
        const auto content = watch.fileContent("/personal/" + name);
        return content && content->size() == size;
    });
}

double uploadWithClient(const std::string& folder, const std::vector<std::string>& names, size_t size) {
    testpeers::StandInWatch watch;
    if (!watch.start())
        return -1;
    const Clock::time_point start = Clock::now();
    {
        const auto connection = WebDav::Connection::create(WebDav::ConnectionConfig{watch.baseUrl(), "", false},
                                                           std::make_shared<MVWebDavAPI>());
        const auto session = connection->openTransferSession();
        WebDav::Client client(session->sender(), nullptr);
        for (const std::string& name : names) {
            const auto result =
                client.putStream("/personal/" + name, std::make_shared<FileStream>(folder + "/" + name), nullptr);
            if (result.hasError() || result.value() != size)
                return -1;
        }
    }
    const double elapsed = seconds(start);
    return allStored(watch, names, size) ? elapsed : -1;
}

double uploadWithCurl(const std::string& folder, const std::vector<std::string>& names, size_t size) {
    testpeers::StandInWatch watch;
    if (!watch.start())
        return -1;
    // One curl process: the brace list makes it upload every file over the same connection.
    std::string list = "{";
    for (const std::string& name : names)
        list += (list.size() > 1 ? "," : "") + folder + "/" + name;
    list += "}";
    const std::string program = testsupport::findProgram("curl");
    const std::vector<std::string> arguments{program, "--silent", "--show-error", "--fail",
                                             "--upload-file", list, watch.baseUrl() + "/personal/"};
    testpeers::ChildProcess curl;
    const Clock::time_point start = Clock::now();
    if (program.empty() || !curl.start(arguments, folder + "/curl.log") || curl.wait() != 0)
        return -1;
    const double elapsed = seconds(start);
    if (watch.connectionCount() != 1)
        std::fprintf(stderr, "curl used %d connections\n", watch.connectionCount());
    return allStored(watch, names, size) ? elapsed : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 50;
    const size_t size = static_cast<size_t>(argc > 2 ? std::atoi(argv[2]) : 4) << 20;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;

    // Settings and the key store of this run stay in a folder of its own.
    std::string folder = (std::filesystem::temp_directory_path() / "webdav-bench-XXXXXX").string();
    if (!::mkdtemp(folder.data()))
        return 1;
    ::setenv("MOVARO_ROOT", folder.c_str(), 1);

    std::vector<std::string> names;
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (int i = 0; i < files; ++i) {
        std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<char>(random()); });
        names.push_back("track" + std::to_string(i) + ".sbc");
        std::ofstream(folder + "/" + names.back(), std::ios::binary) << bytes;
    }

    double bestClient = 0;
    double bestCurl = 0;
    for (int round = 0; round < rounds; ++round) {
        const double client = uploadWithClient(folder, names, size);
        const double curl = uploadWithCurl(folder, names, size);
        if (client < 0 || curl < 0) {
            std::fprintf(stderr, "round %d failed (client %.3f s, curl %.3f s)\n", round + 1, client, curl);
            std::filesystem::remove_all(folder);
            return 1;
        }
        std::printf("round %d: client %.3f s, curl %.3f s\n", round + 1, client, curl);
        bestClient = round == 0 ? client : std::min(bestClient, client);
        bestCurl = round == 0 ? curl : std::min(bestCurl, curl);
    }
    const double megabytes = static_cast<double>(files) * static_cast<double>(size) / (1 << 20);
    std::printf("%d files of %zu MiB, best of %d rounds\n", files, size >> 20, rounds);
    std::printf("client: %.3f s (%.1f MiB/s)\n", bestClient, megabytes / bestClient);
    std::printf("curl -T: %.3f s (%.1f MiB/s)\n", bestCurl, megabytes / bestCurl);
    std::printf("client / curl time ratio: %.2f\n", bestClient / bestCurl);
    std::filesystem::remove_all(folder);
    return 0;
}
