#pragma once

#include "tests/peers/ChildProcess.h"

#include <functional>
#include <string>
#include <vector>

namespace testpeers {

// Writes what a program needs to listen on the port (its configuration, say)
// and returns its argument vector.
using ListenerArguments = std::function<std::vector<std::string>(unsigned short port)>;

// Starts a program that listens on a port of 127.0.0.1 and waits until its own
// socket listens there. A free port is free only when it is chosen: another
// process may bind it before the program does, and then the program fails to
// bind, or the other's listener answers in its place. So a port of 0 takes a
// fresh free port for each of a few tries and is set to the one that worked;
// a given port (a peer started again at its address) is tried once.
bool startListeningProgram(ChildProcess& process, unsigned short& port, const ListenerArguments& arguments,
                           const std::string& logFile);

}  // namespace testpeers
