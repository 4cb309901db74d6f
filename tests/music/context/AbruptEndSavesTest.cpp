// The sign-in's queued saves against an end of the program that runs no
// destructors, each step in a process of its own (the program
// music_abrupt_end), against the stand-in web API.
#include "tests/support/SiteTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testpeers::StandInWebApi;

class AbruptEndSavesTest : public sitetest::WebApiTest {
protected:
    static int run(const std::vector<std::string>& arguments, std::string* output = nullptr) {
        std::vector<std::string> command{MOVARO_ABRUPT_END};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return testsupport::runProgram(command, output);
    }

    // What the next start finds, with the web API's current pair.
    std::string expectedReport() const {
        return "signed in\n" + webApi_->accessToken() + " " + webApi_->refreshToken() + "\nAnn\n0A1B2C3D\nprofile: Ann\n";
    }
};

TEST_F(AbruptEndSavesTest, WhatWasQueuedJustBeforeTheEndIsThereAtTheNextStart) {
    webApi_->setTokens("access-first-0123456789", "refresh-first-0123456789");
    // The sign-in queues the pair, the watch and the profile, and the
    // program ends at once.
    ASSERT_EQ(1, run({"login", webApi_->accessToken(), webApi_->refreshToken()}));
    std::string report;
    ASSERT_EQ(0, run({"report"}, &report));
    EXPECT_EQ(expectedReport(), report);

    // The web API refuses the access token; the refresh trades the refresh
    // token for a new pair, after which the old one is refused, and the
    // program ends before the request it was made for is sent again.
    webApi_->expireAccessToken();
    const int refreshes = webApi_->count(StandInWebApi::Token);
    ASSERT_EQ(1, run({"refresh"}));
    ASSERT_EQ(refreshes + 1, webApi_->count(StandInWebApi::Token));
    ASSERT_EQ(0, run({"report"}, &report));
    EXPECT_EQ(expectedReport(), report);
    // Still signed in with the new pair: the profile needed no refresh.
    EXPECT_EQ(refreshes + 1, webApi_->count(StandInWebApi::Token));
}

}  // namespace
