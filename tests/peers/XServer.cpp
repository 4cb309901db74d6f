#include "tests/peers/XServer.h"

#include "tests/support/TestSupport.h"

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace testpeers {

namespace {

// A server's start on a machine busy with other tests' programs.
constexpr std::chrono::minutes StartPatience(2);

// A new empty file below the test's root that no other server writes to.
std::string freshOutputFile() {
    std::string pattern = testsupport::rootPath("xvfb.log-XXXXXX");
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return std::string();
    ::close(fd);
    return name.data();
}

}  // namespace

XServer::XServer() {
    start({});
}

XServer::XServer(int firstDisplay) {
    // A number another copy of the test holds fails the start at once.
    for (int number = firstDisplay; number < firstDisplay + 100; ++number) {
        if (start({":" + std::to_string(number)}))
            return;
    }
}

bool XServer::start(const std::vector<std::string>& display) {
    server_.stop();
    display_.clear();
    output_ = freshOutputFile();
    std::vector<std::string> arguments{"/usr/bin/Xvfb"};
    arguments.insert(arguments.end(), display.begin(), display.end());
    arguments.insert(arguments.end(), {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    if (output_.empty() || !server_.start(arguments, output_))
        return false;
    // The server writes its display number and a line break on the
    // descriptor once it accepts connections; its other lines go to the same
    // file.
    testsupport::waitFor(
        [this] {
            std::istringstream lines(testsupport::readFile(output_));
            for (std::string line; std::getline(lines, line) && !lines.eof();) {
                if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
                    display_ = ":" + line;
                    return true;
                }
            }
            return !server_.alive();
        },
        StartPatience);
    return !display_.empty();
}

XServer::~XServer() {
    stop();
}

void XServer::stop() {
    server_.stop();
}

}  // namespace testpeers
