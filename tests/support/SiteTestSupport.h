#pragma once

#include "site/MVSiteRequestHandler.h"
#include "tests/peers/FakeSyncService.h"
#include "tests/peers/StandInWebApi.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace sitetest {

// Every test of the web API client logs, at Debug level, to a stand-in sync
// service and, when it ends, has everything logged scanned for the secrets
// the test knew of: none may appear in any line.
class SiteTest : public testing::Test {
protected:
    SiteTest();
    void SetUp() override;
    void TearDown() override;

    // Secrets the log must never show.
    void addSecret(const std::string& secret);
    // Every line logged so far, in order.
    std::vector<std::string> logLines();
    // The lines that contain the text.
    std::vector<std::string> logLinesWith(const std::string& text);

    testpeers::FakeSyncService service_;
    std::vector<std::string> secrets_;

private:
    // The folders this test made for the process-wide user store, if any.
    std::string storeFolderMade_;
};

// The same with the stand-in web API running, the settings pointing the
// client at it and trusting its throwaway CA, and one request handler.
class WebApiTest : public SiteTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<testpeers::StandInWebApi> webApi_;
    std::shared_ptr<MVSiteRequestHandler> handler_;
};

// A GET or POST of the client's kind, environment 0.
Site::Request makeRequest(int kind, const std::string& path, const std::string& body = std::string());
std::string bodyText(const MVHTTPResult& result);

}  // namespace sitetest
