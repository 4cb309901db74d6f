// What reading a configuration file costs, by the file's size and shape.
//
// For each file: the first read of one key (the file is parsed), a later read
// through a new object as the settings store makes one for every key (the
// file is unchanged), one change, and the live heap once read. The files: a
// few keys as the program writes them, elements of a few bytes up to just
// below the size bound, and at 100 MB (many small elements, or one value).
//
//   config_file_bench [later reads]
//
// Default: 1,000 later reads, their mean reported. Build it in Release for
// meaningful figures.

#include "bench/support/BenchSupport.h"
#include "settings/ConfigFileReader.h"
#include "settings/TavrinoConfig.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double secondsOf(const std::function<void()>& work) {
    const Clock::time_point start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A document of about the size given: the key "logLevel" last, after
// elements of a few bytes or one long value.
void writeDocument(const std::string& path, std::size_t size, bool oneValue) {
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\"?>\n<tavrinoConfig>";
    if (oneValue) {
        out << "<big value=\"" << std::string(size, 'x') << "\"/>";
    } else {
        std::size_t written = 0;
        for (int i = 0; written < size; ++i) {
            const std::string element = "<e" + std::to_string(i % 1000) + "/>";
            out << element;
            written += element.size();
        }
    }
    out << "<logLevel value=\"4\"/></tavrinoConfig>\n";
    out.close();
    // Written a while ago: a file changed in the last seconds is read again
    // at every operation.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
}

void measure(const std::string& root, const char* name, std::size_t size, bool oneValue, int laterReads) {
    const std::string path = root + "/" + name + ".xml";
    writeDocument(path, size, oneValue);
    const auto bytes = static_cast<std::size_t>(std::filesystem::file_size(path));
    const long heapBefore = bench::liveHeapKiB();
    int answer = -1;
    const double first = secondsOf([&] { answer = TavrinoConfig(path).getInt("logLevel").value_or(-1); });
    const double later = secondsOf([&] {
                             for (int i = 0; i < laterReads; ++i)
                                 TavrinoConfig(path).getInt("logLevel");
                         }) /
                         laterReads;
    const long held = bench::liveHeapKiB() - heapBefore;
    bool changed = false;
    const double change = secondsOf([&] { changed = TavrinoConfig(path).setString("k", "v"); });
    std::printf("%-22s %11zu bytes: logLevel %2d, first read %9.6f s, later read %9.6f s, change %s in %9.6f s, "
                "%7ld KiB held\n",
                name, bytes, answer, first, later,
                changed ? "saved  " : "refused", change, held);
}

}  // namespace

int main(int argc, char** argv) {
    const int laterReads = argc > 1 ? std::atoi(argv[1]) : 1000;
    const std::string root = bench::makeRoot("config-file-bench");
    if (root.empty() || laterReads <= 0)
        return 1;
    constexpr std::size_t HundredMB = 100u << 20;
    measure(root, "a-few-keys", 200, false, laterReads);
    measure(root, "small-elements-1MiB", 1u << 20, false, laterReads);
    measure(root, "small-elements-bound", ConfigFileReader::MaxFileSize - 1024, false, laterReads);
    measure(root, "small-elements-100MB", HundredMB, false, laterReads);
    measure(root, "one-value-100MB", HundredMB, true, laterReads);
    std::filesystem::remove_all(root);
    return 0;
}
