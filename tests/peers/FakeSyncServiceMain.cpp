// The stand-in sync service as a program of its own, for tests that start the
// service the way the client does and as a peer to run the client against.
//
//   fake_sync_service [--demo-status] [pipe name]
//   fake_sync_service --register [--demo-status] [pipe name]
//
// Serves the pipe until SIGTERM or SIGINT; SIGUSR1 drops every connection.
// Each log line that arrives is printed as "<time> <type> <text>". With
// --demo-status every status listener hears of one wireless sync dongle and
// one device on a USB cable, no sync running.
//
// --register serves nothing: it configures this program, with the arguments
// that follow, as the sync service that the client starts (in the registry
// stand-in of MOVARO_ROOT's folders), and ends.

#include "messages/ServiceStatusMessage.pb.h"
#include "platform/ServiceControl.h"
#include "tests/peers/FakeSyncService.h"
#include "tests/peers/PeerSignals.h"
#include "toolkit/ServiceControl.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

std::string demoStatus() {
    TavrinoMessages::ServiceStatusMessage status;
    status.set_flag4(false);
    status.add_dongles()->set_kind(TavrinoMessages::WirelessDongle);
    status.add_dongles()->set_kind(TavrinoMessages::UsbCable);
    status.mutable_sync_status()->set_syncing(false);
    return status.SerializeAsString();
}

int registerAsService(int argc, char** argv) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::vector<std::string> arguments(argv + 2, argv + argc);
    if (error || !platform::ServiceControl::configure(MovaroWinToolkit::ServiceControl::SyncServiceName, self.string(),
                                                      arguments)) {
        std::fprintf(stderr, "fake_sync_service: cannot register the service\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--register") == 0)
        return registerAsService(argc, argv);
    testpeers::PeerSignals signals;

    int next = 1;
    const bool demo = argc > next && std::strcmp(argv[next], "--demo-status") == 0;
    if (demo)
        ++next;
    testpeers::FakeSyncService service(argc > next ? argv[next] : testpeers::FakeSyncService::DefaultPipeName);
    if (demo)
        service.setStatusScript({demoStatus()});
    if (!service.start()) {
        std::fprintf(stderr, "fake_sync_service: cannot serve the pipe\n");
        return 1;
    }
    std::size_t printed = 0;
    for (;;) {
        const int signal = signals.wait(std::chrono::milliseconds(200));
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
