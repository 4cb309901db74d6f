/*
 * Answers a small web API from memory, over HTTPS or in process. Both ways in, the handlers that
 * addRoutes registers and the method answer, end in respond, which records the request, holds it
 * back for the endpoint's delay and passes it to answerToken or answerAuthorized. Tokens, keys,
 * canned replies, storage figures and recorded requests are shared between the server's threads
 * and the calling test and guarded by one mutex; storageBody and reserve expect it to be held
 * already. A condition variable wakes held answers when a delay changes or the server stops.
 */
#include "tests/peers/StandInWebApi.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <vector>

namespace testpeers {
namespace {

// Handed out for WatchDeviceId until setKey replaces it; secrets() lists this text and the next
// one.
const char* const kDefaultKey = "obLD1OX2BxgpOktcbX6PkA==";
const char* const kDefaultKeyHex = "a1b2c3d4e5f60718293a4b5c6d7e8f90";
const char* const kProfile = R"({"user":{"displayName":"Ann","userKey":"ABC12"}})";
const char* const kDevices =
    R"([{"deviceVersion":"W1","id":"1001","wireId":"0A1B2C3D","ipv4addr":"127.0.0.1","ssid":"TestNet",)"
    R"("features":["MUSIC","WIFI"]},{"id":"2"}])";
// One body serves a missing, wrong or expired bearer as well as the switch that refuses them all,
// so a client can't tell these cases apart.
const char* const kUnauthorized = R"({"errors":[{"errorType":"invalid_token","message":"Access token invalid"}]})";
const char* const kKeyType = "HJEBJAHP_LJBFD";

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Undoes form encoding in one pass, so "a%2Bb+c" gives "a+b c". A percent sign without two hex
// digits after it is kept as it stands.
std::string formDecode(const std::string& text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            decoded += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            // For "%2B" this is 2 * 16 + 11 = 43, the plus sign. The digits are skipped
            // afterwards, or they would be copied as text too.
            decoded += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// Splits before decoding, so an escaped '&' or '=' stays inside its name or value. A part without
// '=' is dropped, and a name given twice keeps its last value.
std::map<std::string, std::string> parseForm(const std::string& body) {
    std::map<std::string, std::string> fields;
    std::size_t begin = 0;
    // The bound is inclusive because a trailing '&' puts begin right at the end. For "a=1" the end
    // is 3, begin becomes 4 and the loop is over; an empty body makes one pass and yields nothing.
    while (begin <= body.size()) {
        std::size_t end = body.find('&', begin);
        if (end == std::string::npos)
            end = body.size();
        const std::string field = body.substr(begin, end - begin);
        const std::size_t equals = field.find('=');
        if (equals != std::string::npos)
            fields[formDecode(field.substr(0, equals))] = formDecode(field.substr(equals + 1));
        begin = end + 1;
    }
    return fields;
}

std::string lower(std::string text) {
    // tolower is undefined for negative values other than EOF, hence the way through unsigned char
    // for bytes above 127.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

struct Route {
    const char* method;
    const char* pattern;
    StandInWebApi::Endpoint endpoint;
};

// A pattern must match the whole path, and [^/]+ keeps a variable part within one segment. The
// first group becomes respond's device id; for the reservation route that is the service id.
const Route kRoutes[] = {
    {"POST", "/oauth2/token", StandInWebApi::Token},
    {"GET", "/v1/me/profile.json", StandInWebApi::Profile},
    {"GET", "/v1/me/devices.json", StandInWebApi::Devices},
    {"GET", R"(/v1/me/devices/([^/]+)/keys\.json)", StandInWebApi::Keys},
    {"GET", R"(/oxel/v1/-/devices/([^/]+)/storage)", StandInWebApi::Storage},
    {"GET", R"(/oxel/v1/-/devices/([^/]+)/services)", StandInWebApi::Services},
    {"POST", R"(/oxel/v1/([^/]+)/devices/([^/]+)/storage)", StandInWebApi::PutStorage},
};

// The routes' patterns, compiled once for the answers handed over in process.
const std::vector<std::regex>& routePatterns() {
    // A local static is built once even when several threads arrive together. Entry i belongs to
    // kRoutes[i], which answer relies on.
    static const std::vector<std::regex> patterns = [] {
        std::vector<std::regex> compiled;
        for (const Route& route : kRoutes)
            compiled.emplace_back(route.pattern);
        return compiled;
    }();
    return patterns;
}

// Header names in lower case; of names alike but for case, the last one's value.
template <typename Headers>
std::map<std::string, std::string> lowerNames(const Headers& headers) {
    std::map<std::string, std::string> lowered;
    for (const auto& header : headers)
        lowered[lower(header.first)] = header.second;
    return lowered;
}

}  // namespace

// The result passed around inside the class; answer turns it into a public Reply, the handlers in
// addRoutes into an HTTP response.
struct StandInWebApi::Answer {
    int status = 200;
    std::string body;
};

StandInWebApi::StandInWebApi(std::string clientCredential) : clientCredential_(std::move(clientCredential)) {
    // No lock is taken, as no other thread can know the object yet. The first pair is numbered 1
    // and 2, as in "access-1-" and "refresh-2-" followed by random digits, and newToken adds both
    // to the secrets itself.
    accessToken_ = newToken("access");
    refreshToken_ = newToken("refresh");
    keys_[WatchDeviceId] = kDefaultKey;
    // Reads the member, because the parameter has been moved from.
    secrets_.insert({clientCredential_, kDefaultKey, kDefaultKeyHex});
}

// Goes through stop() rather than leaving it to the member's destruction, so that answers waiting
// in holdBack are woken first.
StandInWebApi::~StandInWebApi() {
    stop();
}

bool StandInWebApi::start(const std::string& folder) {
    // The time-out also bounds the TLS handshake and the reading of a
    // request, which a loaded machine stretches far beyond a second; a
    // shorter one resets the client's connection.
    return https_.start(folder, "Throwaway Web API CA", std::chrono::seconds(10),
                        [this](httplib::Server& server) { addRoutes(server); });
}

// The flag is set under the mutex so that a thread in holdBack can't check it, miss the
// notification and sleep on. The mutex is released before https_.stop(), since requests still
// being answered need it to finish.
void StandInWebApi::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
    }
    stopping_.notify_all();
    https_.stop();
}

std::string StandInWebApi::caFile() const {
    return https_.caFile();
}

std::string StandInWebApi::host() const {
    return "127.0.0.1:" + std::to_string(https_.port());
}

// Clears the expired mark, which belonged to the token being replaced. The earlier pair stays
// among the secrets.
void StandInWebApi::setTokens(const std::string& accessToken, const std::string& refreshToken) {
    std::lock_guard<std::mutex> lock(mutex_);
    accessToken_ = accessToken;
    refreshToken_ = refreshToken;
    accessExpired_ = false;
    secrets_.insert({accessToken, refreshToken});
}

std::string StandInWebApi::accessToken() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return accessToken_;
}

std::string StandInWebApi::refreshToken() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return refreshToken_;
}

void StandInWebApi::expireAccessToken() {
    std::lock_guard<std::mutex> lock(mutex_);
    accessExpired_ = true;
}

void StandInWebApi::setAlwaysUnauthorized(bool always) {
    std::lock_guard<std::mutex> lock(mutex_);
    alwaysUnauthorized_ = always;
}

// Until a non-empty user name is set here, answerToken refuses the password grant.
void StandInWebApi::setAccount(const std::string& userName, const std::string& password) {
    std::lock_guard<std::mutex> lock(mutex_);
    userName_ = userName;
    password_ = password;
    secrets_.insert(password);
}

void StandInWebApi::setKey(const std::string& deviceId, const std::string& base64Key) {
    std::lock_guard<std::mutex> lock(mutex_);
    keys_[deviceId] = base64Key;
    secrets_.insert(base64Key);
}

// The reply stays in force for later requests until clearReply, but a request with a wrong bearer
// still gets its 401.
void StandInWebApi::setReply(Endpoint endpoint, const Reply& reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[endpoint] = reply;
}

void StandInWebApi::clearReply(Endpoint endpoint) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[endpoint].reset();
}

// Held threads are woken to work out their deadline again, counted from their own arrival: cutting
// 5 s to 1 s after 2 s releases them at once, while a longer delay keeps them waiting.
void StandInWebApi::setDelay(Endpoint endpoint, std::chrono::milliseconds delay) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        delays_[endpoint] = delay;
    }
    stopping_.notify_all();
}

// Requests are counted on arrival, so one that is still held back or is about to be refused is
// included.
int StandInWebApi::count(Endpoint endpoint) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(received_[endpoint].size());
}

// Returns a copy, so the caller can go through it while the server's threads add more.
std::vector<StandInWebApi::Received> StandInWebApi::received(Endpoint endpoint) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_[endpoint];
}

std::vector<std::string> StandInWebApi::secrets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> all;
    for (const std::string& secret : secrets_) {
        // An empty string is found in any text, so it would spoil a search for leaked secrets.
        if (!secret.empty())
            all.push_back(secret);
    }
    return all;
}

// Called with the mutex held, except from the constructor. The counter alone keeps one server's
// tokens apart; the random part makes them hard to mistake for another server's.
std::string StandInWebApi::newToken(const char* prefix) {
    static std::mt19937_64 generator{std::random_device{}()};
    // Sixteen hex digits for 64 bits, and the terminating zero.
    char random[17];
    std::snprintf(random, sizeof random, "%016llx", static_cast<unsigned long long>(generator()));
    const std::string token = std::string(prefix) + "-" + std::to_string(++tokenCount_) + "-" + random;
    secrets_.insert(token);
    return token;
}

void StandInWebApi::holdBack(Endpoint endpoint) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The delay is read again whenever it changes: a test that has done what
    // the hold was for lets the held answers go at once.
    const auto arrived = std::chrono::steady_clock::now();
    // Loops because a wake-up may be spurious or meant for another endpoint's delay. The wait
    // releases the mutex, so other requests and the setters go on meanwhile. With a delay of zero
    // the first pass leaves at once.
    while (!stopped_) {
        const auto until = arrived + delays_[endpoint];
        if (std::chrono::steady_clock::now() >= until)
            break;
        stopping_.wait_until(lock, until);
    }
}

// The client's credential and content type are checked before a canned reply applies, so such a
// reply can't hide wrong headers. A granted request replaces both tokens, which makes a refresh
// token good for one use.
StandInWebApi::Answer StandInWebApi::answerToken(const Received& request) {
    auto header = [&request](const char* name) {
        auto it = request.headers.find(name);
        return it == request.headers.end() ? std::string() : it->second;
    };
    if (header("authorization") != "Basic " + clientCredential_)
        return Answer{401, R"({"errors":[{"errorType":"invalid_client"}]})"};
    if (header("content-type") != "application/x-www-form-urlencoded")
        return Answer{400, R"({"errors":[{"errorType":"invalid_request"}]})"};

    std::lock_guard<std::mutex> lock(mutex_);
    if (replies_[Token])
        return Answer{replies_[Token]->status, replies_[Token]->body};
    const std::map<std::string, std::string> form = parseForm(request.body);
    auto field = [&form](const char* name) {
        auto it = form.find(name);
        return it == form.end() ? std::string() : it->second;
    };
    // A missing field reads as empty. Without the test for a non-empty user name, a request
    // lacking both account fields would match an account that was never set.
    const std::string grant = field("grant_type");
    const bool granted =
        (grant == "refresh_token" && field("refresh_token") == refreshToken_) ||
        (grant == "password" && !userName_.empty() && field("username") == userName_ && field("password") == password_);
    if (!granted)
        return Answer{400, R"({"errors":[{"errorType":"invalid_grant"}]})"};
    accessToken_ = newToken("access");
    refreshToken_ = newToken("refresh");
    accessExpired_ = false;
    return Answer{200, R"({"access_token":")" + accessToken_ + R"(","expires_in":28800,"refresh_token":")" +
                           refreshToken_ + R"(","scope":"settings","token_type":"Bearer","user_id":"ABC12"})"};
}

StandInWebApi::Answer StandInWebApi::answerAuthorized(Endpoint endpoint, const Received& request,
                                                      const std::string& deviceId) {
    // Held through the whole switch, so storageBody and reserve must not lock it themselves:
    // std::mutex is not recursive.
    std::lock_guard<std::mutex> lock(mutex_);
    auto authorization = request.headers.find("authorization");
    const bool bearerValid = authorization != request.headers.end() &&
                             authorization->second == "Bearer " + accessToken_ && !accessExpired_;
    if (alwaysUnauthorized_ || !bearerValid)
        return Answer{401, kUnauthorized};
    if (replies_[endpoint])
        return Answer{replies_[endpoint]->status, replies_[endpoint]->body};
    switch (endpoint) {
    case Profile:
        return Answer{200, kProfile};
    case Devices:
        return Answer{200, kDevices};
    case Keys: {
        auto key = keys_.find(deviceId);
        if (key == keys_.end())
            return Answer{404, R"({"errors":[{"errorType":"not_found"}]})"};
        return Answer{200, R"({"data":{"attributes":{"primaryKey":{"key":")" + key->second + R"("}}}})"};
    }
    case Storage:
        return Answer{200, storageBody(false)};
    case Services:
        return Answer{200, storageBody(true)};
    case PutStorage:
        return reserve(deviceId, request.body);
    // Token does not get here, as respond sends it to answerToken.
    default:
        return Answer{500, "{}"};
    }
}

// Replacing the listing counts as a change: the version moves on, and a reservation that still
// names the former one is refused.
void StandInWebApi::setStorageServices(const std::vector<StorageService>& services) {
    std::lock_guard<std::mutex> lock(mutex_);
    storageServices_ = services;
    ++storageVersion_;
}

std::vector<StandInWebApi::StorageService> StandInWebApi::storageServices() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return storageServices_;
}

std::optional<StandInWebApi::StorageService> StandInWebApi::storageService(const std::string& id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const StorageService& service : storageServices_) {
        if (service.id == id)
            return service;
    }
    return std::nullopt;
}

std::string StandInWebApi::storageVersion() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::to_string(storageVersion_);
}

void StandInWebApi::moveStorageVersion() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++storageVersion_;
}

// Replaces whatever is left of an earlier count; reserve uses up one for each well-formed
// reservation.
void StandInWebApi::moveStorageVersionBeforeReservations(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    staleReservations_ = count;
}

void StandInWebApi::setStorageFull(bool full) {
    std::lock_guard<std::mutex> lock(mutex_);
    storageFull_ = full;
}

// Called with the mutex held. The version is written in quotes, the form in which reserve expects
// it back, and the figures as plain numbers. The details rename "serviceId" to "id" and add
// further fields.
std::string StandInWebApi::storageBody(bool withDetails) const {
    std::string body = R"({"totalBytes":)" + std::to_string(totalBytes_) + R"(,"storageVersion":")" +
                       std::to_string(storageVersion_) + R"(","services":[)";
    for (size_t i = 0; i < storageServices_.size(); ++i) {
        const StorageService& service = storageServices_[i];
        body += std::string(i ? "," : "") + (withDetails ? R"({"id":")" : R"({"serviceId":")") + service.id +
                R"(","serviceName":")" + service.name + R"(","allocatedBytes":)" +
                std::to_string(service.allocatedBytes) + R"(,"numEntities":)" + std::to_string(service.numEntities);
        if (withDetails) {
            body += R"(,"appId":"app-)" + service.id + R"(","logoUrl":"https://static.invalid/)" + service.id +
                    R"(.png","entityType":"track","storageBarColorCode":"#00B0B9","isActivated":true)";
        }
        body += "}";
    }
    return body + "]}";
}

// Called with the mutex held.
StandInWebApi::Answer StandInWebApi::reserve(const std::string& serviceId, const std::string& body) {
    // Compiled once: a regex costs far more to build than to run.
    static const std::regex entitiesField(R"("numEntities":(\d+))");
    static const std::regex bytesField(R"("reservedBytes":(\d+))");
    static const std::regex versionField(R"re("version":"([^"]*)")re");
    std::smatch entities;
    std::smatch bytes;
    std::smatch version;
    // The fields are searched for in the text rather than parsed as JSON, so their order is free
    // but no space may follow a colon. A malformed body is refused before it can use up a stale
    // reservation.
    if (!std::regex_search(body, entities, entitiesField) || !std::regex_search(body, bytes, bytesField) ||
        !std::regex_search(body, version, versionField))
        return Answer{400, R"({"error":{"errorCode":1000,"message":"malformed"}})"};
    // With a count of 1 and version 7, a request naming "7" moves the version to 8 and is refused;
    // a retry naming "8" passes and leaves 9.
    if (staleReservations_ > 0) {
        --staleReservations_;
        ++storageVersion_;
    }
    if (version[1].str() != std::to_string(storageVersion_))
        return Answer{400, R"({"error":{"errorCode":1001,"message":"stale version"}})"};
    // Comes after the version check, so only a client with the current version learns that there
    // is no space.
    if (storageFull_)
        return Answer{400, R"({"error":{"errorCode":1011,"message":"no space"}})"};
    auto service = std::find_if(storageServices_.begin(), storageServices_.end(),
                                [&serviceId](const StorageService& s) { return s.id == serviceId; });
    // insert may move the elements, so the iterator it returns replaces the old one. The zero
    // figures are overwritten just below.
    if (service == storageServices_.end())
        service = storageServices_.insert(storageServices_.end(), StorageService{serviceId, "Music", 0, 0});
    // Sets the figures rather than adding to them, so repeating a reservation does not double it.
    service->allocatedBytes = std::stoull(bytes[1].str());
    service->numEntities = std::stoi(entities[1].str());
    // Moved on before the listing is built, so the 201 body carries the version that the next
    // reservation must name.
    ++storageVersion_;
    return Answer{201, storageBody(false)};
}

// Does the routing that the HTTP library does for the handlers. For
// "/v1/me/devices/1001/keys.json?keyType=x" the path matches the fourth route, and 1001 and x are
// handed to respond.
StandInWebApi::Reply StandInWebApi::answer(const std::string& method, const std::string& target,
                                           const std::map<std::string, std::string>& headers,
                                           const std::string& body) {
    const std::size_t question = target.find('?');
    // Without a '?' the position is npos, and substr then takes the whole target.
    const std::string path = target.substr(0, question);
    const std::map<std::string, std::string> query =
        question == std::string::npos ? std::map<std::string, std::string>() : parseForm(target.substr(question + 1));
    const auto keyType = query.find("keyType");
    for (std::size_t i = 0; i < std::size(kRoutes); ++i) {
        std::smatch matches;
        if (method != kRoutes[i].method || !std::regex_match(path, matches, routePatterns()[i]))
            continue;
        const Answer answer =
            respond(kRoutes[i].endpoint, Received{method, target, lowerNames(headers), body},
                    matches.size() > 1 ? matches[1].str() : std::string(),
                    keyType == query.end() ? std::string() : keyType->second);
        return Reply{answer.status, answer.body};
    }
    // A request that no route takes is neither recorded nor delayed.
    return Reply{404, std::string()};
}

StandInWebApi::Answer StandInWebApi::respond(Endpoint endpoint, const Received& request, const std::string& deviceId,
                                             const std::string& keyType) {
    {
        // Recorded before the wait, so a test can see by count() that a request has arrived while
        // its answer is held. The lock ends with this block because holdBack and the answering
        // methods take it again.
        std::lock_guard<std::mutex> lock(mutex_);
        received_[endpoint].push_back(request);
    }
    holdBack(endpoint);
    if (endpoint == Token)
        return answerToken(request);
    // Checked ahead of the bearer and of a canned reply, so a wrong or missing keyType gets 400
    // even when the token is invalid.
    if (endpoint == Keys && keyType != kKeyType)
        return Answer{400, R"({"errors":[{"errorType":"validation"}]})"};
    return answerAuthorized(endpoint, request, deviceId);
}

void StandInWebApi::addRoutes(httplib::Server& server) {
    for (const Route& route : kRoutes) {
        // Copied into the handler, which runs after this loop has ended.
        const Endpoint endpoint = route.endpoint;
        auto handler = [this, endpoint](const httplib::Request& request, httplib::Response& response) {
            // get_param_value gives an empty string for a missing keyType, just as answer does, so
            // both ways in behave alike.
            const Answer answer =
                respond(endpoint, Received{request.method, request.target, lowerNames(request.headers), request.body},
                        request.matches.size() > 1 ? request.matches[1].str() : std::string(),
                        request.get_param_value("keyType"));
            response.status = answer.status;
            response.set_content(answer.body, "application/json");
        };
        if (std::string(route.method) == "POST")
            server.Post(route.pattern, handler);
        else
            server.Get(route.pattern, handler);
    }
}

}  // namespace testpeers
