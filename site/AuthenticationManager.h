#pragma once

#include "net/MVHTTPResult.h"
#include "site/OAuth.h"
#include "site/RequestHandler.h"

#include <memory>
#include <mutex>
#include <optional>

namespace Site {

// Holds the web API's token pair, signs requests with the access token, and
// on a 401 trades the refresh token for a new pair and sends the request once
// more. Errors are Site::ErrorCode values.
//
// Lock order: a credentials' request lock, then the state lock.
class AuthenticationManager {
public:
    // One set of credentials. Every authorised request and every refresh made
    // with it holds its request lock, so that callers queue instead of being
    // refused by the one-at-a-time request handler, and a request that waited
    // behind a refresh is signed with the new token.
    struct AuthData {
        explicit AuthData(const OAuth& oauth) : oauth(oauth) {}
        OAuth oauth;
        std::recursive_mutex requestLock;
    };

    // Signed in when the pair is present and valid.
    explicit AuthenticationManager(const std::optional<OAuth>& oauth = std::nullopt);
    virtual ~AuthenticationManager();

    AuthenticationManager(const AuthenticationManager&) = delete;
    AuthenticationManager& operator=(const AuthenticationManager&) = delete;

    // A manager without credentials.
    static std::shared_ptr<AuthenticationManager> create();

    // A valid pair replaces the credentials; any other pair signs out.
    // Returns isAuthorized().
    bool setCredentials(const OAuth& oauth);
    void clearCredentials();
    bool isAuthorized();
    // No error while the credentials are the current ones, with both tokens.
    std::optional<int> checkCredentials(const std::shared_ptr<AuthData>& credentials);

    // The request as it is (a 401 becomes error 3).
    MVHTTPResult sendRequest(const Request& request, const std::shared_ptr<RequestHandler>& handler,
                             const CancellationCheck& check);
    // The refresh grant at "/oauth2/token". A refused refresh signs out while
    // the credentials are still current; a transport error keeps them.
    std::optional<int> refreshTokens(const std::shared_ptr<AuthData>& credentials, int environment,
                                     const std::shared_ptr<RequestHandler>& handler, const CancellationCheck& check);
    // The request signed with the bearer token, with at most one refresh.
    MVHTTPResult performAuthorized(Request request, const std::shared_ptr<RequestHandler>& handler,
                                   const CancellationCheck& check);

    static constexpr const char* TokenPath = "/oauth2/token";

protected:
    // Called once for every change of the pair, with the state lock held (and
    // after a refresh the request lock too), on the thread that changed it; an
    // empty pair when signed out.
    virtual void credentialsChanged(const OAuth& oauth);

private:
    std::recursive_mutex stateLock_;
    std::shared_ptr<AuthData> credentials_;
};

}  // namespace Site
