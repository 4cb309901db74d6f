#pragma once

#include "tests/peers/HttpServerThread.h"

#include <httplib.h>

#include <map>
#include <string>

// Serves fixed HTML pages by path on a free port of 127.0.0.1 until it goes.
class PageServer {
public:
    explicit PageServer(const std::map<std::string, std::string>& pages);
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    std::string url(const std::string& path) const;

private:
    httplib::Server server_;
    int port_ = -1;
    testpeers::HttpServerThread listening_;
};
