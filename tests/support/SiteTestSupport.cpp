#include "tests/support/SiteTestSupport.h"

#include "settings/Settings.h"
#include "settings/TavrinoConfig.h"
#include "settings/UserStore.h"
#include "site/WebApiSettings.h"
#include "tests/support/PipeLogRoute.h"
#include "tests/support/TestSupport.h"
#include "toolkit/LogRoute.h"

#include <cctype>
#include <cstddef>
#include <filesystem>
#include <system_error>

namespace sitetest {
namespace {

const char* const kEndMarker = "site test: end of log";

}  // namespace

SiteTest::SiteTest() : service_(Settings::instance().getPipeName()) {}

void SiteTest::SetUp() {
    TavrinoConfig config(Settings::instance().getConfigFilePath());
    ASSERT_TRUE(config.setString(Settings::LogLevelKey, "5"));
    ASSERT_TRUE(testsupport::waitFor([] { return Settings::instance().getLogLevel() == 5; }));
    ASSERT_TRUE(service_.start());
    ASSERT_TRUE(testsupport::waitForPipeLogger());

    // The process-wide user store keeps the path of the first test that used
    // it. When that test's root is gone (the tests run in one process), its
    // folders come back for this test and go again at its end.
    std::filesystem::path folder = std::filesystem::path(UserStore::instance().filePath()).parent_path();
    std::error_code error;
    if (!folder.empty() && !std::filesystem::exists(folder, error)) {
        std::filesystem::path top = folder;
        while (top.has_parent_path() && !std::filesystem::exists(top.parent_path(), error))
            top = top.parent_path();
        ASSERT_TRUE(std::filesystem::create_directories(folder, error));
        storeFolderMade_ = top.string();
    }
}

namespace {

// Whether one word of the line holds the head and, after it, the tail, as a
// masked secret does ("acce...2880"). The head and the tail apart in
// different words are no leak: "access_token" and "expires_in" : 28800 share
// four characters with many a secret's ends.
bool showsBothEnds(const std::string& line, const std::string& head, const std::string& tail) {
    const auto endsWord = [](char c) { return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == ','; };
    for (std::size_t at = line.find(head); at != std::string::npos; at = line.find(head, at + 1)) {
        std::size_t end = at + head.size();
        while (end < line.size() && !endsWord(line[end]))
            ++end;
        if (line.substr(at + head.size(), end - at - head.size()).find(tail) != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace

void SiteTest::TearDown() {
    const std::vector<std::string> lines = logLines();
    for (const std::string& secret : secrets_) {
        // Nor its ends: a masked form that shows them gives part of it away.
        const std::string head = secret.substr(0, 4);
        const std::string tail = secret.substr(secret.size() < 4 ? 0 : secret.size() - 4);
        for (const std::string& line : lines) {
            EXPECT_EQ(std::string::npos, line.find(secret)) << "secret \"" << secret << "\" logged: " << line;
            if (secret.size() > 8) {
                EXPECT_FALSE(showsBothEnds(line, head, tail))
                    << "the ends of secret \"" << secret << "\" logged: " << line;
            }
        }
    }
    if (!storeFolderMade_.empty()) {
        std::error_code error;
        std::filesystem::remove_all(storeFolderMade_, error);
    }
}

void SiteTest::addSecret(const std::string& secret) {
    secrets_.push_back(secret);
}

std::vector<std::string> SiteTest::logLines() {
    // Lines arrive in order: once this call's marker is in, so is everything
    // before it. An earlier call's marker proves nothing about later lines.
    const auto markers = [this] {
        std::size_t count = 0;
        for (const auto& line : service_.logLines())
            count += line.text == kEndMarker ? 1 : 0;
        return count;
    };
    const std::size_t before = markers();
    logError(kEndMarker);
    EXPECT_TRUE(testsupport::waitFor([&] { return markers() > before; }));
    std::vector<std::string> texts;
    for (const auto& line : service_.logLines()) {
        if (line.text != kEndMarker)
            texts.push_back(line.text);
    }
    return texts;
}

std::vector<std::string> SiteTest::logLinesWith(const std::string& text) {
    std::vector<std::string> found;
    for (const std::string& line : logLines()) {
        if (line.find(text) != std::string::npos)
            found.push_back(line);
    }
    return found;
}

void WebApiTest::SetUp() {
    SiteTest::SetUp();
    if (HasFatalFailure())
        return;
    webApi_ = std::make_unique<testpeers::StandInWebApi>(Site::WebApiSettings::DefaultClientCredential);
    ASSERT_TRUE(webApi_->start(testsupport::rootPath("web-api")));
    ASSERT_TRUE(Settings::instance().writeRegistryString(Site::WebApiSettings::HostValue, webApi_->host()));
    ASSERT_TRUE(Settings::instance().writeRegistryString("CACertificatesFile", webApi_->caFile()));
    handler_ = std::make_shared<MVSiteRequestHandler>();
}

void WebApiTest::TearDown() {
    handler_.reset();
    if (webApi_) {
        for (const std::string& secret : webApi_->secrets())
            addSecret(secret);
        webApi_->stop();
    }
    SiteTest::TearDown();
}

Site::Request makeRequest(int kind, const std::string& path, const std::string& body) {
    Site::Request request(kind, 0, path);
    request.body.assign(body.begin(), body.end());
    return request;
}

std::string bodyText(const MVHTTPResult& result) {
    return result.response ? std::string(result.response->body.begin(), result.response->body.end()) : std::string();
}

}  // namespace sitetest
