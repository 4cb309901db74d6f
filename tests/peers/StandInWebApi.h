#pragma once

#include "tests/peers/ThrowawayHttpsServer.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace testpeers {

// A stand-in for the maker's web API: HTTPS on a free port of 127.0.0.1 with a
// certificate signed by a throwaway CA that openssl makes at start.
//
// It honours one token pair at a time. "/oauth2/token" checks the client's
// Basic credential and the form's content type, and trades the current
// refresh token (grant "refresh_token") or the configured account (grant
// "password") for a new pair. Every other endpoint wants "Bearer <access>"
// and otherwise answers 401. Default answers:
//   GET  /v1/me/profile.json                      {"user":{"displayName":"Ann","userKey":"ABC12"}}
//   GET  /v1/me/devices.json                      one music watch "1001" and one element without a version
//   GET  /v1/me/devices/<id>/keys.json?keyType=HJEBJAHP_LJBFD   the key set for <id>, else 404
//   GET  /oxel/v1/-/devices/<wireId>/storage      storage version "7", one service: the music feature's
//   GET  /oxel/v1/-/devices/<wireId>/services     the same with the services' details
//   POST /oxel/v1/<serviceId>/devices/<wireId>/storage   a reservation, see below
// The storage is kept: a reservation with the current version sets the
// service's figures (adding the service when it is new), moves the version on
// by one and answers 201 with the new listing; one with another version is
// answered 400 without an error code, and while the storage is full 400 with
// the error code 1011 ("no space").
// Switches replace an endpoint's answer (after the credential checks), delay
// it, refuse the current access token once, or refuse every bearer.
class StandInWebApi {
public:
    enum Endpoint { Token, Profile, Devices, Keys, Storage, Services, PutStorage, EndpointCount };

    struct Reply {
        int status = 200;
        std::string body;
    };

    struct StorageService {
        std::string id;
        std::string name;
        uint64_t allocatedBytes = 0;
        int numEntities = 0;
    };

    struct Received {
        std::string method;
        // Path and query as sent.
        std::string target;
        // Names in lower case.
        std::map<std::string, std::string> headers;
        std::string body;
    };

    // The music watch of the default device list.
    static constexpr const char* WatchDeviceId = "1001";
    static constexpr const char* WatchWireId = "0A1B2C3D";
    // The storage service id the music feature reserves the watch's room with.
    static constexpr const char* MusicServiceId = "a197e51a-c5dc-42dc-a48b-d7cae22d0ddd";

    explicit StandInWebApi(std::string clientCredential);
    ~StandInWebApi();
    StandInWebApi(const StandInWebApi&) = delete;
    StandInWebApi& operator=(const StandInWebApi&) = delete;

    // Makes the certificates in the folder and starts serving; false when
    // either fails.
    bool start(const std::string& folder);
    void stop();
    std::string caFile() const;
    // "127.0.0.1:<port>".
    std::string host() const;

    // The pair the server honours from now on.
    void setTokens(const std::string& accessToken, const std::string& refreshToken);
    std::string accessToken() const;
    std::string refreshToken() const;
    // The current access token is answered 401 until a refresh replaces it.
    void expireAccessToken();
    // Every bearer is answered 401.
    void setAlwaysUnauthorized(bool always);
    // The account of the password grant.
    void setAccount(const std::string& userName, const std::string& password);
    // The Base64 key that the keys endpoint hands out for a device id.
    void setKey(const std::string& deviceId, const std::string& base64Key);

    // The services of the storage listing, in order.
    void setStorageServices(const std::vector<StorageService>& services);
    std::vector<StorageService> storageServices() const;
    // The service of the storage listing with this id, if it lists one.
    std::optional<StorageService> storageService(const std::string& id) const;
    std::string storageVersion() const;
    // Moves the version on, as a change by another client does.
    void moveStorageVersion();
    // The version moves on before each of the next reservations, which
    // therefore arrive with a stale one.
    void moveStorageVersionBeforeReservations(int count);
    // Every reservation is answered "no space" while set.
    void setStorageFull(bool full);

    void setReply(Endpoint endpoint, const Reply& reply);
    void clearReply(Endpoint endpoint);
    // Holds the endpoint's answers back (cut short by stop()); a new delay
    // applies to the answers already held as well.
    void setDelay(Endpoint endpoint, std::chrono::milliseconds delay);

    // Answers a request handed over in process as the server answers it over
    // HTTPS, delays and switches included; 404 for a method and path that no
    // endpoint serves. The target is the path and query as sent.
    Reply answer(const std::string& method, const std::string& target,
                 const std::map<std::string, std::string>& headers, const std::string& body);

    int count(Endpoint endpoint) const;
    std::vector<Received> received(Endpoint endpoint) const;
    // Every token, password, credential and key (Base64 and hexadecimal) the
    // server has known: none of them may ever be logged.
    std::vector<std::string> secrets() const;

private:
    struct Answer;

    void addRoutes(httplib::Server& server);
    // Keeps the request, holds it back as set and answers it; the device id
    // (or service id) is the path's first variable part.
    Answer respond(Endpoint endpoint, const Received& request, const std::string& deviceId,
                   const std::string& keyType);
    Answer answerToken(const Received& request);
    Answer answerAuthorized(Endpoint endpoint, const Received& request, const std::string& deviceId);
    std::string newToken(const char* prefix);
    std::string storageBody(bool withDetails) const;
    Answer reserve(const std::string& serviceId, const std::string& body);
    void holdBack(Endpoint endpoint);

    std::string clientCredential_;

    mutable std::mutex mutex_;
    std::condition_variable stopping_;
    bool stopped_ = false;
    std::string accessToken_;
    std::string refreshToken_;
    bool accessExpired_ = false;
    bool alwaysUnauthorized_ = false;
    std::string userName_;
    std::string password_;
    std::map<std::string, std::string> keys_;
    std::array<std::optional<Reply>, EndpointCount> replies_;
    std::array<std::chrono::milliseconds, EndpointCount> delays_{};
    std::array<std::vector<Received>, EndpointCount> received_;
    std::set<std::string> secrets_;
    unsigned tokenCount_ = 0;
    uint64_t totalBytes_ = 2000000000;
    int storageVersion_ = 7;
    // The music feature's reservation, under the service id it reserves with.
    std::vector<StorageService> storageServices_{{MusicServiceId, "Music", 500000000, 12}};
    int staleReservations_ = 0;
    bool storageFull_ = false;
    // Last, so that it stops serving before the state above goes.
    ThrowawayHttpsServer https_;
};

}  // namespace testpeers
