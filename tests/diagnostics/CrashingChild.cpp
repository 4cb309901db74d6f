// A program that wires the crash handler to a crash-dump store as the client
// does, then crashes in the way its first argument names: "segv", "abort" or
// "thread-segv" (a fault on a second thread). The store folder comes from the
// settings, as in the client.
#include "diagnostics/CrashFileIOPosix.h"
#include "diagnostics/CrashFileManager.h"
#include "diagnostics/CrashLogsGenerator.h"
#include "diagnostics/FileArchiverZip.h"
#include "platform/CrashHandler.h"
#include "settings/Settings.h"
#include "toolkit/WinToolkit.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// The address is read back from a volatile, so that the optimiser can neither
// see the bad write nor reject it at compile time.
__attribute__((noinline, no_sanitize("address", "undefined"))) void writeThroughABadPointer() {
    volatile uintptr_t address = 0x10;
    int* bad = reinterpret_cast<int*>(address);
    *static_cast<volatile int*>(bad) = 42;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    const std::string mode = argv[1];
    const std::string folder = Settings::instance().getCrashDumpFilesPath();

    CrashFileIOPosix fileIO;
    CrashLogsGenerator logsGenerator(&fileIO);
    FileArchiverZip archiver;
    CrashFileManager store("client", folder, &fileIO, &logsGenerator, &archiver);
    platform::CrashHandler handler(
        CrashFileManager::resolveStoreFolder(folder),
        [&store](const std::string& dumpFolder, const std::string& dumpId, const siginfo_t* info, bool succeeded) {
            if (succeeded && info)
                store.addCrashDump(dumpFolder, dumpId, MovaroWinToolkit::FormatExceptionRecord(info));
            return true;
        });
    if (!handler.isInstalled())
        return 3;

    if (mode == "segv") {
        writeThroughABadPointer();
    } else if (mode == "abort") {
        std::abort();
    } else if (mode == "thread-segv") {
        std::thread crashing(writeThroughABadPointer);
        crashing.join();
    }
    return 4;
}
