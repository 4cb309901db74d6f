#include "tests/peers/ListeningProgram.h"

#include "tests/support/TestSupport.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace testpeers {

namespace {

// The inode of the socket that listens on the port of 127.0.0.1, or an empty
// text.
std::string listenerInode(unsigned short port) {
    std::ostringstream local;
    local << "0100007F:" << std::hex << std::uppercase;
    local.width(4);
    local.fill('0');
    local << port;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, address, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> address >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        // 0A: listening.
        if (address == local.str() && state == "0A")
            return inode;
    }
    return {};
}

bool holdsSocket(pid_t pid, const std::string& inode) {
    std::error_code error;
    const std::string wanted = "socket:[" + inode + "]";
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        if (std::filesystem::read_symlink(entry.path(), error).string() == wanted)
            return true;
    }
    return false;
}

bool listensOn(pid_t pid, unsigned short port) {
    const std::string inode = listenerInode(port);
    return !inode.empty() && holdsSocket(pid, inode);
}

}  // namespace

bool startListeningProgram(ChildProcess& process, unsigned short& port, const ListenerArguments& arguments,
                           const std::string& logFile) {
    const bool fresh = port == 0;
    // A program started again must come back at its port, which another
    // test's probe for a free port, or a connection's own end, may hold for
    // a moment: it tries again rather than give the port up.
    const int tries = fresh ? 5 : 20;
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (fresh)
            port = testsupport::freePort();
        if (!process.start(arguments(port), logFile))
            return false;
        if (testsupport::waitFor([&] { return !process.alive() || listensOn(process.pid(), port); }) &&
            process.alive())
            return true;
        process.stop();
    }
    if (fresh)
        port = 0;
    return false;
}

}  // namespace testpeers
