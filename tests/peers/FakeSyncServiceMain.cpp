// The stand-in sync service as a program of its own, for tests that start the
// service the way the client does and as a peer to run the client against.
//
//   fake_sync_service [pipe name]
//
// Serves the pipe until SIGTERM or SIGINT; SIGUSR1 drops every connection.
// Each log line that arrives is printed as "<time> <type> <text>".

#include "tests/peers/FakeSyncService.h"

#include <csignal>
#include <cstdio>
#include <ctime>

int main(int argc, char** argv) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGUSR1);
    // Blocked before any thread starts, so that only sigtimedwait below sees them.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    testpeers::FakeSyncService service(argc > 1 ? argv[1] : testpeers::FakeSyncService::DefaultPipeName);
    if (!service.start()) {
        std::fprintf(stderr, "fake_sync_service: cannot serve the pipe\n");
        return 1;
    }
    std::size_t printed = 0;
    for (;;) {
        timespec pollInterval{0, 200 * 1000 * 1000};
        int signal = sigtimedwait(&signals, nullptr, &pollInterval);
        std::vector<testpeers::FakeSyncService::LogLine> lines = service.logLines();
        for (; printed < lines.size(); ++printed)
            std::printf("%s %d %s\n", lines[printed].time.c_str(), lines[printed].type, lines[printed].text.c_str());
        std::fflush(stdout);
        if (signal == SIGTERM || signal == SIGINT)
            break;
        if (signal == SIGUSR1)
            service.dropConnections();
    }
    service.stop();
    return 0;
}
