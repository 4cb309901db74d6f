#include "tests/webview/PageServer.h"

#include <gtest/gtest.h>

PageServer::PageServer(const std::map<std::string, std::string>& pages) {
    for (const auto& [path, html] : pages) {
        server_.Get(path, [html = html](const httplib::Request&, httplib::Response& response) {
            response.set_content(html, "text/html");
        });
    }
    // Each answer closes its connection: one the engine kept open would hold
    // the server's stop for cpp-httplib's five seconds of keep-alive.
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    EXPECT_GT(port_, 0);
    EXPECT_TRUE(listening_.start(server_));
}

PageServer::~PageServer() {
    listening_.stop();
}

std::string PageServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}
