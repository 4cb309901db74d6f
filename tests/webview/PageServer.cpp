#include "tests/webview/PageServer.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

PageServer::PageServer(const std::map<std::string, std::string>& pages) : port_(testsupport::freePort()) {
    for (const auto& [path, html] : pages) {
        server_.Get(path, [html = html](const httplib::Request&, httplib::Response& response) {
            response.set_content(html, "text/html");
        });
    }
    EXPECT_TRUE(server_.bind_to_port("127.0.0.1", port_));
    thread_ = std::thread([this] { server_.listen_after_bind(); });
}

PageServer::~PageServer() {
    server_.stop();
    thread_.join();
}

std::string PageServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}
