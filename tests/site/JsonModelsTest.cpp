/*
 * Checks the JSON text that the site's models write and read, the reply readers that fill those
 * models from web API answers, and the lookups in JsonHelpers. The common rule is that unusable
 * input gives empty values and not a failure, down to a single member of the wrong type. Round
 * trips matter as well, because a value taken from a reply is later read back from the model's own
 * text and must come out unchanged.
 */
#include "site/ErrorCode.h"
#include "site/JsonHelpers.h"
#include "site/OAuth.h"
#include "site/TrackerInfo.h"
#include "site/UserInfo.h"
#include "site/WebApiReplies.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// An ASSERT can't be used in a function that returns a value, so a failed parse is recorded and
// the test carries on with whatever root holds.
Json::Value parsed(const std::string& text) {
    Json::Value root;
    EXPECT_TRUE(MV::JsonHelpers::parse(text, root)) << text;
    return root;
}

// Sets every field the tests compare. The quotes in the ssid force the writer to escape them and
// the reader to undo it.
Site::TrackerInfo fullTracker() {
    Site::TrackerInfo tracker;
    tracker.data.version = "W1";
    tracker.data.deviceId = "1001";
    tracker.data.wireId = "0A1B2C3D";
    tracker.data.ipAddress = "192.168.1.20";
    tracker.data.ssid = "Home \"Net\"";
    tracker.data.psk = "a1b2c3d4e5f60718293a4b5c6d7e8f90";
    tracker.data.features = {"WIFI", "MUSIC"};
    return tracker;
}

TEST(JsonModelsTest, OAuthWritesBothTokensAndIsValidOnlyWithBoth) {
    // Both members are written even when empty, unlike the tracker's, and the text ends in a
    // newline. Tests of the saved pair compare against exactly this text.
    EXPECT_EQ("{\"accessToken\":\"\",\"refreshToken\":\"\"}\n", Site::OAuth().toJson());
    EXPECT_EQ("{\"accessToken\":\"a\",\"refreshToken\":\"r\"}\n", Site::OAuth("a", "r").toJson());

    EXPECT_FALSE(Site::OAuth("", "").isValid());
    EXPECT_FALSE(Site::OAuth("a", "").isValid());
    EXPECT_FALSE(Site::OAuth("", "r").isValid());
    EXPECT_TRUE(Site::OAuth("a", "r").isValid());

    Site::OAuth read;
    read.fromJson(Site::OAuth("a", "r").toJson());
    EXPECT_EQ("a", read.accessToken);
    EXPECT_EQ("r", read.refreshToken);

    Site::UserInfo user;
    user.fromJson(Site::UserInfo("Ann", "ABC12").toJson());
    EXPECT_EQ("Ann", user.name);
    EXPECT_EQ("ABC12", user.userId);
}

TEST(JsonModelsTest, UnusableTextEmptiesEveryModel) {
    // Valid JSON that isn't an object, such as an array or null, counts as unusable just like
    // broken text. The 5000 brackets are nested too deeply to be read.
    const std::string texts[] = {"", "not json", "[1,2]", "\"text\"", "null", "{\"accessToken\":",
                                 std::string(5000, '[')};
    for (const std::string& text : texts) {
        // Each model starts out filled, so a value left over from before the read would show.
        Site::OAuth oauth("a", "r");
        oauth.fromJson(text);
        EXPECT_TRUE(oauth.accessToken.empty() && oauth.refreshToken.empty()) << text.substr(0, 20);
        Site::UserInfo user("Ann", "ABC12");
        user.fromJson(text);
        EXPECT_TRUE(user.name.empty() && user.userId.empty()) << text.substr(0, 20);
        Site::TrackerInfo tracker = fullTracker();
        tracker.fromJson(text);
        EXPECT_EQ("null\n", tracker.toJson()) << text.substr(0, 20);
    }

    // A member of the wrong type reads as empty, its neighbour as it is.
    Site::OAuth oauth;
    oauth.fromJson(R"({"accessToken":42,"refreshToken":"r"})");
    EXPECT_EQ("", oauth.accessToken);
    EXPECT_EQ("r", oauth.refreshToken);
}

TEST(JsonModelsTest, TrackerWritesOnlyWhatIsSetAndReadsFeaturesAsASortedSet) {
    // With no field set there is no object to write, so the text is null and not an empty pair of
    // braces.
    EXPECT_EQ("null\n", Site::TrackerInfo().toJson());

    Site::TrackerInfo keyOnly;
    keyOnly.data.psk = "00ff";
    EXPECT_EQ("{\"psk\":\"00ff\"}\n", keyOnly.toJson());

    Site::TrackerInfo read;
    // Of the six features, the number, the empty string and the null are dropped and the repeated
    // MUSIC is merged, which leaves two. The numeric wireId reads as empty and is therefore
    // missing when the tracker is written again.
    read.fromJson(R"({"version":"W1","features":["MUSIC",5,"","MUSIC","WIFI",null],"wireId":7})");
    EXPECT_EQ((std::set<std::string>{"MUSIC", "WIFI"}), read.data.features);
    EXPECT_EQ("", read.data.wireId);
    EXPECT_EQ("{\"features\":[\"MUSIC\",\"WIFI\"],\"version\":\"W1\"}\n", read.toJson());

    const Site::TrackerInfo full = fullTracker();
    Site::TrackerInfo copy;
    copy.fromJson(full.toJson());
    EXPECT_EQ(full.toJson(), copy.toJson());
    // Equal texts alone would not reveal a field that the writer leaves out both times, so these
    // are compared directly.
    EXPECT_EQ(full.data.ssid, copy.data.ssid);
    EXPECT_EQ(full.data.psk, copy.data.psk);
    EXPECT_EQ(full.data.features, copy.data.features);
}

TEST(JsonModelsTest, MusicFeatureNeedsAVersionAndTheExactName) {
    struct Case {
        std::string version;
        std::set<std::string> features;
        bool music;
    } const cases[] = {
        {"W1", {"MUSIC", "WIFI"}, true},
        {"", {"MUSIC"}, false},
        {"W1", {"music"}, false},
        {"W1", {}, false},
    };
    for (const Case& c : cases) {
        Site::TrackerInfo tracker;
        tracker.data.version = c.version;
        tracker.data.features = c.features;
        EXPECT_EQ(c.music, tracker.hasMusicFeature()) << c.version;
    }
}

TEST(JsonModelsTest, DescriptionTellsOnlyWhetherThereIsAKeyAndItsLength) {
    struct Case {
        std::string psk;
        std::string shown;
    } const cases[] = {
        {"", "<not set>"},
        {"abcd", "<set, 4 chars>"},
        {"a1b2c3d4e5f60718293a4b5c6d7e8f90", "<set, 32 chars>"},
    };
    for (const Case& c : cases) {
        Site::TrackerInfo tracker = fullTracker();
        tracker.data.psk = c.psk;
        // The key is shown by its length alone, so abcd gives 4 chars. The ssid's quotes appear as
        // they are, since this is plain text and not JSON.
        EXPECT_EQ("version=W1, deviceId=1001, wireId=0A1B2C3D, ip=192.168.1.20, ssid=Home \"Net\", psk=" + c.shown,
                  describeTrackerInfo(tracker));
    }
}

TEST(JsonModelsTest, UserIdsAndNetworkNamesReadFromTheWebApiComeBackTheSameFromTheStore) {
    // As the reply's JSON has them: UTF-8 is kept, anything else is refused.
    struct Case {
        // Pasted into the reply between quotes. A double backslash thus reaches the parser as a
        // JSON escape, while a hex escape puts a raw byte there.
        std::string json;
        // Empty where the text is refused: FF never occurs in UTF-8, a lone C3 is cut short, C0 AF
        // is overlong, udc00 is half a surrogate pair, ED A0 80 encodes a surrogate, and F4 90 80
        // 80 lies above U+10FFFF. A replacement character sent as such is ordinary text and stays.
        std::string read;
    } const cases[] = {
        {"Zo\xC3\xAB", "Zo\xC3\xAB"},
        {"\\u00fc\\ud83d\\ude00", "\xC3\xBC\xF0\x9F\x98\x80"},
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},
        {"a\\u0000b", std::string("a\0b", 3)},
        {"Net\xFF", ""},
        {"\xC3", ""},
        {"\xC0\xAF", ""},
        {"\\udc00", ""},
        {"\xED\xA0\x80", ""},
        {"\xF4\x90\x80\x80", ""},
    };
    for (const Case& c : cases) {
        const auto profile =
            Site::WebApiReplies::profile(parsed("{\"user\":{\"displayName\":\"Ann\",\"userKey\":\"" + c.json + "\"}}"));
        // A refused string empties its own field; the record around it still has to arrive.
        ASSERT_TRUE(profile.value) << c.json;
        EXPECT_EQ(c.read, profile.value->userId) << c.json;
        Site::UserInfo stored;
        stored.fromJson(profile.value->toJson());
        EXPECT_EQ(profile.value->userId, stored.userId) << c.json;

        // Fails each key lookup it is asked for. The device must be listed all the same.
        const auto noKey = [](const std::string&) { return Site::Result<std::string>::fromError(Site::UnexpectedReply); };
        const auto devices = Site::WebApiReplies::devices(
            parsed("[{\"deviceVersion\":\"7\",\"id\":\"1\",\"ssid\":\"" + c.json + "\"}]"), noKey);
        ASSERT_TRUE(devices.value && devices.value->size() == 1) << c.json;
        EXPECT_EQ(c.read, devices.value->front().data.ssid) << c.json;
        Site::TrackerInfo tracker;
        tracker.fromJson(devices.value->front().toJson());
        EXPECT_EQ(devices.value->front().data.ssid, tracker.data.ssid) << c.json;
    }
}

TEST(JsonModelsTest, LookupsNeverFailAndReadOnlyTheirOwnType) {
    const Json::Value root = parsed(
        R"({"number":12,"digits":"12","big":4294967296,"negative":-5,"low":-2147483649,"real":3.7,"whole":5.0,)"
        R"("yes":true,"text":"t","list":[1,"a",{}],"object":{"k":1},"empty":{},"huge":1e30})");

    // Nothing is converted to text: the number 12 reads as empty, and the quoted 12 reads as it
    // stands.
    EXPECT_EQ("", MV::JsonHelpers::getString(root, "number"));
    EXPECT_EQ("12", MV::JsonHelpers::getString(root, "digits"));
    EXPECT_EQ("a", MV::JsonHelpers::getString(root["list"], 1));
    EXPECT_EQ("", MV::JsonHelpers::getString(root["list"], 0));
    EXPECT_EQ("", MV::JsonHelpers::getString(root["list"], 9));
    EXPECT_EQ("", MV::JsonHelpers::getString(root["list"], "text"));

    EXPECT_EQ(12, MV::JsonHelpers::getInt(root, "number"));
    EXPECT_EQ(-5, MV::JsonHelpers::getInt(root, "negative"));
    // Needs an integer that fits an int. 4294967296 is 2 to the 32nd, -2147483649 is one below the
    // smallest int, and 5.0 counts as a real although it is whole.
    for (const char* key : {"digits", "big", "low", "real", "whole", "yes", "missing"})
        EXPECT_EQ(0, MV::JsonHelpers::getInt(root, key)) << key;

    EXPECT_EQ(12u, MV::JsonHelpers::getUInt64(root, "number"));
    EXPECT_EQ(4294967296u, MV::JsonHelpers::getUInt64(root, "big"));
    // More lenient than getInt: 3.7 is cut to 3 and true reads as 1. Strings, negative numbers and
    // values too large, such as 1e30, still give 0.
    EXPECT_EQ(3u, MV::JsonHelpers::getUInt64(root, "real"));
    EXPECT_EQ(1u, MV::JsonHelpers::getUInt64(root, "yes"));
    for (const char* key : {"negative", "digits", "list", "object", "huge", "missing"})
        EXPECT_EQ(0u, MV::JsonHelpers::getUInt64(root, key)) << key;

    EXPECT_TRUE(MV::JsonHelpers::getBool(root, "yes"));
    EXPECT_FALSE(MV::JsonHelpers::getBool(root, "text"));
    EXPECT_FALSE(MV::JsonHelpers::getBool(root, "number"));

    EXPECT_EQ(1, MV::JsonHelpers::getObject(root, "object")["k"].asInt());
    for (const char* key : {"missing", "list", "text", "empty"}) {
        // A failed lookup gives an empty object, not null, so callers can go on looking things up
        // in the result.
        const Json::Value object = MV::JsonHelpers::getObject(root, key);
        EXPECT_TRUE(object.isObject() && object.empty()) << key;
    }
    EXPECT_TRUE(MV::JsonHelpers::getObject(root["list"], 2).isObject());
    EXPECT_TRUE(MV::JsonHelpers::getObject(root["list"], 0).empty());
    EXPECT_EQ(3u, MV::JsonHelpers::getArray(root, "list").size());
    EXPECT_TRUE(MV::JsonHelpers::getArray(root, "object").isArray());
    EXPECT_TRUE(MV::JsonHelpers::getArray(root, "object").empty());
    EXPECT_TRUE(MV::JsonHelpers::getValue(root["list"], "text").isNull());

    // Text nested beyond the reader's limit is not JSON, not a crash.
    Json::Value deep;
    EXPECT_FALSE(MV::JsonHelpers::parse(std::string(100000, '['), deep));
}

}  // namespace
