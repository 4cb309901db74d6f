#include "site/API.h"
#include "site/AuthenticationManager.h"
#include "tests/support/SiteTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using testpeers::StandInWebApi;

namespace {

class APITest : public sitetest::WebApiTest {
protected:
    void SetUp() override {
        WebApiTest::SetUp();
        if (HasFatalFailure())
            return;
        manager_ = std::make_shared<Site::AuthenticationManager>(
            Site::OAuth(webApi_->accessToken(), webApi_->refreshToken()));
        api_ = Site::API::create(0, handler_, manager_);
    }

    std::shared_ptr<Site::AuthenticationManager> manager_;
    std::shared_ptr<Site::API> api_;
};

TEST_F(APITest, ProfileIsTheUserObjectsNameAndKey) {
    const Site::Result<Site::UserInfo> profile = api_->getProfile(Site::CancellationCheck());
    ASSERT_TRUE(profile.value);
    EXPECT_FALSE(profile.error);
    EXPECT_EQ("Ann", profile.value->name);
    EXPECT_EQ("ABC12", profile.value->userId);

    // The key is what makes a profile usable: a user object without a name is accepted, but one
    // without a key is an unexpected reply, as are a user that is no object and a body that is not
    // JSON.
    struct Case {
        std::string body;
        std::optional<int> error;
        std::string name;
    } const cases[] = {
        {R"({"user":{"userKey":"K1"}})", std::nullopt, ""},
        {"{}", Site::UnexpectedReply, ""},
        {R"({"user":{}})", Site::UnexpectedReply, ""},
        {R"({"user":"Ann"})", Site::UnexpectedReply, ""},
        {"<html>", Site::UnexpectedReply, ""},
    };
    for (const Case& c : cases) {
        webApi_->setReply(StandInWebApi::Profile, {200, c.body});
        const Site::Result<Site::UserInfo> result = api_->getProfile(Site::CancellationCheck());
        EXPECT_EQ(c.error, result.error) << c.body;
        // Exactly one of value and error is set, so callers may test either.
        EXPECT_EQ(!c.error, result.value.has_value()) << c.body;
    }
}

TEST_F(APITest, DevicesComeWithTheKeyOfEachMusicWatch) {
    const Site::Result<std::vector<Site::TrackerInfo>> devices = api_->getDevices(Site::CancellationCheck());
    ASSERT_TRUE(devices.value);
    // The element without a version is left out.
    ASSERT_EQ(1u, devices.value->size());
    const Site::TrackerInfo::Data& watch = devices.value->front().data;
    EXPECT_EQ("W1", watch.version);
    EXPECT_EQ("1001", watch.deviceId);
    EXPECT_EQ("0A1B2C3D", watch.wireId);
    EXPECT_EQ("127.0.0.1", watch.ipAddress);
    EXPECT_EQ("TestNet", watch.ssid);
    EXPECT_EQ((std::set<std::string>{"MUSIC", "WIFI"}), watch.features);
    EXPECT_EQ("a1b2c3d4e5f60718293a4b5c6d7e8f90", watch.psk);
    // One request for one listed watch: the key comes from a separate call that getDevices makes
    // by itself.
    ASSERT_EQ(1, webApi_->count(StandInWebApi::Keys));
    EXPECT_EQ("/v1/me/devices/1001/keys.json?keyType=HJEBJAHP_LJBFD", webApi_->received(StandInWebApi::Keys)[0].target);

    // The server sends the key in base64 and the client hands it on as lower-case hex: "Cv8="
    // decodes to the bytes 0A FF and becomes "0aff".
    webApi_->setKey("1001", "Cv8=");
    EXPECT_EQ("0aff", api_->getMusicKey("1001", Site::CancellationCheck()).value.value_or(""));
}

TEST_F(APITest, DeviceListShapesAndKeyFailures) {
    // Of the five elements three survive: 1001, 1002 and 1003. The one with id 7 has no version
    // and "text" is no object. 1002 has no MUSIC feature and 1003 has no feature list at all, yet
    // both stay in the result.
    const std::string twoWatches =
        R"([{"deviceVersion":"W1","id":"1001","features":["MUSIC"]},{"id":"7","features":["MUSIC"]},)"
        R"({"deviceVersion":"B2","id":"1002","features":["WIFI"]},"text",{"deviceVersion":"W3","id":"1003"}])";
    struct Case {
        const char* name;
        std::string devices;
        std::optional<StandInWebApi::Reply> keys;
        std::optional<int> error;
        std::size_t count;
        // Key expected for the first watch; empty where the list is still delivered without one.
        std::string psk;
    } const cases[] = {
        {"object root", R"({"devices":[]})", std::nullopt, Site::UnexpectedReply, 0, ""},
        {"empty list", "[]", std::nullopt, std::nullopt, 0, ""},
        {"not JSON", "devices", std::nullopt, Site::UnexpectedReply, 0, ""},
        {"mixed elements", twoWatches, std::nullopt, std::nullopt, 3, "a1b2c3d4e5f60718293a4b5c6d7e8f90"},
        {"key missing in reply", twoWatches, StandInWebApi::Reply{200, R"({"data":{}})"}, std::nullopt, 3, ""},
        {"key request refused", twoWatches, StandInWebApi::Reply{403, "{}"}, std::nullopt, 3, ""},
        {"key not found", twoWatches, StandInWebApi::Reply{404, "{}"}, Site::NotCarriedOut, 0, ""},
        {"key server error", twoWatches, StandInWebApi::Reply{500, "{}"}, Site::NotCarriedOut, 0, ""},
    };
    for (const Case& c : cases) {
        webApi_->setReply(StandInWebApi::Devices, {200, c.devices});
        if (c.keys)
            webApi_->setReply(StandInWebApi::Keys, *c.keys);
        else
            webApi_->clearReply(StandInWebApi::Keys);
        const Site::Result<std::vector<Site::TrackerInfo>> result = api_->getDevices(Site::CancellationCheck());
        EXPECT_EQ(c.error, result.error) << c.name;
        if (c.error)
            continue;
        ASSERT_TRUE(result.value) << c.name;
        ASSERT_EQ(c.count, result.value->size()) << c.name;
        if (c.count > 0) {
            // First and last id together show that the order of the reply is kept.
            EXPECT_EQ("1001", result.value->front().data.deviceId) << c.name;
            EXPECT_EQ(c.psk, result.value->front().data.psk) << c.name;
            EXPECT_EQ("1003", result.value->back().data.deviceId) << c.name;
        }
    }
}

TEST_F(APITest, StorageAndServicesReplies) {
    const Site::Result<Site::DeviceStorage> storage = api_->getStorage("0A1B2C3D", Site::CancellationCheck());
    ASSERT_TRUE(storage.value);
    EXPECT_EQ(2000000000u, storage.value->totalBytes);
    EXPECT_EQ("7", storage.value->storageVersion);
    ASSERT_EQ(1u, storage.value->services.size());
    EXPECT_EQ(StandInWebApi::MusicServiceId, storage.value->services[0].serviceId);
    EXPECT_EQ("Music", storage.value->services[0].serviceName);
    EXPECT_EQ(500000000u, storage.value->services[0].allocatedBytes);
    EXPECT_EQ(12, storage.value->services[0].numEntities);
    // Storage is addressed by the wire id, not by the device id used for the key request.
    EXPECT_EQ("/oxel/v1/-/devices/0A1B2C3D/storage", webApi_->received(StandInWebApi::Storage)[0].target);

    const Site::Result<Site::DeviceServices> services = api_->getServices("0A1B2C3D", Site::CancellationCheck());
    ASSERT_TRUE(services.value);
    ASSERT_EQ(1u, services.value->services.size());
    const Site::ServiceInfo& music = services.value->services[0];
    EXPECT_EQ(StandInWebApi::MusicServiceId, music.serviceId);
    EXPECT_EQ(std::string("app-") + StandInWebApi::MusicServiceId, music.appId);
    EXPECT_EQ(std::string("https://static.invalid/") + StandInWebApi::MusicServiceId + ".png", music.logoUrl);
    EXPECT_EQ("track", music.entityType);
    EXPECT_EQ("#00B0B9", music.storageBarColorCode);
    EXPECT_TRUE(music.isActivated);
    EXPECT_EQ("/oxel/v1/-/devices/0A1B2C3D/services", webApi_->received(StandInWebApi::Services)[0].target);

    // Elements without an id are skipped, numbers that are not unsigned read as 0.
    webApi_->setReply(StandInWebApi::Storage,
                      {200, R"({"totalBytes":-1,"storageVersion":"7","services":[{"serviceName":"No id"},)"
                            R"({"serviceId":"s","allocatedBytes":"5","numEntities":[1]},3]})"});
    const Site::Result<Site::DeviceStorage> odd = api_->getStorage("0A1B2C3D", Site::CancellationCheck());
    ASSERT_TRUE(odd.value);
    EXPECT_EQ(0u, odd.value->totalBytes);
    ASSERT_EQ(1u, odd.value->services.size());
    EXPECT_EQ(0u, odd.value->services[0].allocatedBytes);
    EXPECT_EQ(0, odd.value->services[0].numEntities);

    webApi_->setReply(StandInWebApi::Services,
                      {200, R"({"storageVersion":"7","services":[{"serviceId":"music"},{"id":"x","isActivated":"true"}]})"});
    const Site::Result<Site::DeviceServices> stringFlag = api_->getServices("0A1B2C3D", Site::CancellationCheck());
    // The two replies name the id differently: storage entries carry "serviceId", service entries
    // "id". The element with "serviceId" is therefore skipped here and just "x" remains. Its flag
    // is the text "true" and not a JSON boolean, so it reads as false.
    ASSERT_TRUE(stringFlag.value);
    ASSERT_EQ(1u, stringFlag.value->services.size());
    EXPECT_EQ("x", stringFlag.value->services[0].serviceId);
    EXPECT_FALSE(stringFlag.value->services[0].isActivated);

    // What these bodies share is that none has a storageVersion given as a string: it is absent,
    // it is a number, the root is an array, or the text is not JSON. Both calls need the version
    // and refuse the reply without it, unlike a bad byte count, which is merely read as 0.
    for (const char* body : {R"({"totalBytes":5,"services":[]})", R"({"storageVersion":7})", "[]", "storage"}) {
        webApi_->setReply(StandInWebApi::Storage, {200, body});
        webApi_->setReply(StandInWebApi::Services, {200, body});
        EXPECT_EQ(Site::UnexpectedReply, api_->getStorage("0A1B2C3D", Site::CancellationCheck()).error) << body;
        EXPECT_EQ(Site::UnexpectedReply, api_->getServices("0A1B2C3D", Site::CancellationCheck()).error) << body;
    }
}

TEST_F(APITest, AReservationIsPostedForTheServiceOnTheDevice) {
    Site::ServiceStorage reservation;
    reservation.serviceId = StandInWebApi::MusicServiceId;
    // Deliberately above the 32-bit limit of 4294967295. Cut to 32 bits it would arrive as
    // 5000000000 - 4294967296 = 705032704, so the comparisons below catch a narrow type on the way
    // out or back.
    reservation.allocatedBytes = 5000000000u;
    reservation.numEntities = 30;
    const Site::Result<Site::DeviceStorage> reserved =
        api_->putStorage("0A1B2C3D", reservation, "7", Site::CancellationCheck());
    ASSERT_TRUE(reserved.value);
    // The request names the version it was based on, "7", and the answer carries the next one. A
    // caller has to continue with the returned version.
    EXPECT_EQ("8", reserved.value->storageVersion);
    ASSERT_EQ(1u, reserved.value->services.size());
    EXPECT_EQ(5000000000u, reserved.value->services[0].allocatedBytes);
    EXPECT_EQ(30, reserved.value->services[0].numEntities);

    std::vector<StandInWebApi::Received> sent = webApi_->received(StandInWebApi::PutStorage);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("POST", sent[0].method);
    EXPECT_EQ(std::string("/oxel/v1/") + StandInWebApi::MusicServiceId + "/devices/0A1B2C3D/storage", sent[0].target);
    // The body is compared byte for byte, including the key order and the final newline, so a
    // change of JSON writer or its settings shows up here. The amount is sent as "reservedBytes",
    // although replies call it "allocatedBytes".
    EXPECT_EQ("{\"numEntities\":30,\"reservedBytes\":5000000000,\"version\":\"7\"}\n", sent[0].body);
    EXPECT_EQ("Bearer " + webApi_->accessToken(), sent[0].headers["authorization"]);
    // No content type is sent with the body.
    EXPECT_EQ(0u, sent[0].headers.count("content-type"));
}

TEST_F(APITest, ErrorStatusesMapToTheirCodes) {
    struct Case {
        StandInWebApi::Reply reply;
        int error;
    } const cases[] = {
        {{400, R"({"error":{"errorCode":1011,"message":"storage full"}})"}, Site::ErrorCode1011},
        {{400, R"({"error":{"errorCode":1012}})"}, Site::BadRequest},
        {{400, R"({"error":{"errorCode":"1011"}})"}, Site::BadRequest},
        {{400, R"({"errorCode":1011})"}, Site::BadRequest},
        {{400, "storage full"}, Site::BadRequest},
        {{403, "{}"}, Site::Refused},
        {{407, "{}"}, Site::Refused},
        {{404, "{}"}, Site::NotCarriedOut},
        {{500, "{}"}, Site::NotCarriedOut},
        {{204, ""}, Site::NotCarriedOut},
    };
    Site::ServiceStorage reservation;
    reservation.serviceId = StandInWebApi::MusicServiceId;
    for (const Case& c : cases) {
        webApi_->setReply(StandInWebApi::PutStorage, c.reply);
        EXPECT_EQ(c.error, api_->putStorage("0A1B2C3D", reservation, "7", Site::CancellationCheck()).error)
            << c.reply.status << " " << c.reply.body;
    }

    // Replaces the normal answers for good, so it has to come after the table.
    webApi_->setAlwaysUnauthorized(true);
    EXPECT_EQ(Site::Unauthorized, api_->getProfile(Site::CancellationCheck()).error);
}

TEST_F(APITest, WithoutAnAuthenticationManagerNothingIsSent) {
    // With no manager there is nothing to sign with, so calls end as Unauthorized locally; the
    // zero counts below prove that no request left the client.
    const std::shared_ptr<Site::API> api = Site::API::create(0, handler_, nullptr);
    EXPECT_EQ(Site::Unauthorized, api->getProfile(Site::CancellationCheck()).error);
    EXPECT_EQ(Site::Unauthorized, api->getDevices(Site::CancellationCheck()).error);
    EXPECT_EQ(Site::Unauthorized, api->getStorage("0A1B2C3D", Site::CancellationCheck()).error);
    EXPECT_EQ(0, webApi_->count(StandInWebApi::Profile) + webApi_->count(StandInWebApi::Devices) +
                     webApi_->count(StandInWebApi::Storage));

    // A temporary manager with a pair that is not valid signs nothing either.
    const auto temporary = Site::AuthenticationManager::create();
    // A refresh token alone is not enough: with an empty access token the pair is not valid and
    // the call fails in the same way as without a manager.
    temporary->setCredentials(Site::OAuth("", webApi_->refreshToken()));
    EXPECT_EQ(Site::Unauthorized, Site::API::create(0, handler_, temporary)->getDevices(Site::CancellationCheck()).error);
}

TEST_F(APITest, TheCallersCheckCancelsASlowCall) {
    // Long enough that the answer cannot arrive before the check stops the call; a client that
    // ignored the check would return a storage value after the delay instead of Cancelled.
    webApi_->setDelay(StandInWebApi::Storage, std::chrono::seconds(20));
    const Site::Result<Site::DeviceStorage> result = api_->getStorage("0A1B2C3D", [this] {
        // The check goes on being asked while the answer is held back: it
        // stops the call once the request has reached the stand-in, however
        // long the way there takes.
        return webApi_->count(StandInWebApi::Storage) == 0 ? MV::CancellationResult::Continue
                                                           : MV::CancellationResult::Cancel;
    });
    EXPECT_EQ(Site::Cancelled, result.error);
    // Still one request: a cancelled call is not sent again.
    EXPECT_EQ(1, webApi_->count(StandInWebApi::Storage));
}

}  // namespace
