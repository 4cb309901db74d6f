#pragma once

#include <string>

// The base URL of a watch address typed in the music settings:
// - empty stays empty (the watch record's address is used);
// - "host:port", where the port is digits only, is an address: the scheme of
//   the TLS choice with the typed host and port ("192.168.1.2:8080" without
//   TLS gives "http://192.168.1.2:8080");
// - a scheme (a letter, then letters, digits, "+", "-" or "."), ":" and a
//   non-empty rest is a URL and is used unchanged;
// - anything else is a bare host: Music::deviceBaseUrl of it.
std::string manualDeviceUrl(const std::string& address, bool useTls);
