// What the registry hives cost the program: changes of the music selection
// (two written values each, as the selection store makes them), reads of one
// value from an unchanged hive, and a read and a change of hives far larger
// than the program writes, with the live heap each leaves held.
//
//   registry_bench [changes] [reads]
//
// Default: 1,000 changes and 10,000 reads. Build it in Release for
// meaningful figures.

#include "bench/support/BenchSupport.h"
#include "platform/KnownFolders.h"
#include "platform/Registry.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using platform::Hive;
using platform::Registry;

constexpr const char* SettingsKey = "Software\\Movaro\\Lumbra";
constexpr const char* MusicKey = "Software\\Movaro\\Lumbra\\Music";

double secondsOf(const std::function<void()>& work) {
    const Clock::time_point start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The processor time the work took: what parsing and writing the hive cost,
// without the waits for the disk that each write's flush adds to the wall time.
double cpuSecondsOf(const std::function<void()>& work) {
    const std::clock_t start = std::clock();
    work();
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

// A selection of playlists as the selection store writes it: identities
// joined by ";", the round's number in the first so that every change
// changes it.
std::string selection(int round, int playlists) {
    std::string text = std::to_string(round);
    for (int i = 1; i < playlists; ++i)
        text += ";" + std::to_string(1000000 + i) + "-playlist";
    return text;
}

// The settings the program keeps: a few dozen values in two keys.
void writeSettings() {
    for (int i = 0; i < 30; ++i)
        Registry::writeString(Hive::CurrentUser, SettingsKey, "Setting" + std::to_string(i), "value " + std::to_string(i));
    for (int i = 0; i < 10; ++i)
        Registry::writeDword(Hive::CurrentUser, MusicKey, "Flag" + std::to_string(i), 1);
    Registry::writeString(Hive::CurrentUser, MusicKey, "MusicFolders", "/home/user/Music");
}

// Written a while ago, as a hive is that the program did not just change.
void age(const std::string& path) {
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
}

void measureSelection(int changes, int reads) {
    writeSettings();
    const long heapBefore = bench::liveHeapKiB();
    bool allWritten = true;
    double changingCpu = 0;
    const double changing = secondsOf([&] {
        changingCpu = cpuSecondsOf([&] {
            for (int round = 0; round < changes; ++round) {
                allWritten = Registry::writeString(Hive::CurrentUser, MusicKey, "SelectedPlaylists",
                                                   selection(round, 200)) &&
                             allWritten;
                allWritten = Registry::writeString(Hive::CurrentUser, MusicKey, "DeselectedPlaylists",
                                                   selection(round, 20)) &&
                             allWritten;
            }
        });
    });
    age(Registry::hivePath(Hive::CurrentUser));
    int found = 0;
    const double reading = secondsOf([&] {
        for (int i = 0; i < reads; ++i)
            found += Registry::readString(Hive::CurrentUser, MusicKey, "SelectedPlaylists") ? 1 : 0;
    });
    const auto bytes = static_cast<unsigned long long>(std::filesystem::file_size(Registry::hivePath(Hive::CurrentUser)));
    std::printf("program's hive %9llu bytes: %d selection changes %s in %8.3f s, %8.3f s of processor time "
                "(%8.6f s each); %d reads found %d, %9.6f s each; %6ld KiB held\n",
                bytes, changes, allWritten ? "saved  " : "FAILED ", changing, changingCpu, changingCpu / changes, reads,
                found, reading / reads, bench::liveHeapKiB() - heapBefore);
}

// A hive of about the size given, of many short values, with the setting
// "Language" last; in a root of its own, so that what a reading of an
// earlier hive kept stays out of the heap's figure.
void measureLarge(const char* name, std::size_t size) {
    const std::string root = bench::makeRoot(std::string("registry-bench-") + std::to_string(size));
    if (root.empty() || platform::KnownFolders::config(true).empty())
        return;
    const std::string path = Registry::hivePath(Hive::LocalMachine);
    {
        std::ofstream out(path, std::ios::binary);
        out << "[Software\\\\Movaro\\\\Large]\n";
        std::size_t written = 0;
        for (int i = 0; written < size; ++i) {
            const std::string line = "\"Value" + std::to_string(i) + "\"=dword:0000002a\n";
            out << line;
            written += line.size();
        }
        out << "\n[" << "Software\\\\Movaro\\\\Lumbra" << "]\n\"Language\"=\"en\"\n";
    }
    age(path);
    const auto bytes = static_cast<unsigned long long>(std::filesystem::file_size(path));
    const long heapBefore = bench::liveHeapKiB();
    std::string language = "absent";
    const double first = secondsOf(
        [&] { language = Registry::readString(Hive::LocalMachine, SettingsKey, "Language").value_or("absent"); });
    const double again = secondsOf([&] { Registry::readString(Hive::LocalMachine, SettingsKey, "Language"); });
    const long held = bench::liveHeapKiB() - heapBefore;
    bool changed = false;
    const double change = secondsOf([&] { changed = Registry::writeString(Hive::LocalMachine, SettingsKey, "k", "v"); });
    std::printf("%-14s %9llu bytes: Language %-6s first read %9.6f s, next read %9.6f s, change %s in %9.6f s, "
                "%7ld KiB held\n",
                name, bytes, language.c_str(), first, again, changed ? "saved  " : "refused", change, held);
    std::filesystem::remove_all(root);
}

}  // namespace

int main(int argc, char** argv) {
    const int changes = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int reads = argc > 2 ? std::atoi(argv[2]) : 10000;
    const std::string root = bench::makeRoot("registry-bench");
    if (root.empty() || changes <= 0 || reads <= 0)
        return 1;
    measureSelection(changes, reads);
    measureLarge("hive 1 MiB", 1u << 20);
    measureLarge("hive 100 MB", 100u << 20);
    std::filesystem::remove_all(root);
    return 0;
}
