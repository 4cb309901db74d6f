#pragma once

#include "site/OAuth.h"
#include "site/RequestHandler.h"
#include "site/Result.h"
#include "site/TrackerInfo.h"
#include "site/UserInfo.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The web API requests of the music sign-in that are made with a token pair
// of their own rather than the program's saved one: the password grant, and
// the device list and profile read with the pair a sign-in page handed over.
// Every call blocks until the answer is in and logs nothing of its own.
class MVMusicSignIn {
public:
    MVMusicSignIn(int environment, std::shared_ptr<Site::RequestHandler> requestHandler);

    // The token pair of a password grant; none on a transport error, a status
    // outside 200 to 300, or a body that is not JSON or lacks either token.
    std::optional<Site::OAuth> requestTokens(const std::string& userName, const std::string& password);
    // The account's devices, read with the given pair.
    Site::Result<std::vector<Site::TrackerInfo>> fetchTrackers(const Site::OAuth& oauth);
    Site::Result<Site::UserInfo> fetchUserInfo(const Site::OAuth& oauth);
    // The account's first music watch, read with the given pair; none when
    // the list fails or holds none.
    std::optional<Site::TrackerInfo> firstMusicTracker(const Site::OAuth& oauth);

private:
    const int environment_;
    const std::shared_ptr<Site::RequestHandler> requestHandler_;
};
