#include "settings/Settings.h"
#include "site/ErrorCode.h"
#include "site/MVSiteRequestHandler.h"
#include "site/WebApiSettings.h"
#include "tests/support/SiteTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using sitetest::bodyText;
using sitetest::makeRequest;
using testpeers::StandInWebApi;

namespace {

class MVSiteRequestHandlerTest : public sitetest::WebApiTest {
protected:
    Site::Request profileRequest() {
        Site::Request request = makeRequest(Site::Request::Get, "/v1/me/profile.json");
        request.headers["Authorization"] = "Bearer " + webApi_->accessToken();
        return request;
    }
};

// The mapping itself, which the in-process stand-in web API shares with the
// program: a test through that stand-in cannot see it go wrong.
TEST(MVSiteRequestHandlerResultTest, EachStatusMapsToTheResultTheWebApiClientNeeds) {
    struct Case {
        unsigned status;
        // Tells whether the transport handed the reply over as a success or as an error. Status 0
        // is tried both ways and gives no response in either.
        bool delivered;
        std::optional<int> error;
        // The status the caller sees. It is 0 as a filler where an error is expected, and isn't
        // compared there.
        uint16_t passedStatus;
    } const cases[] = {
        {200, true, std::nullopt, 200},         {201, true, std::nullopt, 201},
        {0, true, Site::NotCarriedOut, 0},      {400, false, std::nullopt, 400},
        {401, false, std::nullopt, 401},        {403, false, std::nullopt, 403},
        {407, false, std::nullopt, 403},        {0, false, Site::NotCarriedOut, 0},
        {204, false, Site::NotCarriedOut, 0},   {402, false, Site::NotCarriedOut, 0},
        {404, false, Site::NotCarriedOut, 0},   {408, false, Site::NotCarriedOut, 0},
        {500, false, Site::NotCarriedOut, 0},   {503, false, Site::NotCarriedOut, 0},
    };
    const std::string body = "{\"answer\":1}";
    for (const Case& c : cases) {
        // For example, a 401 reported as an error still becomes a response with status 401, a 407
        // becomes a response with status 403, and a 404 becomes NotCarriedOut with no response.
        const MVHTTPResult result = MVSiteRequestHandler::resultFor(c.status, c.delivered, body);
        const std::string name = std::to_string(c.status) + (c.delivered ? " delivered" : " as an error");
        EXPECT_EQ(c.error, result.error) << name;
        // Exactly one of the two is set: an error, or a response.
        EXPECT_EQ(!c.error, result.response.has_value()) << name;
        if (!result.response)
            continue;
        EXPECT_EQ(c.passedStatus, result.response->status) << name;
        EXPECT_EQ(body, bodyText(result)) << name;
    }
}

TEST_F(MVSiteRequestHandlerTest, StatusesReachTheCallerAsTheWebApiClientNeedsThem) {
    struct Case {
        int status;
        std::optional<int> error;
        uint16_t passedStatus;
    } const cases[] = {
        {200, std::nullopt, 200}, {201, std::nullopt, 201}, {400, std::nullopt, 400}, {401, std::nullopt, 401},
        {403, std::nullopt, 403}, {407, std::nullopt, 403}, {204, Site::NotCarriedOut, 0},
        {404, Site::NotCarriedOut, 0}, {500, Site::NotCarriedOut, 0},
    };
    for (const Case& c : cases) {
        const std::string body = c.status == 204 ? std::string() : "{\"status\":" + std::to_string(c.status) + "}";
        webApi_->setReply(StandInWebApi::Profile, {c.status, body});
        const MVHTTPResult result = handler_->perform(profileRequest(), Site::CancellationCheck());
        EXPECT_EQ(c.error, result.error) << c.status;
        if (c.error)
            continue;
        ASSERT_TRUE(result.response) << c.status;
        EXPECT_EQ(c.passedStatus, result.response->status);
        EXPECT_EQ(body, bodyText(result)) << c.status;
    }
    // One log line for each of the two statuses, 404 and 500.
    EXPECT_EQ(2u, logLinesWith("[HTTP-Site] Response error: status code 404").size() +
                      logLinesWith("[HTTP-Site] Response error: status code 500").size());
}

TEST_F(MVSiteRequestHandlerTest, AReplyBeyondAMegabyteIsRefusedAndOneWithinIsLoggedCut) {
    // 1048576 bytes. The first reply exceeds it by a single byte and the second fills it exactly,
    // so both sides of the limit are covered.
    const size_t limit = 1 << 20;
    webApi_->setReply(StandInWebApi::Profile, {200, std::string(limit + 1, 'x')});
    EXPECT_EQ(Site::NotCarriedOut, handler_->perform(profileRequest(), Site::CancellationCheck()).error);
    EXPECT_EQ(1u, logLinesWith("MovaroWinToolkit::HttpConnection::SendRequest: the response is larger than 1048576 "
                               "bytes: refused")
                      .size());

    webApi_->setReply(StandInWebApi::Profile, {200, std::string(limit, 'x')});
    const MVHTTPResult result = handler_->perform(profileRequest(), Site::CancellationCheck());
    ASSERT_TRUE(result.response);
    // The caller gets the whole body; the cut applies to the logged copy alone.
    EXPECT_EQ(limit, result.response->body.size());
    const std::vector<std::string> replies = logLinesWith("[HTTP-Site] Response: 200:");
    ASSERT_EQ(1u, replies.size());
    // 1048576 less the 983075 bytes left out makes 65501 bytes logged, and the bound leaves some
    // room for the rest of the line.
    EXPECT_LT(replies[0].size(), 70000u);
    EXPECT_NE(std::string::npos, replies[0].find("... [983075 more bytes not logged]"));
}

TEST_F(MVSiteRequestHandlerTest, TransportFailuresAndUntrustedServersAreError0) {
    // Without the throwaway CA the server's certificate is refused.
    ASSERT_TRUE(Settings::instance().deleteRegistryValue("CACertificatesFile"));
    EXPECT_EQ(Site::NotCarriedOut, handler_->perform(profileRequest(), Site::CancellationCheck()).error);
    // The connection fails during the certificate check, before any request has reached the
    // server.
    EXPECT_EQ(0, webApi_->count(StandInWebApi::Profile));

    // Puts the certificate setting back, so that the next failure comes from the stopped server
    // and not from the certificate again.
    ASSERT_TRUE(Settings::instance().writeRegistryString("CACertificatesFile", webApi_->caFile()));
    webApi_->stop();
    EXPECT_EQ(Site::NotCarriedOut, handler_->perform(profileRequest(), Site::CancellationCheck()).error);
    EXPECT_EQ(2u, logLinesWith("[HTTP-Site] Response error: status code 0").size());
}

TEST_F(MVSiteRequestHandlerTest, OnlyGetAndPostAreCarriedOut) {
    Site::Request request = profileRequest();
    // A kind that is neither Get nor Post is turned away before anything is logged or sent.
    request.kind = 2;
    EXPECT_EQ(Site::NotCarriedOut, handler_->perform(request, Site::CancellationCheck()).error);
    EXPECT_TRUE(logLinesWith("[HTTP-Site]").empty());
    EXPECT_EQ(0, webApi_->count(StandInWebApi::Profile));
}

TEST_F(MVSiteRequestHandlerTest, ASecondRequestWhileOneRunsIsRefusedAtOnce) {
    webApi_->setDelay(StandInWebApi::Profile, std::chrono::milliseconds(1500));
    auto first = std::async(std::launch::async,
                            [this] { return handler_->perform(profileRequest(), Site::CancellationCheck()); });
    // Waits until the server has the first request, which proves that the handler is busy when the
    // second one comes.
    ASSERT_TRUE(testsupport::waitFor([this] { return webApi_->count(StandInWebApi::Profile) == 1; }));

    // The handler doesn't queue. Callers that should wait for each other take turns in the
    // authentication manager, before they get here.
    EXPECT_EQ(Site::NotCarriedOut, handler_->perform(profileRequest(), Site::CancellationCheck()).error);
    const MVHTTPResult result = first.get();
    ASSERT_TRUE(result.response);
    EXPECT_EQ(200, result.response->status);
    EXPECT_EQ(1, webApi_->count(StandInWebApi::Profile));
}

TEST_F(MVSiteRequestHandlerTest, ARequestArrivingAsAnotherEndsCannotTakeOverItsAnswer) {
    // The first caller's check runs while its answer comes in; a second caller
    // that gets in then must not hand the first the second's answer.
    webApi_->setReply(StandInWebApi::Profile, {200, "{\"first\":true}"});
    webApi_->setReply(StandInWebApi::Devices, {200, "[\"second\"]"});
    webApi_->setDelay(StandInWebApi::Profile, std::chrono::milliseconds(700));
    Site::Request second = makeRequest(Site::Request::Get, "/v1/me/devices.json");
    second.headers["Authorization"] = "Bearer " + webApi_->accessToken();

    std::vector<MVHTTPResult> secondResults;
    // The check can be asked many times during one request; this lets only the first time start
    // the attempts.
    bool checked = false;
    const MVHTTPResult first = handler_->perform(profileRequest(), [&] {
        if (!checked) {
            checked = true;
            // Keeps trying until the second is let in, or long after the
            // first's answer must have arrived.
            testsupport::waitFor(
                [&] {
                    // Calls the handler again from inside the first request's own check, while
                    // that request is still unfinished. The first answer is due after 700 ms and
                    // the attempts go on for up to 3 seconds, so they also cover the time after it
                    // has arrived.
                    secondResults.push_back(handler_->perform(second, Site::CancellationCheck()));
                    return !secondResults.back().error;
                },
                std::chrono::seconds(3));
        }
        return MV::CancellationResult::Continue;
    });
    ASSERT_TRUE(first.response);
    EXPECT_EQ("{\"first\":true}", bodyText(first));
    // Without this, the loop below would pass even if the check had never run.
    ASSERT_FALSE(secondResults.empty());
    for (const MVHTTPResult& result : secondResults)
        EXPECT_EQ(Site::NotCarriedOut, result.error);
    // The refused attempts must not have reached the server either.
    EXPECT_EQ(0, webApi_->count(StandInWebApi::Devices));

    // Once the first has returned, the handler takes the next request.
    const MVHTTPResult next = handler_->perform(second, Site::CancellationCheck());
    ASSERT_TRUE(next.response);
    EXPECT_EQ("[\"second\"]", bodyText(next));
}

TEST_F(MVSiteRequestHandlerTest, CancellationStopsASlowRequestAndFreesTheHandler) {
    webApi_->setDelay(StandInWebApi::Profile, std::chrono::seconds(20));
    std::atomic<int> asked{0};
    // The delay of 20 seconds is never waited out: the first time the check is asked, it cancels,
    // and it isn't asked again.
    const MVHTTPResult cancelled = handler_->perform(profileRequest(), [&asked] {
        ++asked;
        return MV::CancellationResult::Cancel;
    });
    EXPECT_EQ(Site::Cancelled, cancelled.error);
    EXPECT_EQ(1, asked.load());

    // The handler is idle again and its connection usable.
    webApi_->setDelay(StandInWebApi::Profile, std::chrono::milliseconds(1200));
    asked = 0;
    const MVHTTPResult finished = handler_->perform(profileRequest(), [&asked] {
        ++asked;
        return MV::CancellationResult::Continue;
    });
    ASSERT_TRUE(finished.response);
    EXPECT_EQ(200, finished.response->status);
    EXPECT_GE(asked.load(), 1);
}

TEST_F(MVSiteRequestHandlerTest, RequestsAreLoggedWithoutTheirSecrets) {
    // The password contains characters that have a meaning in a form body. In the request below, &
    // is written as %26 and ? as %3f, while ~ stays as it is.
    webApi_->setAccount("ann@example.test", "pa~ss&w?rd");
    Site::Request grant = makeRequest(Site::Request::Post, "/oauth2/token",
                                      "access_token=on&grant_type=password&refresh_token=on&username=ann%40example."
                                      "test&password=pa~ss%26w%3frd");
    grant.headers["Authorization"] = "Basic " + std::string(Site::WebApiSettings::DefaultClientCredential);
    grant.headers["Content-Type"] = "application/x-www-form-urlencoded";
    const MVHTTPResult granted = handler_->perform(grant, Site::CancellationCheck());
    ASSERT_TRUE(granted.response);
    // The grant has to succeed, since the reply examined further down is the one that carries
    // tokens.
    ASSERT_EQ(200, granted.response->status) << bodyText(granted);
    addSecret("pa~ss%26w%3frd");

    const std::vector<std::string> sent = logLinesWith("[HTTP-Site] POST: ");
    ASSERT_EQ(1u, sent.size());
    // Here access_token holds just the word on, yet its value is masked like a real token's.
    EXPECT_NE(std::string::npos, sent[0].find("/oauth2/token\naccess_token=<!-- secret omitted from log -->"
                                              "&grant_type=password"))
        << sent[0];
    // The replacement covers the parameter's name as well as its value, and an & follows it
    // although the password came last in the body.
    EXPECT_NE(std::string::npos, sent[0].find("username=ann%40example.test&<!-- password omitted from log -->&"))
        << sent[0];

    // The token reply is logged re-indented, its tokens masked.
    const std::vector<std::string> replies = logLinesWith("[HTTP-Site] Response: 200:");
    ASSERT_EQ(1u, replies.size());
    EXPECT_NE(std::string::npos, replies[0].find("\"access_token\" : \"<!-- secret omitted from log -->\""))
        << replies[0];
    // Members that hold no secret stay readable, and the spaces around the colon come from the
    // indenting.
    EXPECT_NE(std::string::npos, replies[0].find("\"token_type\" : \"Bearer\"")) << replies[0];
}

TEST_F(MVSiteRequestHandlerTest, JsonBodiesAreLoggedReindented) {
    // The body is sent in compact form on one line. The indented form expected below is found in
    // the log, and the 201 shows that the server accepted the request.
    Site::Request reserve =
        makeRequest(Site::Request::Post, "/oxel/v1/music/devices/0A1B2C3D/storage",
                    "{\"numEntities\":3,\"reservedBytes\":0,\"version\":\"7\"}\n");
    reserve.headers["Authorization"] = "Bearer " + webApi_->accessToken();
    const MVHTTPResult result = handler_->perform(reserve, Site::CancellationCheck());
    ASSERT_TRUE(result.response);
    EXPECT_EQ(201, result.response->status);
    // The text searched for spans several lines, so one entry counted here can contain line breaks
    // of its own.
    EXPECT_EQ(1u, logLinesWith("/oxel/v1/music/devices/0A1B2C3D/storage\n{\n   \"numEntities\" : 3,\n"
                               "   \"reservedBytes\" : 0,\n   \"version\" : \"7\"\n}\n")
                      .size());
}

}  // namespace
