// The main window's rules that need no browser: page addresses, in-page
// commands, the scripts it runs and the requests it answers itself.
#include "app/InPageCommand.h"
#include "app/LocalRequests.h"
#include "app/MainWindowScripts.h"
#include "app/UrlUtils.h"
#include "servicelink/PipeClientLogger.h"
#include "toolkit/LogMask.h"
#include "toolkit/LogRoute.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds tables of fixed inputs to the address, command, script and request helpers and compares
// what comes back with exact text. Most checks are plain calls with no state between rows. The log
// test is different: it swaps the log sink, collects lines in a shared list and hands the sink on
// before it checks them. The request tests use a fixture whose hooks record into its own members,
// so an answer to the page shows up as a script in a vector. Lists that outlive one row are
// cleared before the next.
TEST(UrlUtilsTest, AddsHasAndGetsQueryParameters) {
    // The field added is the complete address expected back. A slash at the end is dropped before
    // the "?", as in the second row. Once the address holds a "?", the parameter is joined with
    // "&", even when the query contains another "?", as in the last row.
    struct Case {
        const char* url;
        const char* name;
        const char* value;
        const char* added;
    } cases[] = {
        {"https://app/client/app", "mode", "firmware", "https://app/client/app?mode=firmware"},
        {"https://app/client/app/", "mode", "firmware", "https://app/client/app?mode=firmware"},
        {"https://app/client/app?mode=firmware", "p_lcl", "en_US", "https://app/client/app?mode=firmware&p_lcl=en_US"},
        {"https://app/?a=1?b=2", "c", "3", "https://app/?a=1?b=2&c=3"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(test.added, UrlUtils::addQueryParameter(test.url, test.name, test.value)) << test.url;

    // Here the name stands in the path with no "?" before it, so it is no parameter.
    EXPECT_FALSE(UrlUtils::hasQueryParameter("https://app/p_lcl=x", "p_lcl"));
    EXPECT_TRUE(UrlUtils::hasQueryParameter("https://app/?mode=1&p_lcl=en_US", "p_lcl"));
    // This lookup respects case, unlike getQueryParameter below, so the two can disagree about the
    // same address.
    EXPECT_FALSE(UrlUtils::hasQueryParameter("https://app/?P_LCL=en_US", "p_lcl"));

    // The whole query is searched, the name ignoring case.
    EXPECT_EQ("firmware", UrlUtils::getQueryParameter("https://app/?p_lcl=en_US&MODE=firmware", "mode"));
    EXPECT_EQ("firmware", UrlUtils::getQueryParameter("https://app/?mode=firmware&p_lcl=en_US", "mode"));
    // The whole name must match: "modes" merely begins with "mode" and yields the empty string,
    // the same result as a missing parameter.
    EXPECT_EQ("", UrlUtils::getQueryParameter("https://app/?modes=x", "mode"));
    EXPECT_EQ("", UrlUtils::getQueryParameter("https://app/mode=x", "mode"));
}

TEST(UrlUtilsTest, PercentEncodingKeepsAValueOneParameter) {
    EXPECT_EQ("firmware", UrlUtils::percentEncode("firmware"));
    // Characters with a meaning in a query are escaped, and a space becomes %20 rather than "+".
    // Text beyond ASCII is escaped byte by byte: the two UTF-8 bytes C3 A9 become %C3%A9.
    EXPECT_EQ("a%26mode%3Dx%23top%20%2B%C3%A9", UrlUtils::percentEncode("a&mode=x#top +\xC3\xA9"));
    // Unencoded, the value "a&b=c" would end at the "&" and bring in a second parameter b with the
    // value c. Encoded it is a%26b%3Dc, so the lookup of b finds nothing.
    const std::string url = UrlUtils::addQueryParameter("https://app/", "mode", UrlUtils::percentEncode("a&b=c"));
    EXPECT_EQ("", UrlUtils::getQueryParameter(url, "b"));
}

TEST(InPageCommandTest, MapsURLsToCommandsAndArguments) {
    // Commands match as a whole and ignore case, so "movaro:close/" is no command. A goto target
    // with a file or ftp scheme still yields its command, but with an empty argument, which
    // callers have to expect. The musicNative argument is handed over undecoded: "a%20b" and "p+q"
    // stay as written. Login hosts must match to their end, so facebook.com.example is not taken
    // for facebook.com.
    struct Case {
        const char* url;
        InPageCommand command;
        const char* argument;
    } cases[] = {
        {"movaro:close", InPageCommand::Close, ""},
        {"MOVARO:CLOSE", InPageCommand::Close, ""},
        {"movaro:close/", InPageCommand::None, ""},
        {"movaro:closepopup", InPageCommand::ClosePopup, ""},
        {"movaro:restart", InPageCommand::Restart, ""},
        {"movaro:firmware", InPageCommand::Firmware, ""},
        {"movaro:forcesync", InPageCommand::ForceSync, ""},
        {"movaro:preferences", InPageCommand::Preferences, ""},
        {"movaro:exportlogs", InPageCommand::ExportLogs, ""},
        {"movaro:getpopupurl", InPageCommand::GetPopupUrl, ""},
        {"movaro:checkforupdates", InPageCommand::CheckForUpdates, ""},
        {"movaro:startservice", InPageCommand::StartService, ""},
        {"movaro:cancelupgrade", InPageCommand::CancelUpgrade, ""},
        {"movaro:uninstall", InPageCommand::Uninstall, ""},
        {"movaro:music", InPageCommand::Music, ""},
        {"movaro:mainmenu", InPageCommand::MainMenu, ""},
        {"movaro:goto:https://help.example/a?b=1", InPageCommand::GoTo, "https://help.example/a?b=1"},
        {"movaro:goto:HTTP://help.example/", InPageCommand::GoTo, "HTTP://help.example/"},
        {"movaro:goto:movaro://x", InPageCommand::GoTo, "movaro://x"},
        {"movaro:goto:file:///etc/passwd", InPageCommand::GoTo, ""},
        {"movaro:closeandgoto:ftp://files.example/", InPageCommand::CloseAndGoTo, ""},
        {"movaro:musicNative?username=a%20b&password=p+q", InPageCommand::MusicNative, "username=a%20b&password=p+q"},
        {"movaro:musicNative", InPageCommand::MusicNative, ""},
        {"https://accounts.google.com/o/oauth2", InPageCommand::ExternalLogin, ""},
        {"https://WWW.FACEBOOK.COM/login", InPageCommand::ExternalLogin, ""},
        {"https://facebook.com.example/login", InPageCommand::None, ""},
        {"movaro:unknown", InPageCommand::None, ""},
        {"https://app.example/client", InPageCommand::None, ""},
    };
    for (const Case& test : cases) {
        // A new string for each row, so that an argument from an earlier address cannot pass for
        // this one's.
        std::string argument;
        EXPECT_EQ(test.command, InPageCommands::commandFromURL(test.url, argument)) << test.url;
        EXPECT_EQ(test.argument, argument) << test.url;
    }
}

// The lines logged while the test runs.
std::vector<std::string>& commandLogLines() {
    // A function-local static lets the sink, a lambda without captures, reach the same list as the
    // test body.
    static std::vector<std::string> lines;
    return lines;
}

TEST(InPageCommandTest, TheLoggedURLHidesAPasswordWhereverItStands) {
    // The field kept is a piece that must survive the masking, which shows that only the password
    // goes. With "#password=secret#top" the hidden value ends at the second "#", so "#top" stays
    // in the line.
    struct Case {
        const char* url;
        const char* kept;
    } cases[] = {
        {"movaro:musicNative?password=secret&username=a", "username=a"},
        {"movaro:musicNative?username=a&PassWord=secret", "username=a"},
        {"movaro:musicNative&pass=secret", "movaro:musicNative"},
        {"movaro:musicNative/password=secret&username=a", "username=a"},
        {"movaro:musicNative#password=secret", "movaro:musicNative#"},
        {"movaro:musicNative?username=a#password=secret#top", "#top"},
        {"movaro:musicNative;PASSWORD=secret", "movaro:musicNative;"},
        {"movaro:musicNative?username=a/password=secret&password=secret", "username=a/"},
        {"movaro:goto:https://x.example/sign-in/password=secret", "https://x.example/sign-in/"},
    };
    for (const Case& test : cases) {
        // Emptied before the sink is set, so the count below covers this address alone.
        commandLogLines().clear();
        LogRoute::setSink([](const std::string& text, LogLevel) { commandLogLines().push_back(text); });
        std::string argument;
        InPageCommands::commandFromURL(test.url, argument);
        // Stands before the checks because a failing ASSERT_EQ leaves the test at once and would
        // skip it.
        PipeClientLogger::install();
        // Has to be an ASSERT: front() on an empty list is undefined.
        ASSERT_EQ(1u, commandLogLines().size()) << test.url;
        const std::string& line = commandLogLines().front();
        // In the table "secret" occurs only as a password's value, so finding it anywhere in the
        // line means a leak.
        EXPECT_EQ(std::string::npos, line.find("secret")) << line;
        EXPECT_NE(std::string::npos, line.find(test.kept)) << line;
        EXPECT_NE(std::string::npos, line.find("password omitted from log")) << line;
    }
    // A name that only ends in "pass" is no password.
    EXPECT_EQ("movaro:musicNative?bypass=1", MV::hidePasswordsAnywhereInLog("movaro:musicNative?bypass=1"));
}

TEST(MainWindowScriptsTest, TheServicesTextBecomesALiteralItCannotLeave) {
    // Each character that could end the literal, or lose its backslash on
    // the way, is escaped; the engine test reads the texts back exactly.
    struct Case {
        // These are C++ literals, so backslashes appear doubled. In the second row the four
        // characters a, backslash, quote, b become six: the backslash and the quote each gain a
        // backslash. U+2028 and U+2029 are escaped, while U+2026, which shares their first two
        // UTF-8 bytes, passes unchanged, so the third byte decides.
        const char* text;
        const char* escaped;
    } cases[] = {
        {"it's", "it\\'s"},
        {"a\\\"b", "a\\\\\\\"b"},
        {"line\nbreak\r", "line\\nbreak\\r"},
        {"\xE2\x80\xA8|\xE2\x80\xA9|\xE2\x80\xA6", "\\u2028|\\u2029|\xE2\x80\xA6"},
        {"\x01\x1F\x7F\xC3\xA9", "\\u0001\\u001F\\u007F\xC3\xA9"},
        {"');alert(1);('", "\\');alert(1);(\\'"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(test.escaped, MainWindowScripts::escapeForSingleQuotes(test.text)) << test.text;
    // The event travels as JSON text inside a single-quoted literal, hence the escaped double
    // quotes.
    EXPECT_EQ("DaemonAPI.getInstance().communicator.onDaemonEvent('{\\\"id\\\":7}');",
              MainWindowScripts::onDaemonEvent("{\"id\":7}"));
    // The typeof guard keeps the script from throwing on a page that does not define the function.
    EXPECT_EQ("if (typeof(setOptionsLinkVisible) != \"undefined\") { setOptionsLinkVisible(true); }",
              MainWindowScripts::setOptionsLinkVisible(true));
    // The boolean becomes a number, false giving status 0. The call sits behind isInitialized(),
    // so a page whose library is not ready misses the notification.
    EXPECT_EQ("var i = DaemonAPI.getInstance();if (i.isInitialized()) {     i.communicator.onMusicStatusChanged("
              "{name:\"MusicStatusChanged\", status:0}); }",
              MainWindowScripts::notifyMusicStatusChanged(false));
}

// The requests the window answers, with what the page receives.
class LocalRequestsTest : public testing::Test {
protected:
    // The hooks are matched by position. This member is constructed before the vectors below, so
    // the lambdas may touch them only when a request is handled, not during construction.
    LocalRequests requests{LocalRequests::Hooks{
        [this](const std::string& script) { scripts.push_back(script); },
        [this](const std::string& access, const std::string& refresh) { tokens.push_back(access + "/" + refresh); },
        [this] { ++finishes; },
        [this] { return signedIn; },
        [] { return std::string("de_DE"); },
        [] { return int64_t{3600000}; },
    }};
    std::vector<std::string> scripts;
    std::vector<std::string> tokens;
    int finishes = 0;
    bool signedIn = true;
};

TEST_F(LocalRequestsTest, AnswersItsRequestsAndLeavesTheOthersToTheService) {
    // handled and answer are independent: a null answer with handled true means the request is
    // consumed silently, as when HasDeviceWithMusicSupport comes without an id. The id returns in
    // its own type, 7 as a number and "a" as a string. An EchoClient whose data is an object is
    // left to the service, as are text that is not JSON and a top-level array.
    struct Case {
        const char* request;
        bool handled;
        const char* answer;
    } cases[] = {
        {R"({"name":"EchoClient","args":{"data":"x"},"id":7})", true, R"({"id":7,"name":"OnMethodResponse","result":"x"})"},
        {R"({"name":"EchoClient","args":{"data":"it's"},"id":"a"})", true,
         R"({"id":"a","name":"OnMethodResponse","result":"it's"})"},
        {R"({"name":"GetConfigFileOption","args":{"option":"timezone"},"id":1})", true,
         R"({"id":1,"name":"OnMethodResponse","result":{"value":3600000}})"},
        {R"({"name":"GetConfigFileOption","args":{"option":"locale"},"id":2})", true,
         R"({"id":2,"name":"OnMethodResponse","result":{"value":"de_DE"}})"},
        {R"({"name":"GetConfigFileOption","args":{"option":"other"},"id":3})", false, nullptr},
        {R"({"name":"BLEGetStatus","id":4})", true, R"({"id":4,"name":"OnMethodResponse","result":{"status":"Unavailable"}})"},
        {R"({"name":"BLEGetConnectorStatus","id":5})", true,
         R"({"id":5,"name":"OnMethodResponse","result":{"status":"Unavailable"}})"},
        {R"({"name":"HasDeviceWithMusicSupport","id":6})", true,
         R"({"id":6,"name":"OnMethodResponse","result":{"hasDeviceWithMusicSupport":true}})"},
        {R"({"name":"HasDeviceWithMusicSupport"})", true, nullptr},
        {R"({"name":"UpdateTrackerInfo","id":8})", true, nullptr},
        {R"({"name":"GetDevices","args":{},"id":9})", false, nullptr},
        {"not json", false, nullptr},
        {R"({"name":"EchoClient","args":{"data":{"x":1}},"id":10})", false, nullptr},
        {R"(["EchoClient"])", false, nullptr},
    };
    for (const Case& test : cases) {
        scripts.clear();
        EXPECT_EQ(test.handled, requests.CanHandleRequest(test.request)) << test.request;
        if (test.answer) {
            ASSERT_EQ(1u, scripts.size()) << test.request;
            // The answer is wrapped by the same function that builds the real script, so the table
            // can hold plain JSON. The comparison is textual: key order and spacing count.
            EXPECT_EQ(MainWindowScripts::onDaemonEvent(test.answer), scripts.front()) << test.request;
        } else {
            EXPECT_TRUE(scripts.empty()) << test.request;
        }
    }
}

TEST_F(LocalRequestsTest, TakesOverTokensAndFinishesTheMusicSetupWithoutAnswering) {
    // Both requests carry an id, yet neither may produce a script.
    EXPECT_TRUE(requests.CanHandleRequest(
        R"({"name":"UpdateOAuthTokens","args":{"accessToken":"a1","refreshToken":"r1"},"id":1})"));
    EXPECT_TRUE(requests.CanHandleRequest(R"({"name":"FinishMusicSetup","id":2})"));
    // The fixture's hook joins the pair as access/refresh, so swapped tokens would read "r1/a1"
    // and fail.
    EXPECT_EQ(std::vector<std::string>{"a1/r1"}, tokens);
    EXPECT_EQ(1, finishes);
    EXPECT_TRUE(scripts.empty());
}

}  // namespace
