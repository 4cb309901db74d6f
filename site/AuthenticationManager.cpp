/*
 * Keeps the current token pair behind a shared pointer and runs every signed request under that
 * pair's own lock. performAuthorized takes a copy of the pointer, signs, sends, and on a 401 calls
 * refreshTokens and sends again. The state lock guards the pointer and is not held by this code
 * during a request, so signing in or out need not wait for the network. Code that returns from a
 * request therefore compares its pointer with the current one before changing anything.
 */
#include "site/AuthenticationManager.h"

#include "site/ErrorCode.h"
#include "site/JsonHelpers.h"
#include "site/WebApiSettings.h"
#include "toolkit/MVScopedRecursiveLock.h"

namespace Site {
namespace {

MVHTTPResult errorResult(int code) {
    MVHTTPResult result;
    result.error = code;
    return result;
}

}  // namespace

// The starting pair is not reported through credentialsChanged; only later changes are.
AuthenticationManager::AuthenticationManager(const std::optional<OAuth>& oauth) {
    if (oauth && oauth->isValid())
        credentials_ = std::make_shared<AuthData>(*oauth);
}

AuthenticationManager::~AuthenticationManager() = default;

std::shared_ptr<AuthenticationManager> AuthenticationManager::create() {
    return std::make_shared<AuthenticationManager>();
}

bool AuthenticationManager::setCredentials(const OAuth& oauth) {
    // The lock is recursive because clearCredentials and isAuthorized take it again on this
    // thread.
    MVScopedRecursiveLock lock(stateLock_);
    if (!oauth.isValid()) {
        clearCredentials();
        return isAuthorized();
    }
    // A new object, not new tokens in the old one: requests still holding the old pointer fail
    // checkCredentials instead of going on under another sign-in.
    credentials_ = std::make_shared<AuthData>(oauth);
    credentialsChanged(oauth);
    return isAuthorized();
}

void AuthenticationManager::clearCredentials() {
    MVScopedRecursiveLock lock(stateLock_);
    // Signing out twice reports the change once.
    if (!credentials_)
        return;
    credentials_.reset();
    credentialsChanged(OAuth());
}

bool AuthenticationManager::isAuthorized() {
    MVScopedRecursiveLock lock(stateLock_);
    return credentials_ != nullptr;
}

std::optional<int> AuthenticationManager::checkCredentials(const std::shared_ptr<AuthData>& credentials) {
    MVScopedRecursiveLock lock(stateLock_);
    // Compares identity, not tokens: setting an equal pair again still makes the earlier object
    // outdated.
    if (credentials && credentials == credentials_ && credentials->oauth.isValid())
        return std::nullopt;
    return Unauthorized;
}

MVHTTPResult AuthenticationManager::sendRequest(const Request& request, const std::shared_ptr<RequestHandler>& handler,
                                                const CancellationCheck& check) {
    if (!handler)
        return errorResult(NotCarriedOut);
    if (check && check() == MV::CancellationResult::Cancel)
        return errorResult(Cancelled);
    MVHTTPResult result = handler->perform(request, check);
    // Turning the status into an error lets performAuthorized recognise a refused token by the
    // error code alone.
    if (!result.error && result.response && result.response->status == 401)
        return errorResult(Unauthorized);
    return result;
}

std::optional<int> AuthenticationManager::refreshTokens(const std::shared_ptr<AuthData>& credentials, int environment,
                                                        const std::shared_ptr<RequestHandler>& handler,
                                                        const CancellationCheck& check) {
    if (!credentials)
        return Unauthorized;
    // performAuthorized already holds this lock when it calls; being recursive, it can be taken
    // again, and a direct caller gets the same protection.
    MVScopedRecursiveLock requestLock(credentials->requestLock);
    // Checked only after the lock is won, since the credentials may have been replaced while this
    // thread waited.
    if (std::optional<int> error = checkCredentials(credentials))
        return error;
    if (check && check() == MV::CancellationResult::Cancel)
        return Cancelled;
    if (!handler)
        return NotCarriedOut;

    Request request(Request::Post, environment, TokenPath);
    request.headers["Authorization"] = "Basic " + WebApiSettings::clientCredential();
    request.headers["Content-Type"] = "application/x-www-form-urlencoded";
    const std::string form = "grant_type=refresh_token&refresh_token=" + credentials->oauth.refreshToken;
    request.body.assign(form.begin(), form.end());
    const MVHTTPResult result = handler->perform(request, check);
    // Returns before the sign-out below, so a network failure does not cost the user the refresh
    // token.
    if (result.error)
        return result.error;

    // Stays without tokens when the status is not a success or the body is no JSON object, and the
    // validity test below then treats the refresh as refused.
    OAuth renewed;
    if (result.response && result.response->status >= 200 && result.response->status <= 299) {
        Json::Value root;
        const std::string body(result.response->body.begin(), result.response->body.end());
        if (MV::JsonHelpers::parse(body, root) && root.isObject()) {
            renewed.accessToken = MV::JsonHelpers::getString(root, "access_token");
            renewed.refreshToken = MV::JsonHelpers::getString(root, "refresh_token");
        }
    }

    // The pair may have been replaced or cleared during the request. Comparing under the state
    // lock keeps a late answer from overwriting or signing out a newer sign-in.
    MVScopedRecursiveLock stateLock(stateLock_);
    if (credentials != credentials_)
        return Unauthorized;
    if (!renewed.isValid()) {
        clearCredentials();
        return Unauthorized;
    }
    // Changed in place, so requests queued on this object keep a current pointer and sign with the
    // new token. Both locks are held, as readers may hold just one of them.
    credentials->oauth = renewed;
    credentialsChanged(renewed);
    return std::nullopt;
}

MVHTTPResult AuthenticationManager::performAuthorized(Request request, const std::shared_ptr<RequestHandler>& handler,
                                                      const CancellationCheck& check) {
    if (!handler)
        return errorResult(NotCarriedOut);
    // The copied pointer keeps the object and its request lock alive if another thread signs out
    // meanwhile. The state lock is released before the request lock is taken, which keeps the lock
    // order.
    std::shared_ptr<AuthData> credentials;
    {
        MVScopedRecursiveLock lock(stateLock_);
        credentials = credentials_;
    }
    if (!credentials)
        return errorResult(Unauthorized);

    MVScopedRecursiveLock requestLock(credentials->requestLock);
    if (std::optional<int> error = checkCredentials(credentials))
        return errorResult(*error);

    // The tokens change only under the request lock, which is held here.
    request.headers["Authorization"] = "Bearer " + credentials->oauth.accessToken;
    MVHTTPResult result = sendRequest(request, handler, check);
    // Only a refused token leads on to a refresh; success, cancellation and transport errors go
    // straight back.
    if (result.error != std::optional<int>(Unauthorized))
        return result;

    if (std::optional<int> error = refreshTokens(credentials, request.environment, handler, check))
        return errorResult(*error);

    // Replaces the old header with the renewed token. A second 401 comes back as Unauthorized
    // without another refresh.
    request.headers["Authorization"] = "Bearer " + credentials->oauth.accessToken;
    return sendRequest(request, handler, check);
}

// Does nothing by default; a subclass can override it to follow changes of the pair.
void AuthenticationManager::credentialsChanged(const OAuth&) {}

}  // namespace Site
