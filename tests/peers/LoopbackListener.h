#pragma once

namespace testpeers {

// A TCP socket listening on a free port of 127.0.0.1, for the peers that
// serve HTTP themselves; -1 when that fails. The port is written to port.
int listenOnLoopback(int backlog, unsigned short& port);

// The next connection of the listener, or -1 once the listener is shut down.
int acceptConnection(int listenFd);

// True when something accepts TCP connections on the port of 127.0.0.1.
bool portAccepts(unsigned short port);

}  // namespace testpeers
