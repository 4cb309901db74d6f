/*
 * Checks on which thread and at what moment browsers are closed, and where downloads are saved,
 * with fake browsers behind a recording client. A close asked for on a worker thread waits in the
 * event queue of the UI thread, so these tests need an application object and must process events
 * themselves.
 */
#include "tests/support/TestSupport.h"
#include "tests/webview/FakeBrowser.h"
#include "tests/webview/RecordingClient.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

// QCoreApplication keeps references to argc and argv, so they are static and outlive this call.
// The first call must come from the main thread, which then counts as the UI thread. The object is
// never deleted, so no Qt teardown runs at exit.
QCoreApplication& coreApp() {
    static int argc = 1;
    static char name[] = "webview_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

class ClientHandlerTest : public testing::Test {
protected:
    void SetUp() override {
        coreApp();
        // The order matters: the client takes the first browser as its own, and the pop-up then
        // joins the list.
        client_.adopt(main_);
        client_.adopt(popup_);
    }

    std::shared_ptr<FakeBrowser> main_ = std::make_shared<FakeBrowser>(1);
    std::shared_ptr<FakeBrowser> popup_ = std::make_shared<FakeBrowser>(2, true);
    RecordingClient client_;
};

TEST_F(ClientHandlerTest, ClosesPopUpsThenTheMainBrowser) {
    // The caller is already on the UI thread, so both closes are expected without processing
    // events.
    client_.CloseAllBrowsers(true);
    ASSERT_EQ(popup_->closes, std::vector<bool>{true});
    ASSERT_EQ(main_->closes, std::vector<bool>{true});
    // The fake browser never reports back that it has closed, so the client still holds it.
    EXPECT_EQ(client_.GetBrowser(), main_);
}

TEST_F(ClientHandlerTest, FromAWorkerThreadTheCloseHappensLaterOnTheUIThread) {
    std::thread worker([&] { client_.CloseAllBrowsers(false); });
    worker.join();
    EXPECT_TRUE(main_->closes.empty()) << "the call returned before closing anything";

    // The queued close runs only while events are processed, so the condition does that itself on
    // each poll.
    ASSERT_TRUE(testsupport::waitFor([&] {
        QCoreApplication::processEvents();
        return !main_->closes.empty();
    }));
    EXPECT_EQ(main_->closes, std::vector<bool>{false});
    EXPECT_EQ(popup_->closes, std::vector<bool>{false});
    EXPECT_EQ(main_->closedOnThread, coreApp().thread());
}

TEST_F(ClientHandlerTest, ACloseMovedToTheUIThreadIsDroppedWhenTheHandlerWentMeanwhile) {
    auto client = std::make_unique<RecordingClient>();
    client->adopt(main_);
    std::thread worker([&] { client->CloseAllBrowsers(false); });
    worker.join();
    // The close is still queued when its client is destroyed; processing events afterwards must
    // neither use the dead client nor close the browser.
    client.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(main_->closes.empty());
}

TEST(ClientHandlerEmptyTest, CloseAllBrowsersWithoutBrowsersDoesNothing) {
    coreApp();
    RecordingClient client;
    client.CloseAllBrowsers(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(client.GetBrowser(), nullptr);
    EXPECT_EQ(client.doCloses, 0);
}

TEST(ClientHandlerDownloadTest, DownloadsGoToTheDocumentsFolderUnderTheirBaseName) {
    coreApp();
    RecordingClient client;
    std::string path = client.GetDownloadPath("report.zip");
    std::string documents = testsupport::rootPath("Home/Documents");
    EXPECT_EQ(path, documents + "/report.zip");
    EXPECT_TRUE(std::filesystem::is_directory(documents)) << "the folder is made when missing";
    // Only the part after the last slash is kept, so the climb out of the folder is lost.
    EXPECT_EQ(client.GetDownloadPath("../../evil/report.zip"), documents + "/report.zip");
    // A name of no file would make the folder or its parent the download.
    for (const char* name : {"", ".", "..", "a/..", "a/.", "evil/", "/", "../.."})
        EXPECT_EQ(client.GetDownloadPath(name), documents + "/download") << name;
}

TEST(ClientHandlerDownloadTest, WithoutADocumentsFolderThePathIsEmpty) {
    coreApp();
    // A home that is a file leaves no place for the documents folder.
    std::string home = testsupport::rootPath("HomeFile");
    testsupport::writeFile(home, "not a folder");
    ::setenv("HOME", home.c_str(), 1);
    RecordingClient client;
    EXPECT_EQ(client.GetDownloadPath("report.zip"), "");
}

}  // namespace
