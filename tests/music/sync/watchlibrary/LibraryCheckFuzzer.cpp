// libFuzzer entry point: the input's bytes steer a random library on an
// in-memory watch, the user's choice and the faults of each request, as the
// seeds of RandomLibraryTest do: its first choices come from the bytes, the
// rest from a generator seeded with them, so that a short input still makes
// a whole case with its faults. A case that breaks a promise of the library
// not yet known to be open prints what it found and stops the fuzzer; one
// of the known open faults does not.
#include "tests/music/sync/watchlibrary/LibraryCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A folder of the process's own for the record of uploads.
const std::string& scratchFolder() {
    static const std::string folder = [] {
        const char* temporary = std::getenv("TMPDIR");
        std::string pattern = std::string(temporary && *temporary ? temporary : "/tmp") + "/library-check-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        return pattern;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    librarycheck::Choices choices(std::string(reinterpret_cast<const char*>(data), size));
    // The web API's settings go to the scratch folder, not the home.
    static librarycheck::PostedReservation reservation;
    static const bool started = setenv("MOVARO_ROOT", scratchFolder().c_str(), 1) == 0 && reservation.start();
    if (!started)
        std::abort();
    const librarycheck::CaseReport report = librarycheck::runCase(choices, scratchFolder(), reservation);
    if (report.hasNewFault()) {
        std::fprintf(stderr, "%s", report.describe().c_str());
        __builtin_trap();
    }
    return 0;
}
