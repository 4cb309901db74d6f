#pragma once

#include "music/context/MVMusicContext.h"
#include "toolkit/Clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace screentest {

// The program's music context on the clock of the test, looking no watch up
// on the local network.
inline std::unique_ptr<MVMusicContext> makeContext(std::shared_ptr<MV::Clock> clock) {
    MVMusicContext::Dependencies dependencies = MVMusicContext::Dependencies::standard();
    dependencies.clock = std::move(clock);
    dependencies.trackerResolver = nullptr;
    return std::make_unique<MVMusicContext>(0, dependencies);
}

// Signs the context in with a password at the stand-in web API, which holds
// that account, and hands the login manager the user Ann (user id "ABC12").
inline void signIn(MVMusicContext& context, const std::string& userName, const std::string& password) {
    std::optional<Site::OAuth> oauth;
    std::optional<Site::TrackerInfo> tracker;
    context.login(userName, password, [&](const std::optional<Site::OAuth>& o, const std::optional<Site::TrackerInfo>& t) {
        oauth = o;
        tracker = t;
    });
    ASSERT_TRUE(oauth);
    ASSERT_TRUE(tracker);
    ASSERT_TRUE(context.loginManager()->login(*oauth, *tracker, Site::UserInfo("Ann", "ABC12")));
}

}  // namespace screentest
