/*
 * Checks the upload request byte for byte, and how the sender reports the end of an upload.
 * expectedBody writes out the multipart body by hand, which gives an independent text to hold
 * against buildRequestBody and against what the peer received. The fixture sends real requests to
 * a local UploadPeer, whose address and CA file reach the sender through the settings. Results
 * arrive through callbacks that Outcomes gathers under a mutex while the test polls, so it is
 * attached before the first send.
 */
#include "diagnostics/CrashDumpSender.h"

#include "settings/Settings.h"
#include "settings/TavrinoConfig.h"
#include "tests/diagnostics/UploadPeer.h"
#include "tests/support/TestSupport.h"
#include "toolkit/SystemInfo.h"
#include "toolkit/TextLogger.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using CrashDumpReporting::BaseCrashDumpSender;
using CrashDumpReporting::CrashDumpSender;
using testsupport::rootPath;
using testsupport::waitFor;

namespace {

// The boundary is the same in every request here, which is what allows whole bodies to be compared
// as strings.
const std::string kBoundary = "------------------------7aced92cd8e2aa5e";
const std::string kUploadPath = "/api/2/apps/2e64179c51d687e94babbe7ef9c2a8f5/crashes/upload";

struct UserData {
    std::string userId;
    std::string contact;
    std::string description;
};

// The body as the crash-report service expects it, written out part by part.
std::string expectedBody(const UserData& user, const std::string& version, const std::string& os,
                         const std::string& date, const std::string& crash, const std::string& logs,
                         const std::string& diagnostics) {
    // The empty line at the end separates the headers of a part from its content.
    const std::string type = "Content-Type: application/octet-stream\r\n\r\n";
    // The log text ends in a CR LF of its own, and the second one belongs to the delimiter that
    // follows. A parser therefore returns content ending in "at here" and one CR LF.
    std::string body = "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"log\"; filename=\"crash.log\"\r\n" +
                       type + "Package: com.movaro.MovaroLumbra\r\nVersion: " + version + "\r\nOS: " + os +
                       "\r\nManufacturer: Movaro\r\nModel: client\r\nDate: " + date +
                       "\r\n\r\nExceptionCode=0xB\r\nat here\r\n\r\n";
    // An empty field leaves out its whole part, delimiter included, rather than sending a part
    // without content.
    if (!user.userId.empty())
        body += "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"userID\";\r\n" + type + user.userId + "\r\n";
    if (!user.contact.empty())
        body += "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"contact\";\r\n" + type + user.contact +
                "\r\n";
    if (!user.description.empty())
        body += "--" + kBoundary +
                "\r\nContent-Disposition: form-data; name=\"description\"; filename=\"description.txt\"\r\n" + type +
                user.description + "\r\n";
    // Attachments are written even when empty. Their bytes go in unchanged, so the CR LF before
    // the next delimiter is added by the following part and is not content.
    body += "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"attachment0\"; filename=\"crash.zip\"\r\n" +
            type + crash;
    body += "\r\n--" + kBoundary +
            "\r\nContent-Disposition: form-data; name=\"attachment1\"; filename=\"logs.zip\"\r\n" + type + logs;
    body += "\r\n--" + kBoundary +
            "\r\nContent-Disposition: form-data; name=\"attachment2\"; filename=\"diagnostic.zip\"\r\n" + type +
            diagnostics;
    // The two extra dashes after the boundary mark the end of the whole body.
    body += "\r\n--" + kBoundary + "--\r\n";
    return body;
}

// The sender wants a logger; this one drops whatever it is given.
class NullLogger : public TavrinoLogging::ITextLogger {
public:
    void log(const std::string&, LogLevel) override {}
};

// What the sender reported.
class Outcomes {
public:
    void attach(BaseCrashDumpSender& sender) {
        // A success carries no status, so an empty one is stored with it. A failure passes on the
        // HTTP status, which is itself empty when no answer came.
        sender.setSuccessCallback([this] { add(true, std::nullopt); });
        sender.setFailureCallback([this](const std::optional<unsigned>& status) { add(false, status); });
    }
    // The count is the total since attach, not since the last send: after a second upload a test
    // waits for 2. Asking for at least that many keeps an extra outcome from turning the wait into
    // a time-out.
    bool waitForCount(std::size_t count) {
        return waitFor([&] {
            std::lock_guard<std::mutex> lock(mutex_);
            return outcomes_.size() >= count;
        });
    }
    // Returns a copy made under the lock. An index beyond the list throws, so waitForCount comes
    // first.
    std::pair<bool, std::optional<unsigned>> at(std::size_t index) {
        std::lock_guard<std::mutex> lock(mutex_);
        return outcomes_.at(index);
    }
    std::size_t count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return outcomes_.size();
    }

private:
    void add(bool success, std::optional<unsigned> status) {
        std::lock_guard<std::mutex> lock(mutex_);
        outcomes_.emplace_back(success, status);
    }
    std::mutex mutex_;
    std::vector<std::pair<bool, std::optional<unsigned>>> outcomes_;
};

}  // namespace

TEST(CrashRequestBodyTest, PartsFollowTheServiceLayout) {
    // The length is given because the data holds a zero byte: 4 signature bytes, the zero and 5
    // letters make 10. Without it the string would end after 4.
    const std::string crash = std::string("PK\x03\x04\0crash", 10);
    // All optional fields, none of them, and one alone, so that a left-out part is tested both
    // between others and together with them.
    const UserData cases[] = {
        {"Jane", "jane@example.com", "It froze\nafter a sync"},
        {"", "", ""},
        {"", "jane@example.com", ""},
    };
    for (const UserData& user : cases) {
        CrashDumpSender sender(std::make_shared<NullLogger>());
        sender.setUserId("ignored: the user id comes as an argument");
        sender.setContact(user.contact);
        sender.setDescription(user.description);
        // The body is not empty beforehand, which shows that buildRequestBody appends.
        // Content-Length must then count these 5 characters as well.
        std::string body = "kept|";
        std::map<std::string, std::string> headers;
        sender.buildRequestBody(body, headers, "com.movaro.MovaroLumbra", "1.2.3.4", "Debian 12", "2024-Jan-05 10:00:00",
                                "client", user.userId, crash, "logs", "", "ExceptionCode=0xB\r\nat here");
        const std::string expected = expectedBody(user, "1.2.3.4", "Debian 12", "2024-Jan-05 10:00:00", crash, "logs", "");
        EXPECT_EQ("kept|" + expected, body) << user.userId << user.contact << user.description;
        EXPECT_EQ("multipart/form-data; boundary=" + kBoundary, headers["Content-Type"]);
        EXPECT_EQ(std::to_string(body.size()), headers["Content-Length"]);
        // Exactly the two headers checked above are set, and no others.
        EXPECT_EQ(2u, headers.size());
    }
    CrashDumpSender sender(std::make_shared<NullLogger>());
    EXPECT_EQ("POST", sender.getHttpMethod());
    EXPECT_EQ("Movaro Agent 1.0 Windows", sender.getUserAgent());
}

// Keeps a running peer, one sender and its outcomes together for each test. The sender exists
// before SetUp writes the settings, so it has to read the address when it sends.
class CrashUploadTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer_.start(testsupport::root()));
        Settings& settings = Settings::instance();
        ASSERT_TRUE(settings.writeRegistryString(Settings::CrashUploadURLValue, peer_.url(kUploadPath)));
        ASSERT_TRUE(settings.writeRegistryString("CACertificatesFile", peer_.caFile()));
        outcomes_.attach(sender_);
    }

    // The diagnostic bytes are left empty, and the description is the one that expectedBody has
    // written into its log part.
    void send(const std::string& crash, const boost::posix_time::ptime& time) {
        sender_.send(crash, "logs bytes", "", time, "client", "ExceptionCode=0xB\r\nat here");
    }

    UploadPeer peer_;
    CrashDumpSender sender_{std::make_shared<NullLogger>()};
    Outcomes outcomes_;
};

TEST_F(CrashUploadTest, TheServiceReceivesEveryPart) {
    sender_.setUserId("Jane");
    sender_.setContact("jane@example.com");
    sender_.setDescription("It froze");
    // 4 signature bytes, a zero, 0xff and 7 characters of text with the space make 13. Neither the
    // zero nor the 0xff may be changed or cut off on the way.
    const std::string crash = std::string("PK\x03\x04\0\xff binary", 13);
    // The fraction of a second has to survive into the Date line, which ends in 10:00:00.123456.
    send(crash, boost::posix_time::time_from_string("2024-01-05 10:00:00.123456"));
    ASSERT_TRUE(outcomes_.waitForCount(1));
    EXPECT_TRUE(outcomes_.at(0).first);

    ASSERT_EQ(1u, peer_.requestCount());
    // A copy that can be changed, as the lookups below use the index operator. The names are asked
    // for in lower case.
    UploadPeer::Request request = peer_.requests()[0];
    EXPECT_EQ("POST", request.method);
    EXPECT_EQ(kUploadPath, request.target);
    EXPECT_EQ("Movaro Agent 1.0 Windows", request.headers["user-agent"]);
    EXPECT_EQ("multipart/form-data; boundary=" + kBoundary, request.headers["content-type"]);
    EXPECT_EQ(std::to_string(request.body.size()), request.headers["content-length"]);
    EXPECT_EQ(0u, request.headers.count("cookie"));

    std::vector<MultipartPart> parts;
    ASSERT_TRUE(parseMultipart(request.body, kBoundary, parts));
    // The content of the first part is left blank here; it depends on the version and the system
    // and is compared separately below.
    const std::vector<std::pair<std::string, std::string>> dispositions = {
        {"name=\"log\"; filename=\"crash.log\"", ""},
        {"name=\"userID\";", "Jane"},
        {"name=\"contact\";", "jane@example.com"},
        {"name=\"description\"; filename=\"description.txt\"", "It froze"},
        {"name=\"attachment0\"; filename=\"crash.zip\"", crash},
        {"name=\"attachment1\"; filename=\"logs.zip\"", "logs bytes"},
        {"name=\"attachment2\"; filename=\"diagnostic.zip\"", ""},
    };
    ASSERT_EQ(dispositions.size(), parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ((std::vector<std::string>{"Content-Disposition: form-data; " + dispositions[i].first,
                                            "Content-Type: application/octet-stream"}),
                  parts[i].headerLines);
        if (i > 0) {
            EXPECT_EQ(dispositions[i].second, parts[i].content) << dispositions[i].first;
        }
    }
    EXPECT_EQ("Package: com.movaro.MovaroLumbra\r\nVersion: " + SystemInfo::GetModuleVersion() +
                  "\r\nOS: " + SystemInfo::GetOSDescription() +
                  "\r\nManufacturer: Movaro\r\nModel: client\r\nDate: 2024-Jan-05 10:00:00.123456\r\n\r\n"
                  "ExceptionCode=0xB\r\nat here\r\n",
              parts[0].content);
    // Comparing the raw body as well covers what the parser takes away, such as delimiters and
    // line ends.
    EXPECT_EQ(expectedBody({"Jane", "jane@example.com", "It froze"}, SystemInfo::GetModuleVersion(),
                           SystemInfo::GetOSDescription(), "2024-Jan-05 10:00:00.123456", crash, "logs bytes", ""),
              request.body);
}

TEST_F(CrashUploadTest, OnlyASuccessfulAnswerDelivers) {
    struct Case {
        int status;
        bool success;
        std::optional<unsigned> reported;
    };
    // Both 200 and 201 count as delivered and report no status; 500 and 404 fail and report their
    // number.
    const Case cases[] = {{201, true, std::nullopt}, {200, true, std::nullopt}, {500, false, 500u}, {404, false, 404u}};
    // One sender serves all cases, and each send is awaited before the next, so outcome i belongs
    // to request i.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        peer_.setStatus(cases[i].status);
        send("crash", boost::posix_time::second_clock::universal_time());
        ASSERT_TRUE(outcomes_.waitForCount(i + 1)) << cases[i].status;
        EXPECT_EQ(cases[i].success, outcomes_.at(i).first) << cases[i].status;
        EXPECT_EQ(cases[i].reported, outcomes_.at(i).second) << cases[i].status;
    }
}

TEST_F(CrashUploadTest, UnreachableAndSilentServicesFail) {
    Settings& settings = Settings::instance();
    // Nothing should be listening on a port that was just found free, so the connection fails
    // before any HTTP answer. That is why the failure below carries no status.
    ASSERT_TRUE(settings.writeRegistryString(Settings::CrashUploadURLValue,
                                             "https://127.0.0.1:" + std::to_string(testsupport::freePort()) + "/"));
    send("crash", boost::posix_time::second_clock::universal_time());
    ASSERT_TRUE(outcomes_.waitForCount(1));
    EXPECT_FALSE(outcomes_.at(0).first);
    EXPECT_FALSE(outcomes_.at(0).second);

    ASSERT_TRUE(settings.writeRegistryString(Settings::CrashUploadURLValue, peer_.url(kUploadPath)));
    // The sender has already sent once by now, so the new time-out and the restored address must
    // take effect on its next upload.
    ASSERT_TRUE(TavrinoConfig(settings.getConfigFilePath()).setString(Settings::CrashReportRequestTimeoutKey, "1"));
    peer_.hold();
    send("crash", boost::posix_time::second_clock::universal_time());
    ASSERT_TRUE(outcomes_.waitForCount(2));
    EXPECT_FALSE(outcomes_.at(1).first) << "a time-out is no delivery";
    // Lets the held request finish, so that the peer does not stay blocked when the fixture is
    // taken down.
    peer_.release();
}

TEST_F(CrashUploadTest, ACancelledUploadReportsNothing) {
    peer_.hold();
    send("crash", boost::posix_time::second_clock::universal_time());
    // Waits until the request has reached the peer, so that cancel meets an upload under way and
    // not one that has yet to begin.
    ASSERT_TRUE(waitFor([&] { return peer_.requestCount() == 1; }));
    // The cancel has to come before the release; otherwise the answer could arrive first and be
    // reported as a success.
    sender_.cancel();
    peer_.release();
    // The second upload shows that the sender still works after a cancel. It also gives the test
    // something to wait for, as the absence of a report cannot be awaited.
    send("next", boost::posix_time::second_clock::universal_time());
    ASSERT_TRUE(outcomes_.waitForCount(1));
    EXPECT_TRUE(outcomes_.at(0).first);
    EXPECT_EQ(1u, outcomes_.count()) << "only the upload after the cancel answered";
}
