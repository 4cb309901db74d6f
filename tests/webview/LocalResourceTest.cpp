/*
 * Checks the loader that answers asset addresses from the embedded resources, and the factory that
 * creates it. A helper drives a loader through one request in the order it needs: process the
 * request, fetch the headers, then read until nothing is left. It returns what was collected, and
 * the tests compare status, type, length and body from that. The cases cover the choice of
 * language, reading in pieces, cancelling, and names that are not found.
 */
#include "tests/peers/FakeSyncService.h"
#include "tests/support/TestSupport.h"
#include "webview/CEFLocalResourceLoader.h"
#include "webview/LocalSchemeHandlerFactory.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Served {
    int status = 0;
    std::string mimeType;
    // Starts at -1, which no body size can equal, so a length the loader never set is noticed.
    int64_t length = -1;
    std::string body;
    std::vector<int> reads;
};

// ProcessRequest must return true for a missing resource too: the failure is told by status 404 in
// the headers, not by refusing the request.
Served serve(const std::string& url, uint16_t uiLanguage, int bufferSize = 4096) {
    CEFLocalResourceLoader loader(uiLanguage);
    Served served;
    EXPECT_TRUE(loader.ProcessRequest({url}));
    ResourceResponse response;
    loader.GetResponseHeaders(response, served.length);
    served.status = response.status;
    served.mimeType = response.mimeType;
    std::vector<char> buffer(static_cast<size_t>(bufferSize));
    int bytesRead = 0;
    // A false return ends the body, so bytesRead is used only after a true one.
    while (loader.ReadResponse(buffer.data(), bufferSize, bytesRead)) {
        served.body.append(buffer.data(), static_cast<size_t>(bytesRead));
        served.reads.push_back(bytesRead);
    }
    return served;
}

struct AssetCase {
    const char* url;
    uint16_t uiLanguage;
    const char* mimeType;
    const char* bodyHas;  // text the served body holds
};

// The fallback is decided for each page and not for the language as a whole: 1028 gets the English
// main page but its own NetworkError page. Names match without regard to case, as
// LOADINGSIMPLE.HTML and SPINNER.GIF show, and images are sent with the general binary type.
const AssetCase kAssets[] = {
    {"asset://local/MainPage.html", 1031, "text/html", "JETZT SYNCHRONISIEREN"},
    {"asset://local/MainPage.html", 1028, "text/html", "SET UP A NEW MOVARO DEVICE"},
    {"asset://local/MainPage.html", 2057, "text/html", "SET UP A NEW MOVARO DEVICE"},
    {"asset:/Troubleshooting.html", 1041, "text/html", "トラブルシューティング"},
    {"asset://local/NetworkError.html", 1028, "text/html", "找不到網際網路連線。"},
    {"asset://local/LOADINGSIMPLE.HTML", 1036, "text/html", "spinner.gif"},
    {"asset:/10/style.css", 1031, "text/css", "font-family"},
    {"asset:/10/mainpage.js", 1033, "text/javascript", "function setOptionsLinkVisible"},
    {"asset:/10/logo.png", 1042, "application/octet-stream", "\x89PNG"},
    {"asset:/10/SPINNER.GIF", 1033, "application/octet-stream", "GIF89a"},
    {"asset://local/close.png", 1031, "application/octet-stream", "\x89PNG"},
};

TEST(CEFLocalResourceLoaderTest, ServesByNameInTheUILanguageWithEnglishFallBack) {
    for (const AssetCase& c : kAssets) {
        Served served = serve(c.url, c.uiLanguage);
        EXPECT_EQ(served.status, 200) << c.url;
        EXPECT_EQ(served.mimeType, c.mimeType) << c.url;
        // The announced length must be the number of bytes that really follow.
        EXPECT_EQ(served.length, static_cast<int64_t>(served.body.size())) << c.url;
        EXPECT_NE(served.body.find(c.bodyHas), std::string::npos) << c.url << " in " << c.uiLanguage;
    }
}

// With more than 2000 bytes and a buffer of 1000 there are at least three reads: 2500 bytes would
// come as 1000, 1000 and 500. The last check needs a style sheet whose size is no multiple of
// 1000, since the remainder would then be 0 although the last read is full.
TEST(CEFLocalResourceLoaderTest, ABodyLargerThanTheBufferComesInSeveralReadsTheLastShorter) {
    Served whole = serve("asset:/10/style.css", 1033);
    Served pieces = serve("asset:/10/style.css", 1033, 1000);
    ASSERT_GT(whole.body.size(), 2000u);
    EXPECT_EQ(pieces.body, whole.body);
    ASSERT_GE(pieces.reads.size(), 3u);
    EXPECT_TRUE(std::all_of(pieces.reads.begin(), pieces.reads.end() - 1, [](int n) { return n == 1000; }));
    EXPECT_EQ(pieces.reads.back(), static_cast<int>(whole.body.size() % 1000));
}

TEST(CEFLocalResourceLoaderTest, NothingIsReadForAZeroSizedRequestOrAfterCancel) {
    CEFLocalResourceLoader loader(1033);
    ASSERT_TRUE(loader.ProcessRequest({"asset:/10/json.js"}));
    char buffer[16];
    // Starts at -1 so that the 0 checked below must have been written by the loader.
    int bytesRead = -1;
    EXPECT_FALSE(loader.ReadResponse(buffer, 0, bytesRead));
    EXPECT_EQ(bytesRead, 0);
    // Cancelling drops the resource found before, so even the headers asked for afterwards say
    // 404.
    loader.Cancel();
    EXPECT_FALSE(loader.ReadResponse(buffer, sizeof buffer, bytesRead));
    ResourceResponse response;
    int64_t length = -1;
    loader.GetResponseHeaders(response, length);
    EXPECT_EQ(response.status, 404);
}

// The query stays part of the name, a page in no language is missing, and
// no name reaches outside the embedded resources.
TEST(CEFLocalResourceLoaderTest, WhatIsNotFoundIsLoggedAndAnswered404WithoutBody) {
    testpeers::FakeSyncService service;
    ASSERT_TRUE(service.start());
    const char* urls[] = {"asset://local/MainPage.html?mode=1", "asset://local/Nowhere.html", "asset:/10/..",
                          "asset://local/", "https://local/MainPage.html", "asset:/../strings/1033.txt"};
    for (const char* url : urls) {
        Served served = serve(url, 1033);
        EXPECT_EQ(served.status, 404) << url;
        EXPECT_TRUE(served.mimeType.empty()) << url;
        EXPECT_TRUE(served.body.empty()) << url;
    }
    std::string expected =
        "CEFLocalResourceLoader::ProcessRequest: Failed to find resource MainPage.html?mode=1. Error code 0x2. "
        "Error description: No such file or directory";
    // The service may receive the line later and among those for the other addresses, so the whole
    // list is searched on each poll.
    ASSERT_TRUE(testsupport::waitFor([&] {
        for (const auto& line : service.logLines()) {
            if (line.text == expected)
                return true;
        }
        return false;
    })) << expected;
}

// A loader carries the state of one request, such as its cancellation, so two requests for the
// same address must not share one.
TEST(LocalSchemeHandlerFactoryTest, EveryRequestGetsAFreshLoader) {
    LocalSchemeHandlerFactory factory;
    auto first = factory.Create(nullptr, "asset", {"asset:/10/json.js"});
    auto second = factory.Create(nullptr, "asset", {"asset:/10/json.js"});
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_NE(dynamic_cast<CEFLocalResourceLoader*>(first.get()), nullptr);
}

}  // namespace
