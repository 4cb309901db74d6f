#pragma once

#include <map>
#include <string>
#include <vector>

namespace Site {

// One call of the web API, token requests included.
struct Request {
    enum Kind : int { Get = 0, Post = 1 };

    Request(int kind, int environment, const std::string& path) : kind(kind), environment(environment), path(path) {}

    // Get or Post; any other value is refused by the handler.
    int kind;
    // 0 the production host, 1 to 3 the test hosts.
    int environment;
    // Path and query, beginning with "/".
    std::string path;
    std::map<std::string, std::string> headers;
    std::vector<char> body;
};

}  // namespace Site
