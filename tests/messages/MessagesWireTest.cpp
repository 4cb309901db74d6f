/*
 * Pins the byte layout of the protobuf messages, so that a change to a field number, type or
 * required mark shows up as a failed comparison. One group of tests fills messages and compares
 * the serialized bytes; the other parses handwritten bytes and checks acceptance, presence and
 * defaults. In those bytes a tag is the field number times 8 plus the wire type: 0x08 is field 1
 * as a varint, 0x12 is field 2 with a length in front.
 */
#include "messages/AnalyticsMessage.pb.h"
#include "messages/ClientMessage.pb.h"
#include "messages/ClientMessageRoles.h"
#include "messages/LogMessage.pb.h"
#include "messages/LogSettingsMessage.pb.h"
#include "messages/ProxySettingsMessage.pb.h"
#include "messages/ServiceMessage.pb.h"
#include "messages/ServiceStatusMessage.pb.h"

#include <gtest/gtest.h>

#include <string>

using namespace TavrinoMessages;

namespace {

// Builds the string byte by byte, so zero bytes are kept where a plain string literal would end.
std::string bytes(std::initializer_list<int> values) {
    std::string result;
    for (int value : values)
        result.push_back(static_cast<char>(value));
    return result;
}

TEST(MessagesWireTest, FirstMessagesOfEachRoleCarryTheTypeEvenWhenItIsTheDefault) {
    ClientMessage message;
    message.mutable_jsapirequest()->set_json("{}");
    // The request set above must vanish: only the type remains in the output. The later calls on
    // the same message then check that the type is replaced.
    setClientTypeLogger(message);
    EXPECT_EQ(bytes({0x08, 0x04}), message.SerializeAsString());
    setClientTypeLogSettings(message);
    EXPECT_EQ(bytes({0x08, 0x01}), message.SerializeAsString());
    setClientTypeAnalytics(message);
    EXPECT_EQ(bytes({0x08, 0x05}), message.SerializeAsString());

    ClientMessage listener;
    listener.set_type(StatusListener);
    // The type has the value 0, its default, and is still written because it was set explicitly.
    EXPECT_EQ(bytes({0x08, 0x00}), listener.SerializeAsString());
}

TEST(MessagesWireTest, PageRequestCarriesTypeAndJson) {
    ClientMessage message;
    message.set_type(JSAPIRequest);
    message.mutable_jsapirequest()->set_json("{}");
    // 0x1a is field 3 with 4 bytes, which hold field 1 (0x0a) with the 2 bytes of the JSON.
    EXPECT_EQ(bytes({0x08, 0x03, 0x1a, 0x04, 0x0a, 0x02, '{', '}'}), message.SerializeAsString());
}

TEST(MessagesWireTest, LogMessageWritesTypeZeroExplicitly) {
    LogMessage message;
    message.set_text("a");
    message.set_time("03/05 07:04:09");
    message.set_type(Info);
    // 0x0e is 14, the length of the time text. The final 0x18, 0x00 is field 3 with the value 0.
    std::string expected = bytes({0x0a, 0x01, 'a', 0x12, 0x0e}) + "03/05 07:04:09" + bytes({0x18, 0x00});
    EXPECT_EQ(expected, message.SerializeAsString());
}

TEST(MessagesWireTest, StatusWritesFieldFourLastAndEachDongleAsItsOwnField) {
    ServiceStatusMessage status;
    // Set first on purpose: the output follows the field numbers, not the order of the calls.
    status.set_flag4(true);
    ServiceStatusMessage_Dongle* dongle = status.add_dongles();
    dongle->set_kind(WirelessDongle);
    dongle->set_firmware_major(2);
    status.add_dongles()->set_kind(UsbCable);
    status.mutable_sync_status()->set_syncing(true);
    status.set_proxy_authorization_requested(true);

    std::string expected = bytes({0x0a, 0x04, 0x08, 0x01, 0x10, 0x02,  // dongle 1
                                  0x0a, 0x02, 0x08, 0x03,              // dongle 2
                                  0x12, 0x02, 0x08, 0x01,              // sync_status
                                  0x18, 0x01,                          // proxy_authorization_requested
                                  0x20, 0x01});                        // flag4
    EXPECT_EQ(expected, status.SerializeAsString());
}

TEST(MessagesWireTest, ProxySettingsLayout) {
    ProxySettingsMessage message;
    message.set_proxy_configured(true);
    ProxySettingsMessage_ProxyParams* service = message.mutable_service_proxy();
    service->set_connection_flags(2);
    service->set_proxy_server("h:8");
    service->set_remember_credentials(true);
    message.mutable_webview_proxy()->set_connection_flags(1);
    message.set_locale("de");
    // The service proxy takes 9 bytes: 2 for the flags (0x18), 5 for the server (0x2a, length 3,
    // text) and 2 for the remember mark (0x40).
    std::string expected = bytes({0x08, 0x01,                                        // proxy_configured
                                  0x12, 0x09, 0x18, 0x02, 0x2a, 0x03, 'h', ':', '8', 0x40, 0x01,
                                  0x1a, 0x02, 0x18, 0x01,                            // webview_proxy
                                  0x22, 0x02, 'd', 'e'});                            // locale
    EXPECT_EQ(expected, message.SerializeAsString());
}

TEST(MessagesWireTest, DefaultsOfAbsentFields) {
    LogSettingsMessage settings;
    EXPECT_EQ(LogSettingsMessage::Query, settings.command());
    // Reading a default does not make a field present, so the required command still counts as
    // missing.
    EXPECT_FALSE(settings.IsInitialized());
    ServiceStatusMessage_Dongle dongle;
    // The default kind is 1 on the wire, not 0; a dongle of kind 0 is refused in the parse cases
    // below.
    EXPECT_EQ(WirelessDongle, dongle.kind());
    ServiceStatusMessage_SyncStatus sync;
    EXPECT_EQ(WirelessDongle, sync.kind());
    LogMessage log;
    EXPECT_EQ(Info, log.type());
    EXPECT_FALSE(log.has_type());
    ClientMessage client;
    EXPECT_EQ(StatusListener, client.type());
    EXPECT_TRUE(client.IsInitialized());
    EXPECT_TRUE(AnalyticsMessage().IsInitialized());
}

TEST(MessagesWireTest, TypeNamesJoinTheLevelsWithDots) {
    EXPECT_EQ("TavrinoMessages.ServiceStatusMessage.SyncStatus", ServiceStatusMessage_SyncStatus().GetTypeName());
    EXPECT_EQ("TavrinoMessages.ClientMessage.UIResponse.ProxyParams",
              ClientMessage_UIResponse_ProxyParams().GetTypeName());
    EXPECT_EQ("TavrinoMessages.LogMessage", LogMessage().GetTypeName());
}

// One parse attempt. Status needs field 4 (0x20), so cases aimed at another part include it, and a
// refusal then comes from that part alone. A required enum with an unknown value counts as
// missing, which is why kinds 0 and 4 fail. An empty string still counts as present: 0x12, 0x00
// satisfies string2. In the truncated case 0x0a announces 4 bytes and only 2 follow. 0x1d is field
// 3 with the four-byte wire type instead of a varint, so it is skipped as unknown.
struct StatusParseCase {
    const char* name;
    std::string wire;
    bool parses;
};

class StatusParseTest : public testing::TestWithParam<StatusParseCase> {};

TEST_P(StatusParseTest, AcceptsOnlyValidStatuses) {
    ServiceStatusMessage status;
    EXPECT_EQ(GetParam().parses, status.ParseFromString(GetParam().wire)) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Wire, StatusParseTest,
    testing::Values(
        StatusParseCase{"flag4 only", bytes({0x20, 0x00}), true},
        StatusParseCase{"without flag4", bytes({0x18, 0x01}), false},
        StatusParseCase{"dongle of kind 0", bytes({0x0a, 0x02, 0x08, 0x00, 0x20, 0x01}), false},
        StatusParseCase{"dongle of kind 4", bytes({0x0a, 0x02, 0x08, 0x04, 0x20, 0x01}), false},
        StatusParseCase{"dongle without kind", bytes({0x0a, 0x02, 0x10, 0x01, 0x20, 0x01}), false},
        StatusParseCase{"sync status without syncing", bytes({0x12, 0x02, 0x10, 0x01, 0x20, 0x01}), false},
        StatusParseCase{"tracker without string2", bytes({0x12, 0x06, 0x08, 0x01, 0x1a, 0x02, 0x0a, 0x00, 0x20, 0x01}),
                        false},
        StatusParseCase{"tracker with string2", bytes({0x12, 0x06, 0x08, 0x01, 0x1a, 0x02, 0x12, 0x00, 0x20, 0x01}),
                        true},
        StatusParseCase{"cut short inside a field", bytes({0x20, 0x01, 0x0a, 0x04, 0x08, 0x01}), false},
        StatusParseCase{"unknown field skipped", bytes({0x20, 0x01, 0x38, 0x07}), true},
        StatusParseCase{"known field of another wire type skipped", bytes({0x20, 0x01, 0x1d, 1, 2, 3, 4}), true}),
    [](const testing::TestParamInfo<StatusParseCase>& info) {
        // Test names may hold only letters, digits and underscores, so "flag4 only" becomes
        // "flag4_only". Two names that differ only in other characters would collide.
        std::string name = info.param.name;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(MessagesWireTest, SyncKindOutsideTheEnumIsDroppedAndTheRestAccepted) {
    ServiceStatusMessage status;
    // Inside sync_status, 0x10, 0x07 is the kind with the unknown value 7. The kind is optional
    // here, so it ends up unset and the message stays valid, unlike a dongle's required kind.
    ASSERT_TRUE(status.ParseFromString(bytes({0x12, 0x04, 0x08, 0x01, 0x10, 0x07, 0x18, 0x01, 0x20, 0x00})));
    EXPECT_TRUE(status.sync_status().syncing());
    EXPECT_FALSE(status.sync_status().has_kind());
    EXPECT_TRUE(status.proxy_authorization_requested());
}

TEST(MessagesWireTest, ServiceMessageWithoutResponseIsValidAndReadsEmpty) {
    ServiceMessage message;
    ASSERT_TRUE(message.ParseFromString(std::string()));
    EXPECT_FALSE(message.has_jsapiresponse());
    // Reading an absent submessage yields its default instance, so no presence check is needed
    // first.
    EXPECT_EQ("", message.jsapiresponse().json());

    ASSERT_TRUE(message.ParseFromString(bytes({0x22, 0x04, 0x0a, 0x02, '[', ']'})));
    EXPECT_EQ("[]", message.jsapiresponse().json());
    // Length 0 makes the response present but empty, which differs from leaving it out.
    EXPECT_FALSE(message.ParseFromString(bytes({0x22, 0x00}))) << "a response needs its json";
}

TEST(MessagesWireTest, ParsingClearsTheTargetFirst) {
    LogSettingsMessage message;
    ASSERT_TRUE(message.ParseFromString(bytes({0x08, 0x03, 0x10, 0x01})));
    EXPECT_TRUE(message.keep_logs());
    // Without keep_logs in the new bytes, the value from the first parse would remain if parsing
    // merged into the target.
    ASSERT_TRUE(message.ParseFromString(bytes({0x08, 0x01})));
    EXPECT_FALSE(message.has_keep_logs());
    EXPECT_FALSE(message.ParseFromString(bytes({0x08, 0x09}))) << "command outside the enum is missing";
}

}  // namespace
