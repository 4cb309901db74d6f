/*
 * Sends the sign-in's web requests with credentials given by the caller. requestTokens trades a
 * name and password for a token pair by talking to the request handler directly; the other methods
 * take such a pair and go through an API object built for that one call. No tokens are kept
 * between calls.
 */
#include "music/context/MVMusicSignIn.h"

#include "site/API.h"
#include "site/AuthenticationManager.h"
#include "site/JsonHelpers.h"
#include "site/SiteTextHelpers.h"
#include "site/WebApiSettings.h"

#include <utility>

namespace {

// A new authentication manager for each call ties the requests to the given pair, so two calls
// with different pairs share none of it.
std::shared_ptr<Site::API> apiWith(const Site::OAuth& oauth, int environment,
                                   const std::shared_ptr<Site::RequestHandler>& handler) {
    return Site::API::create(environment, handler, std::make_shared<Site::AuthenticationManager>(oauth));
}

}  // namespace

MVMusicSignIn::MVMusicSignIn(int environment, std::shared_ptr<Site::RequestHandler> requestHandler)
    : environment_(environment), requestHandler_(std::move(requestHandler)) {}

std::optional<Site::OAuth> MVMusicSignIn::requestTokens(const std::string& userName, const std::string& password) {
    // The handler is called directly below, so a null one ends here as a failed sign-in.
    if (!requestHandler_)
        return std::nullopt;
    Site::Request request(Site::Request::Post, environment_, Site::AuthenticationManager::TokenPath);
    request.headers["Authorization"] = "Basic " + Site::WebApiSettings::clientCredential();
    request.headers["Content-Type"] = "application/x-www-form-urlencoded";
    // Both values are encoded because the form splits at & and =: a password a&b is sent as a%26b,
    // where the raw text would end the password at a.
    const std::string form = "access_token=on&grant_type=password&refresh_token=on&username=" + urlEncode(userName) +
                             "&password=" + urlEncode(password);
    request.body.assign(form.begin(), form.end());

    const MVHTTPResult result = requestHandler_->perform(request, nullptr);
    if (result.error || !result.response || result.response->status < 200 || result.response->status > 300)
        return std::nullopt;
    Json::Value root;
    const std::string body(result.response->body.begin(), result.response->body.end());
    // A body such as [] parses but is no object, and looking up a member by name needs one.
    if (!MV::JsonHelpers::parse(body, root) || !root.isObject())
        return std::nullopt;
    const Json::Value access = root.get("access_token", Json::Value());
    const Json::Value refresh = root.get("refresh_token", Json::Value());
    // A missing token comes back as the null default, so this one test covers both absence and a
    // wrong type.
    if (!access.isString() || !refresh.isString())
        return std::nullopt;
    return Site::OAuth(access.asString(), refresh.asString());
}

Site::Result<std::vector<Site::TrackerInfo>> MVMusicSignIn::fetchTrackers(const Site::OAuth& oauth) {
    return apiWith(oauth, environment_, requestHandler_)->getDevices(nullptr);
}

Site::Result<Site::UserInfo> MVMusicSignIn::fetchUserInfo(const Site::OAuth& oauth) {
    return apiWith(oauth, environment_, requestHandler_)->getProfile(nullptr);
}

// Keeps the order of the device list: of a plain device, then music watches A and B, it returns A.
// A failed request and a list without a music watch look the same here; fetchTrackers tells them
// apart.
std::optional<Site::TrackerInfo> MVMusicSignIn::firstMusicTracker(const Site::OAuth& oauth) {
    const Site::Result<std::vector<Site::TrackerInfo>> trackers = fetchTrackers(oauth);
    if (trackers.error || !trackers.value)
        return std::nullopt;
    for (const Site::TrackerInfo& tracker : *trackers.value) {
        if (tracker.hasMusicFeature())
            return tracker;
    }
    return std::nullopt;
}
