/*
 * Runs the updater against a local HTTPS server that hands out an RSS feed and a package, which is
 * a small shell script signed with a key made for the test. A test first sets the feed and package
 * with serve, then calls check, which starts the update, waits for its window to close and cleans
 * up. The fixture's callbacks record log lines, offers and counts, and the tests compare these
 * with the files the package leaves behind. Version comparison and the copying of proxy strings
 * are tested on their own, without a server.
 */
#include "platform/Updater.h"

#include "tests/peers/ThrowawayHttpsServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program; posix_spawn below passes it on, so the child gets
// this process's environment.
extern char** environ;

namespace {

// An Ed25519 key pair made for the test.
class SigningKey {
public:
    // Each object generates its own pair, so a second SigningKey yields signatures that do not
    // verify with the first one's public key.
    SigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {}

    std::string publicPem() const {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
        PEM_write_bio_PUBKEY(bio.get(), key_.get());
        char* data = nullptr;
        // The pointer leads into the BIO's own buffer, which has no terminating zero and goes with
        // the BIO, so the text is copied out by its length.
        const long length = BIO_get_mem_data(bio.get(), &data);
        return std::string(data, static_cast<size_t>(length));
    }

    // The Base64 signature of the bytes.
    std::string sign(const std::string& bytes) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        // An Ed25519 signature is always 64 bytes, so the length passed in is also the length that
        // comes back.
        unsigned char signature[64];
        size_t length = sizeof(signature);
        // No digest is named because Ed25519 does its own hashing; OpenSSL then takes the message
        // in one EVP_DigestSign call, not in pieces.
        EXPECT_EQ(1, EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()));
        EXPECT_EQ(1, EVP_DigestSign(context.get(), signature, &length,
                                    reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
        // 64 bytes make 22 groups of up to three, so 88 signs, and EVP_EncodeBlock adds a zero: 89
        // of the 128 bytes are used. The returned count leaves out the zero.
        unsigned char text[128];
        const int written = EVP_EncodeBlock(text, signature, static_cast<int>(length));
        return std::string(reinterpret_cast<char*>(text), static_cast<size_t>(written));
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

// The update feed and its package over HTTPS on 127.0.0.1, with a
// certificate of a throwaway CA made by openssl for the test.
class FeedServer {
public:
    FeedServer() {
        // The handlers answer on the server's threads while the test's thread may call serve or
        // packageRequests, so both sides take the mutex. They read the feed and package at each
        // request, which lets one server go through many cases.
        const auto routes = [this](httplib::Server& server) {
            server.Get("/feed.xml", [this](const httplib::Request&, httplib::Response& response) {
                std::lock_guard<std::mutex> lock(mutex_);
                response.set_content(feed_, "application/rss+xml");
            });
            server.Get("/package.run", [this](const httplib::Request&, httplib::Response& response) {
                std::lock_guard<std::mutex> lock(mutex_);
                // Counts requests, not finished downloads, so 0 proves that the updater never even
                // asked for the package.
                ++packageRequests_;
                response.set_content(package_, "application/octet-stream");
            });
        };
        EXPECT_TRUE(https_.start(testsupport::rootPath("tls"), "Throwaway Feed CA", std::chrono::seconds(10), routes));
    }

    std::string url(const std::string& path) const { return https_.url(path); }
    const std::string& caFile() const { return https_.caFile(); }
    void serve(const std::string& feed, const std::string& package) {
        std::lock_guard<std::mutex> lock(mutex_);
        feed_ = feed;
        package_ = package;
    }
    int packageRequests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return packageRequests_;
    }

private:
    std::mutex mutex_;
    std::string feed_;
    std::string package_;
    int packageRequests_ = 0;
    // Last, so that it stops serving before the state above goes.
    testpeers::ThrowawayHttpsServer https_;
};

// The older version 0.9 comes first, so an updater that simply took the first item would be found
// out. An empty signature leaves the attribute out altogether instead of writing an empty one. The
// arguments go into the XML unescaped, so they must hold no quotes or markup; Base64 text has
// none.
std::string feedWith(const std::string& version, const std::string& packageUrl, const std::string& signature) {
    return "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/"
           "sparkle\"><channel><title>Updates</title>"
           "<item><title>Old</title><enclosure url=\"" + packageUrl + "\" sparkle:version=\"0.9\"/></item>"
           "<item><title>Version " + version + "</title><enclosure url=\"" + packageUrl + "\" sparkle:version=\"" +
           version + "\"" + (signature.empty() ? "" : " sparkle:edSignature=\"" + signature + "\"") +
           " length=\"100\" type=\"application/octet-stream\"/></item></channel></rss>";
}

class UpdaterTest : public testing::Test {
protected:
    void SetUp() override {
        // The script's only effect is the marker file, so the marker tells whether the package was
        // run.
        package_ = "#!/bin/sh\necho installed > '" + marker_ + "'\n";
        updater_.setCurrentVersion("1.0.0.0");
        updater_.setPublicKey(key_.publicPem());
        updater_.setCaFile(server_.caFile());
        updater_.setDownloadFolder(testsupport::rootPath("updates"));
        updater_.setAppcastUrl(server_.url("/feed.xml"));
        // The log and the offers are filled under the fixture's mutex, since the updater may call
        // back on a thread other than the test's.
        updater_.setLog([this](int level, const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex_);
            logged_.push_back(std::to_string(level) + " " + text);
        });
        platform::Updater::Window window;
        window.offerUpdate = [this](const platform::Updater::Offer& offer) {
            std::lock_guard<std::mutex> lock(mutex_);
            offers_.push_back(offer.version + " " + offer.title);
            // Accepts in place of a user, so that a check goes on from the offer to the download
            // without a prompt.
            return true;
        };
        window.showUpToDate = [this] { ++upToDate_; };
        window.showError = [this](const std::string&) { ++errors_; };
        updater_.setWindow(window);
        platform::Updater::Callbacks callbacks;
        callbacks.applyUiLanguage = [this] { ++languages_; };
        callbacks.requestShutdown = [this] { ++shutdowns_; };
        updater_.init(callbacks, u"en-US");
    }

    // A failed ASSERT in here leaves only this helper, and the calling test goes on with its own
    // checks.
    void check() {
        updater_.checkUpdateWithUi();
        // The update goes on after checkUpdateWithUi returns. This wait relies on the window
        // counting as open by then; otherwise it would end at once and the results would be read
        // too early.
        ASSERT_TRUE(testsupport::waitFor([&] { return !updater_.isWindowOpened(); }));
        updater_.cleanup();
    }

    // Looks for a part of a line, because each stored line begins with its level and may name
    // paths that differ between runs.
    bool loggedContaining(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const std::string& line : logged_) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    SigningKey key_;
    FeedServer server_;
    platform::Updater updater_;
    std::string marker_ = testsupport::rootPath("installed.txt");
    std::string package_;
    std::mutex mutex_;
    std::vector<std::string> logged_;
    std::vector<std::string> offers_;
    std::atomic<int> upToDate_{0};
    std::atomic<int> errors_{0};
    std::atomic<int> languages_{0};
    std::atomic<int> shutdowns_{0};
};

TEST_F(UpdaterTest, InstallsASignedNewerVersionAndAsksTheProgramToQuit) {
    server_.serve(feedWith("2.0.0.0", server_.url("/package.run"), key_.sign(package_)), package_);
    check();
    // The whole list is compared, so a second offer, such as one for the 0.9 item, would fail here
    // too.
    EXPECT_EQ(std::vector<std::string>{"2.0.0.0 Version 2.0.0.0"}, offers_);
    // The package's shell makes the file before it writes the line.
    EXPECT_TRUE(testsupport::waitFor([&] { return testsupport::readFile(marker_) == "installed\n"; }));
    EXPECT_EQ(1, shutdowns_);
    EXPECT_EQ(1, languages_);
    EXPECT_EQ(0, errors_);
}

// The state letter of a process in /proc ('Z' for one that has ended and
// waits to be reaped), or 0 when there is no such process.
char processState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The program name stands in parentheses and may hold blanks and parentheses itself, so the
    // search runs from the end. In "42 (a) b) Z 1" the last one closes the name, and the state is
    // two places on.
    const std::string::size_type end = text.rfind(')');
    // A process that is gone leaves the text empty, so no parenthesis is found and the result is
    // 0.
    return end == std::string::npos || end + 2 >= text.size() ? 0 : text[end + 2];
}

TEST_F(UpdaterTest, ReapsItsInstallersAndLeavesOtherChildrenToTheirOwners) {
    char program[] = "/bin/true";
    char* arguments[] = {program, nullptr};
    pid_t other = 0;
    ASSERT_EQ(0, ::posix_spawn(&other, program, nullptr, nullptr, arguments, environ));
    // Once in state 'Z' the child has ended but nobody has collected its status, so a wait for any
    // child inside the updater would take it.
    ASSERT_TRUE(testsupport::waitFor([&] { return processState(other) == 'Z'; }));

    const std::string pidFile = testsupport::rootPath("installer.pid");
    // The id is written under another name and then moved into place, so once the file exists its
    // number is complete; stol would throw on an empty file.
    const std::string package = "#!/bin/sh\necho $$ > '" + pidFile + ".part' && mv '" + pidFile + ".part' '" +
                                pidFile + "'\n";
    server_.serve(feedWith("2.0.0.0", server_.url("/package.run"), key_.sign(package)), package);
    check();
    ASSERT_TRUE(testsupport::waitFor([&] { return std::filesystem::exists(pidFile); }));
    const pid_t installer = static_cast<pid_t>(std::stol(testsupport::readFile(pidFile)));
    EXPECT_TRUE(testsupport::waitFor([&] {
        // Called again on each try, as the installer may still be running the first time. A
        // process that has ended but was not reaped still shows 'Z', so only reaping brings the
        // state to 0.
        updater_.cleanup();
        return processState(installer) == 0;
    }));

    int status = -1;
    // Gives the child's id only if its status is still there to collect; had cleanup reaped it,
    // waitpid would return -1.
    EXPECT_EQ(other, ::waitpid(other, &status, WNOHANG));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(UpdaterTest, RefusesFeedsAndPackagesThatFailACheck) {
    SigningKey stranger;
    // Each case ends in the same single error, so the expected log text is what shows which check
    // refused it.
    struct Case {
        const char* name;
        std::string feedUrl;
        std::string feed;
        std::string package;
        bool trustServer;
        const char* logged;
    } cases[] = {
        {"a package signed by another key", server_.url("/feed.xml"),
         feedWith("2.0", server_.url("/package.run"), stranger.sign(package_)), package_, true,
         "signature does not match"},
        {"a package changed after signing", server_.url("/feed.xml"),
         feedWith("2.0", server_.url("/package.run"), key_.sign(package_)), package_ + "rm -rf ~\n", true,
         "signature does not match"},
        // Base64 of padding alone, which decodes to fewer bytes than it pads.
        {"a signature of padding", server_.url("/feed.xml"), feedWith("2.0", server_.url("/package.run"), "===="),
         package_, true, "signature does not match"},
        {"a signature of more padding", server_.url("/feed.xml"),
         feedWith("2.0", server_.url("/package.run"), "========"), package_, true, "signature does not match"},
        {"an unsigned version", server_.url("/feed.xml"), feedWith("2.0", server_.url("/package.run"), ""), package_,
         true, "no signature"},
        {"a package over plain HTTP", server_.url("/feed.xml"),
         feedWith("2.0", "http://127.0.0.1:1/package.run", key_.sign(package_)), package_, true, "no HTTPS address"},
        {"a feed over plain HTTP", "http://127.0.0.1:1/feed.xml", "", package_, true, "could not be read"},
        {"a server the program does not trust", server_.url("/feed.xml"),
         feedWith("2.0", server_.url("/package.run"), key_.sign(package_)), package_, false, "could not be read"},
        {"a feed that is not XML", server_.url("/feed.xml"), "<rss><channel><item>", package_, true,
         "holds no version"},
    };
    for (const Case& c : cases) {
        // One updater serves all the cases, so the log and error count start afresh each time. The
        // marker and the shutdown count are not reset, as they must stay untouched throughout.
        logged_.clear();
        errors_ = 0;
        server_.serve(c.feed, c.package);
        updater_.setAppcastUrl(c.feedUrl);
        // Without the throwaway CA the server's certificate cannot be verified, so the check
        // already fails at the feed.
        updater_.setCaFile(c.trustServer ? server_.caFile() : testsupport::rootPath("none.crt"));
        check();
        EXPECT_TRUE(loggedContaining(c.logged)) << c.name;
        EXPECT_EQ(1, errors_) << c.name;
        EXPECT_FALSE(std::filesystem::exists(marker_)) << c.name;
        EXPECT_EQ(0, shutdowns_) << c.name;
    }
}

// A package that cannot be saved (a folder in the place of its file) is no
// failed download: the line and the window name the file and why.
TEST_F(UpdaterTest, NamesThePackageFileItCannotSave) {
    const std::string file = testsupport::rootPath("updates/MovaroLumbraUpdate.run");
    // The inner folder keeps the outer one from being empty, so a plain remove or rename cannot
    // clear the way for the file.
    std::filesystem::create_directories(file + "/inside");
    server_.serve(feedWith("2.0.0.0", server_.url("/package.run"), key_.sign(package_)), package_);
    check();
    EXPECT_TRUE(loggedContaining("the package of version 2.0.0.0 cannot be saved as " + file + ": Is a directory"));
    EXPECT_EQ(1, errors_);
    EXPECT_EQ(0, shutdowns_);
    EXPECT_FALSE(std::filesystem::exists(marker_));
}

TEST_F(UpdaterTest, SaysWhenTheProgramIsUpToDate) {
    // The package is validly signed, so the equal version alone must stop the update, and before
    // any download.
    server_.serve(feedWith("1.0.0.0", server_.url("/package.run"), key_.sign(package_)), package_);
    check();
    EXPECT_EQ(1, upToDate_);
    EXPECT_TRUE(offers_.empty());
    EXPECT_EQ(0, server_.packageRequests());
}

TEST(UpdaterVersionTest, ComparesDottedVersionsByNumber) {
    struct Case {
        const char* a;
        const char* b;
        int result;
    } cases[] = {{"1.0.0.0", "1.0.0.0", 0}, {"1.10", "1.9", 1}, {"1.0", "1.0.0.1", -1},
                 {"2", "1.99.99.99", 1}, {"1.0.0", "1", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.result, platform::Updater::compareVersions(c.a, c.b)) << c.a << " vs " << c.b;
}

TEST(UpdaterProxySettingsTest, CopiesStringsCutToTheirField) {
    auto record = std::make_unique<platform::UpdaterProxySettings>();
    platform::UpdaterProxySettings::copy(record->proxyServer, std::u16string(5000, u'x'));
    // Reading the field back stops at its first zero, so getting 4095 of the 5000 units shows both
    // the cut and the terminator after it.
    EXPECT_EQ(std::u16string(4095, u'x'), std::u16string(record->proxyServer));
    platform::UpdaterProxySettings::copy(record->userName, u"user");
    EXPECT_EQ(u"user", std::u16string(record->userName));
}

}  // namespace
