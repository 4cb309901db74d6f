/*
 * Drives the service channels against a fake service, with a window that records posted codes in
 * place of a real owner. A test opens the pipe and sends a first message whose type gives the
 * connection its role; from then on sendToRole can push raw bytes to that connection. Answers
 * arrive asynchronously, so a test waits for a posted code, a cached value or a counter of the
 * service before it checks state. Codes and counters add up over a whole test, so the expected
 * numbers include what earlier steps caused.
 */
#include "messages/ClientMessage.pb.h"
#include "messages/ClientMessageRoles.h"
#include "messages/LogSettingsMessage.pb.h"
#include "messages/ProxySettingsMessage.pb.h"
#include "messages/ServiceStatusMessage.pb.h"
#include "platform/ErrorText.h"
#include "servicelink/PipeLogSettingsMessageHandler.h"
#include "servicelink/PipeProxySettingsMessageHandler.h"
#include "servicelink/PipeServiceMessageHandler.h"
#include "servicelink/ServiceStatusListener.h"
#include "tests/peers/FakeSyncService.h"
#include "tests/servicelink/RecordingWindow.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace TavrinoMessages;
using testpeers::FakeSyncService;
using testsupport::waitFor;

namespace {

const char* const kPipeName = "\\\\.\\pipe\\MovaroTavrino";
constexpr unsigned kReady = 0x800E;
constexpr unsigned kLost = 0x800F;

// Appends value by value so that zero bytes are kept; a string built from a literal such as
// "\x18\x00" would end at the zero.
std::string bytes(std::initializer_list<int> values) {
    std::string result;
    for (int value : values)
        result.push_back(static_cast<char>(value));
    return result;
}

// Gives the bytes of a message with nothing but its type. Sent first on a connection, it makes the
// service count that connection under the role, as openConnections and sendToRole need.
std::string roleMessage(ClientType type) {
    ClientMessage message;
    message.set_type(type);
    return message.SerializeAsString();
}

// A request carries its type together with its payload, so the first one sent also settles the
// role of the connection and no separate role message is needed.
std::string pageRequest(const std::string& json) {
    ClientMessage message;
    message.set_type(JSAPIRequest);
    message.mutable_jsapirequest()->set_json(json);
    return message.SerializeAsString();
}

// Matches the whole line, not a part of it. The line travels to the service over a connection, so
// callers poll this through waitFor instead of asking once.
bool logged(const FakeSyncService& service, const std::string& text) {
    for (const FakeSyncService::LogLine& line : service.logLines())
        if (line.text == text)
            return true;
    return false;
}

// The sync service on the real socket and an owner window.
class ServiceChannelsTest : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test waits on a service that
    // did not start.
    void SetUp() override { ASSERT_TRUE(service_.start()); }

    FakeSyncService service_;
    // The channels are locals of the test bodies and hold a pointer to this window; as a fixture
    // member it outlives them.
    RecordingWindow window_;
};

// Stands outside the fixture so that no service is started and the pipe name leads nowhere. The
// comparison covers the full line, with the number 2 and the text for FileNotFound.
TEST(ServiceChannelsNoServiceTest, OpenPipeWritesTheCreateFileErrorAndFails) {
    ServiceStatusListener listener(kReady, kLost, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(listener.openPipe(kPipeName));
    std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ("PipeMessageHandler::openPipe: CreateFile() returned error 2: " +
                  platform::errorText(platform::WinError::FileNotFound) + "\n",
              written);
    EXPECT_FALSE(listener.isConnected());
    EXPECT_FALSE(listener.sendData("x")) << "no messenger yet";
}

TEST_F(ServiceChannelsTest, OpenPipeOnAConnectedChannelOpensNothing) {
    ServiceStatusListener listener(kReady, kLost, &window_);
    ASSERT_TRUE(listener.openPipe(kPipeName));
    // The second call reports success because the channel is already connected; the connection
    // count of 1 below shows that it did not connect again.
    ASSERT_TRUE(listener.openPipe(kPipeName));
    ASSERT_TRUE(listener.sendData(roleMessage(StatusListener)));
    // Waiting for the first message makes sure that the service has accepted the connection before
    // connections are counted.
    ASSERT_TRUE(waitFor([&] { return service_.firstMessages().size() == 1; }));
    // In protobuf's encoding 0x08 is the tag of field 1 as a varint and 0x00 its value, so the
    // type is sent even though StatusListener is 0.
    EXPECT_EQ(bytes({0x08, 0x00}), service_.firstMessages()[0]);
    EXPECT_EQ(1, service_.connectionCount());
    EXPECT_FALSE(listener.sendData(std::string())) << "an empty message is not sent";
}

TEST_F(ServiceChannelsTest, StatusListenerKeepsTheLastValidStatus) {
    ServiceStatusListener listener(kReady, kLost, &window_);
    EXPECT_TRUE(listener.hasDongles()) << "dongles count as present until the service says otherwise";
    EXPECT_FALSE(listener.isSyncing());
    EXPECT_EQ(0, listener.getSyncState());

    ServiceStatusMessage first;
    // A status has to carry flag4, whatever its value; false is as good as true for being
    // accepted.
    first.set_flag4(false);
    ServiceStatusMessage_Dongle* dongle = first.add_dongles();
    dongle->set_kind(WirelessDongle);
    dongle->set_firmware_major(3);
    dongle->set_firmware_minor(14);
    first.add_dongles()->set_kind(UsbCable);
    first.mutable_sync_status()->set_syncing(true);
    first.mutable_sync_status()->set_kind(UsbCable);
    first.set_proxy_authorization_requested(true);
    // The script as the service plays it on connecting: a valid status, then
    // one without flag4, which must leave the first in place.
    service_.setStatusScript({first.SerializeAsString(), bytes({0x18, 0x00})});

    ASSERT_TRUE(listener.openPipe(kPipeName));
    ASSERT_TRUE(listener.sendData(roleMessage(StatusListener)));
    // Each scripted message causes a post, the dropped one included. Waiting for 2 instead of 1
    // means that the getters below are read after the bad message has arrived, and so show that it
    // changed nothing.
    ASSERT_TRUE(waitFor([&] { return window_.count(kReady) == 2; }));
    std::vector<ServiceStatusListener::Dongle> dongles = listener.getDongles();
    ASSERT_EQ(2u, dongles.size());
    EXPECT_EQ(WirelessDongle, dongles[0].kind);
    EXPECT_EQ(3, dongles[0].firmwareMajor);
    EXPECT_EQ(14, dongles[0].firmwareMinor);
    EXPECT_EQ(UsbCable, dongles[1].kind);
    // The second dongle was added with a kind only, so its firmware number reads as 0.
    EXPECT_EQ(0, dongles[1].firmwareMajor);
    EXPECT_TRUE(listener.hasDongles());
    EXPECT_TRUE(listener.isSyncing());
    EXPECT_EQ(UsbCable, listener.getSyncState());
    EXPECT_TRUE(listener.takeProxyAuthorizationRequest());
    EXPECT_FALSE(listener.takeProxyAuthorizationRequest()) << "taken once per status that set it";
    EXPECT_FALSE(listener.popMessage()) << "the listener consumed what it parsed";
    EXPECT_TRUE(waitFor([&] { return logged(service_, "[ServiceStatusListener] Dropped a message that does not parse (2 bytes)"); }));

    // No sync_status: syncing and kind stay; no dongles: none present.
    ServiceStatusMessage second;
    second.set_flag4(true);
    service_.sendToRole(StatusListener, second.SerializeAsString());
    // The count goes on from the two scripted messages, so this status brings it to 3.
    ASSERT_TRUE(waitFor([&] { return window_.count(kReady) == 3; }));
    EXPECT_FALSE(listener.hasDongles());
    EXPECT_TRUE(listener.getDongles().empty());
    EXPECT_TRUE(listener.isSyncing());
    EXPECT_EQ(UsbCable, listener.getSyncState());
    // The request of the first status was taken above and this status brings no new one.
    EXPECT_FALSE(listener.takeProxyAuthorizationRequest());

    // sync_status without kind, and a kind outside the enum: kind 0.
    for (const std::string& sync : {bytes({0x12, 0x02, 0x08, 0x00, 0x20, 0x00}),
                                    bytes({0x12, 0x04, 0x08, 0x01, 0x10, 0x09, 0x18, 0x01, 0x20, 0x00})}) {
        // Taken before sending, so the wait below ends with the post for this very message and not
        // with an earlier one.
        const int before = window_.count(kReady);
        service_.sendToRole(StatusListener, sync);
        ASSERT_TRUE(waitFor([&] { return window_.count(kReady) == before + 1; }));
        EXPECT_EQ(0, listener.getSyncState());
    }
    // The second message of the loop is the last one applied: it reports syncing and asks for
    // proxy authorization. The request is still there because the loop reads nothing but the kind.
    EXPECT_TRUE(listener.isSyncing());
    EXPECT_TRUE(listener.takeProxyAuthorizationRequest());
}

TEST_F(ServiceChannelsTest, LossIsPostedOnceAndSendingIsSwallowedUntilReopened) {
    ServiceStatusListener listener(kReady, kLost, &window_);
    ASSERT_TRUE(listener.openPipe(kPipeName));
    ASSERT_TRUE(listener.sendData(roleMessage(StatusListener)));
    // sendData returning true does not mean that the service has read the message. The drop waits
    // until the service counts the connection under its role.
    ASSERT_TRUE(waitFor([&] { return service_.openConnections(StatusListener) == 1; }));

    service_.dropConnections();
    ASSERT_TRUE(waitFor([&] { return window_.count(kLost) == 1; }));
    EXPECT_FALSE(listener.isConnected());
    // Compare the channel that was never opened, where sendData returns false: after a loss it
    // returns true though nothing is delivered, so the result is no proof of delivery. isConnected
    // tells the two states apart.
    EXPECT_TRUE(listener.sendData(roleMessage(StatusListener))) << "the stopped messenger swallows it";

    // The service goes away and comes back; the channel reconnects only when asked.
    service_.stop();
    testing::internal::CaptureStderr();
    // Since the loss left the channel unconnected, openPipe makes a real attempt here instead of
    // returning true at once.
    EXPECT_FALSE(listener.openPipe(kPipeName));
    // Only the fixed part of the line is checked; the error number is left open.
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("CreateFile() returned error"));
    ASSERT_TRUE(service_.start());
    ASSERT_TRUE(listener.openPipe(kPipeName));
    ASSERT_TRUE(listener.sendData(roleMessage(StatusListener)));
    ASSERT_TRUE(waitFor([&] { return service_.openConnections(StatusListener) == 1; }));
    // The counters of the service outlast stop() and start(). The connection before the loss and
    // the reopened one make 2; the failed attempt between them adds none.
    EXPECT_EQ(2, service_.connectionCount());
    EXPECT_EQ(2u, service_.firstMessages().size()) << "the swallowed send reached nobody";
    // received() leaves out the first message of a connection, so it stays empty when only role
    // messages were sent.
    EXPECT_TRUE(service_.received(StatusListener).empty());

    listener.closePipe();
    ASSERT_TRUE(waitFor([&] { return service_.openConnections(StatusListener) == 0; }));
    EXPECT_EQ(1, window_.count(kLost)) << "closing is no loss";
}

TEST_F(ServiceChannelsTest, ZeroLengthMessageFromTheServiceEndsTheConnectionAsALoss) {
    ServiceStatusListener listener(kReady, kLost, &window_);
    ASSERT_TRUE(listener.openPipe(kPipeName));
    ASSERT_TRUE(listener.sendData(roleMessage(StatusListener)));
    ASSERT_TRUE(waitFor([&] { return service_.openConnections(StatusListener) == 1; }));

    // Sent only after the service counts the connection under the role, since sendToRole picks its
    // target by role.
    service_.sendToRole(StatusListener, std::string());
    ASSERT_TRUE(waitFor([&] { return window_.count(kLost) == 1; }));
    EXPECT_FALSE(listener.isConnected());
    EXPECT_EQ(0, window_.count(kReady)) << "an empty message is no message";
    EXPECT_FALSE(listener.popMessage());
    ASSERT_TRUE(waitFor([&] { return service_.openConnections(StatusListener) == 0; }))
        << "the client closes its end";

    // A loss of this kind does not spoil the object: the same listener connects again and takes
    // its role again.
    ASSERT_TRUE(listener.openPipe(kPipeName));
    ASSERT_TRUE(listener.sendData(roleMessage(StatusListener)));
    ASSERT_TRUE(waitFor([&] { return service_.openConnections(StatusListener) == 1; }));
    listener.closePipe();
    EXPECT_EQ(1, window_.count(kLost)) << "one loss, reported once";
}

TEST_F(ServiceChannelsTest, LogSettingsChannelCachesTheServicesAnswer) {
    PipeLogSettingsMessageHandler channel(0x800C, 0x800D, &window_);
    // The getter returns an optional: this checks that no value is known, while the dereferenced
    // checks below look at the value itself.
    EXPECT_FALSE(channel.getKeepLogs());
    ASSERT_TRUE(channel.openPipe(kPipeName));
    ClientMessage first;
    setClientTypeLogSettings(first);
    ASSERT_TRUE(channel.sendMessage(first));

    // Set before the query goes out, so that the answer has to be true and can't be mistaken for a
    // default of false.
    service_.setKeepLogs(true);
    LogSettingsMessage query;
    query.set_command(LogSettingsMessage::Query);
    ASSERT_TRUE(channel.sendMessage(query));
    ASSERT_TRUE(waitFor([&] { return channel.getKeepLogs().has_value(); }));
    EXPECT_TRUE(*channel.getKeepLogs());

    // Without the reset the next wait would end at once on the value of the first answer, before
    // the service has dealt with the new command.
    channel.resetKeepLogs();
    EXPECT_FALSE(channel.getKeepLogs());
    LogSettingsMessage set;
    set.set_command(LogSettingsMessage::SetKeepLogs);
    set.set_keep_logs(false);
    ASSERT_TRUE(channel.sendMessage(set));
    ASSERT_TRUE(waitFor([&] { return channel.getKeepLogs().has_value(); }));
    EXPECT_FALSE(*channel.getKeepLogs());
    // The cached answer and the service's own setting are checked apart: the command must have
    // changed the service, not just the cache.
    EXPECT_FALSE(service_.keepLogs());

    // A message that does not parse keeps the value; an answer without
    // keep_logs empties it.
    service_.sendToRole(LogSettings, bytes({0x10, 0x01}));
    service_.sendToRole(LogSettings, bytes({0x08, 0x01}));
    // Four posts: the answers to the query and to the set command, then the two raw messages, of
    // which the one that does not parse is posted as well.
    ASSERT_TRUE(waitFor([&] { return window_.count(0x800C) == 4; }));
    EXPECT_FALSE(channel.getKeepLogs());
    EXPECT_EQ(bytes({0x08, 0x01}), service_.firstMessages().at(0));
}

TEST_F(ServiceChannelsTest, PageRequestsAreEchoedWhateverTheirSize) {
    PipeServiceMessageHandler channel(0x800C, 0x800D, &window_);
    ASSERT_TRUE(channel.openPipe(kPipeName));
    // The JSON texts are 7, 4094, 10002 and 1048578 bytes long. Protobuf adds a tag and a length,
    // which takes the second message past 4096 bytes.
    const std::vector<std::string> requests = {"{\"a\":1}", "[\"" + std::string(4090, 'x') + "\"]",
                                               "\"" + std::string(10000, 'y') + "\"",
                                               "\"" + std::string(1024 * 1024, 'z') + "\""};
    for (const std::string& json : requests)
        ASSERT_TRUE(channel.sendData(pageRequest(json)));
    // All requests are sent before an answer is taken, so the channel has to hold four answers at
    // once.
    ASSERT_TRUE(waitFor([&] { return window_.count(0x800C) == static_cast<int>(requests.size()); }));
    for (const std::string& json : requests) {
        // Answers come out oldest first, in the order of the requests.
        std::optional<ServiceMessage> answer = channel.popServiceMessage();
        ASSERT_TRUE(answer);
        EXPECT_EQ(json, answer->jsapiresponse().json());
    }
    EXPECT_FALSE(channel.popServiceMessage());
    EXPECT_EQ(pageRequest(requests[0]), service_.firstMessages().at(0)) << "no message goes before the first request";
}

TEST_F(ServiceChannelsTest, ServiceMessageThatDoesNotParseIsConsumed) {
    PipeServiceMessageHandler channel(0x800C, 0x800D, &window_);
    ASSERT_TRUE(channel.openPipe(kPipeName));
    ASSERT_TRUE(channel.sendData(pageRequest("{}")));
    // The first answer has to be in before the raw message is pushed: it shows that the service
    // knows the connection by its role, and it fixes the order of the queue.
    ASSERT_TRUE(waitFor([&] { return window_.count(0x800C) == 1; }));
    service_.sendToRole(JSAPIRequest, bytes({0x22, 0x00}));  // a response without its json
    ASSERT_TRUE(channel.sendData(pageRequest("next")));
    ASSERT_TRUE(waitFor([&] { return window_.count(0x800C) == 3; }));

    EXPECT_EQ("{}", channel.popServiceMessage()->jsapiresponse().json());
    // A message that does not parse keeps its place in the queue until it is popped, and that pop
    // returns nothing. An empty result therefore does not prove that the queue is empty: "next"
    // still follows.
    EXPECT_FALSE(channel.popServiceMessage());
    EXPECT_EQ("next", channel.popServiceMessage()->jsapiresponse().json());
    EXPECT_TRUE(channel.isConnected());
    EXPECT_TRUE(waitFor([&] { return logged(service_, "[PipeServiceMessageHandler] Dropped a message that does not parse (2 bytes)"); }));
}

TEST_F(ServiceChannelsTest, ProxySettingsChannelCarriesItsMessages) {
    // This channel works without an owner window; the test follows it through what the service
    // received.
    PipeProxySettingsMessageHandler channel(0x8000, 0x8000, nullptr);
    ASSERT_TRUE(channel.openPipe(kPipeName));
    ASSERT_TRUE(channel.sendData(roleMessage(ProxySettings)));
    ProxySettingsMessage settings;
    settings.set_proxy_configured(true);
    settings.mutable_service_proxy()->set_proxy_server("proxy:3128");
    settings.set_locale("fr");
    ASSERT_TRUE(channel.sendMessage(settings));
    ASSERT_TRUE(waitFor([&] { return service_.received(ProxySettings).size() == 1; }));
    EXPECT_EQ(settings.SerializeAsString(), service_.received(ProxySettings)[0]);
    // A message with no field set serialises to zero bytes, and sendData turns down an empty
    // string.
    EXPECT_FALSE(channel.sendMessage(ClientMessage())) << "a message that serialises to nothing is not sent";
}

TEST_F(ServiceChannelsTest, RefusedPostIsWrittenToTheErrorStream) {
    window_.refuse = true;
    ServiceStatusListener listener(kReady, kLost, &window_);
    // A status without dongles turns hasDongles from its initial true to false. That gives the
    // test something to wait for, as no code is recorded while posts are refused.
    ServiceStatusMessage status;
    status.set_flag4(true);
    service_.setStatusScript({status.SerializeAsString()});
    testing::internal::CaptureStderr();
    ASSERT_TRUE(listener.openPipe(kPipeName));
    ASSERT_TRUE(listener.sendData(roleMessage(StatusListener)));
    ASSERT_TRUE(waitFor([&] { return !listener.hasDongles(); }));
    listener.closePipe();
    // The comparison is exact: one status gives one refused post and one line, and closePipe,
    // called before the capture ends, must add nothing.
    EXPECT_EQ("PipeMessageHandler::postWindowMessage: PostMessage() returned error 6: " +
                  platform::errorText(platform::WinError::InvalidHandle) + "\n",
              testing::internal::GetCapturedStderr());
}

}  // namespace
