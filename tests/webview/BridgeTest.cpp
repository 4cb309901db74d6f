/*
 * Checks the bridge between a page's script and the program in layers: the kinds of value and
 * their JSON form, the origins and calls the policy admits, the parsing of request text, the
 * dispatch of a call to the handler, and the reporting of focus changes. Most checks run over
 * tables that pair an input with its expected answer, and the loops stream the input into the
 * failure text so that the failing row can be found. A recording handler and a fake browser stand
 * at the two ends, and the tests judge the code between them by what these recorded.
 */
#include "webview/BridgePolicy.h"
#include "webview/BridgeRequest.h"
#include "webview/BridgeValue.h"
#include "webview/ClientApp.h"
#include "webview/ClientRenderDelegate.h"
#include "webview/V8Handler.h"
#include "tests/support/TestSupport.h"
#include "tests/webview/FakeBrowser.h"

#include <gtest/gtest.h>

#include <json/json.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

// The two flags are independent: 5 fits both integer kinds, -1 only the signed one, 2147483648
// only the unsigned one, and 1.5 neither.
struct NumberCase {
    double value;
    bool isInt;
    bool isUInt;
};

// The argument checks of the bridge functions rest on these two tests.
const NumberCase kNumbers[] = {
    {0, true, true},
    {5, true, true},
    {-1, true, false},
    {1.5, false, false},
    {2147483647.0, true, true},
    {2147483648.0, false, true},
    {-2147483648.0, true, false},
    {4294967295.0, false, true},
    {4294967296.0, false, false},
    {std::numeric_limits<double>::infinity(), false, false},
};

// Values are built with fromDouble alone, so the integer tests must look at the number and not at
// how it was made. 2147483647 is the largest signed 32-bit integer, so one more leaves only isUInt
// true; 4294967296 is one past the unsigned range and fails both. Infinity must fail both as well,
// yet still count as a double.
TEST(BridgeValueTest, IntegerAndUnsignedIntegerByValue) {
    for (const NumberCase& c : kNumbers) {
        BridgeValue value = BridgeValue::fromDouble(c.value);
        EXPECT_EQ(value.isInt(), c.isInt) << c.value;
        EXPECT_EQ(value.isUInt(), c.isUInt) << c.value;
        EXPECT_TRUE(value.isDouble());
        EXPECT_FALSE(value.isString());
    }
    EXPECT_FALSE(BridgeValue::fromString("3").isUInt()) << "a number in a string is a string";
}

// JSON has no undefined, so it travels as an object with a marker member. The string whose text
// looks just like that marker must come back as a string, and undefined must not collapse into
// null.
TEST(BridgeValueTest, WireFormKeepsEveryKindApart) {
    const BridgeValue values[] = {BridgeValue::undefined(),     BridgeValue::null(),
                                  BridgeValue::fromBool(false), BridgeValue::fromInt(-7),
                                  BridgeValue::fromString(""),  BridgeValue::fromString("{\"undefined\":true}"),
                                  BridgeValue::object()};
    for (const BridgeValue& value : values) {
        BridgeValue back = BridgeValue::fromJson(value.toJson());
        EXPECT_EQ(back, value) << value.toJson().toStyledString();
    }
    // A JSON array has no kind of its own on the bridge: it is read as an object.
    Json::Value array(Json::arrayValue);
    array.append(1);
    EXPECT_EQ(BridgeValue::fromJson(array).type(), BridgeValue::Type::Object);
}

// The main page may be given as a URL or as a plain file path; the origin is compared with
// whichever it is.
struct OriginCase {
    const char* origin;
    const char* mainPage;
    bool trusted;
};

const OriginCase kOrigins[] = {
    {"asset:", "https://app.movaro.com/client/app", true},
    {"https://app.movaro.com", "https://app.movaro.com/client/app", true},
    {"https://app.movaro.com:443", "https://app.movaro.com/client/app", true},
    {"https://APP.movaro.com", "https://app.movaro.com/client/app", true},
    {"http://app.movaro.com", "https://app.movaro.com/client/app", false},
    {"https://app.movaro.com:8443", "https://app.movaro.com/client/app", false},
    {"https://evil.example", "https://app.movaro.com/client/app", false},
    {"https://app.movaro.com.evil.example", "https://app.movaro.com/client/app", false},
    {"http://127.0.0.1:8123", "http://127.0.0.1:8123/page", true},
    {"http://127.0.0.1:8124", "http://127.0.0.1:8123/page", false},
    {"file://", "/opt/movaro/JSAPI/en.lproj/MainPage.html", true},
    {"file://", "file:///opt/movaro/JSAPI/en.lproj/MainPage.html", true},
    {"https://app.movaro.com", "/opt/movaro/JSAPI/en.lproj/MainPage.html", false},
    {"file://", "https://app.movaro.com/client/app", false},
    {"null", "https://app.movaro.com/client/app", false},
    {"", "https://app.movaro.com/client/app", false},
    {"https://app.movaro.com", "not a url", false},
};

TEST(BridgePolicyTest, OnlyTheProgramsPagesAndTheMainPagesOriginAreAnswered) {
    for (const OriginCase& c : kOrigins)
        EXPECT_EQ(BridgePolicy::isTrustedOrigin(c.origin, c.mainPage), c.trusted) << c.origin << " / " << c.mainPage;
}

// The key is the first argument of the three store functions, and the refused ones begin with
// "music.". The check belongs to those functions: the Log call carries "music.x" as plain text and
// is allowed.
TEST(BridgePolicyTest, TheProgramsOwnStoreKeysAreOutOfThePagesReach) {
    auto key = [](const char* text) { return BridgeValueList{BridgeValue::fromString(text)}; };
    EXPECT_FALSE(BridgePolicy::allowsCall("GetPersistent", key("music.credentials")));
    EXPECT_FALSE(BridgePolicy::allowsCall("DeletePersistent", key("music.tracker_info")));
    EXPECT_FALSE(BridgePolicy::allowsCall(
        "StorePersistent", {BridgeValue::fromString("music.user_info"), BridgeValue::fromString("x")}));
    EXPECT_TRUE(BridgePolicy::allowsCall("GetPersistent", key("lastTab")));
    EXPECT_TRUE(BridgePolicy::allowsCall("GetPersistent", key("Music.credentials"))) << "keys are case-sensitive";
    EXPECT_TRUE(BridgePolicy::allowsCall("Log", {BridgeValue::fromInt(4), BridgeValue::fromString("music.x")}));
}

// Notes the call before deciding the answer, so a refused call is counted too. That lets a test
// tell a refusal by the handler from a call that never reached it, since both return false.
class RecordingHandler : public V8Handler {
public:
    bool Execute(const std::string& name, const BridgeValueList& arguments, BridgeValue& retval) override {
        calls.push_back(name);
        lastArguments = arguments;
        if (name != "GetClientAppVersion")
            return false;
        retval = BridgeValue::fromString("1.0.0.0");
        return true;
    }
    std::vector<std::string> calls;
    BridgeValueList lastArguments;
};

// The text is a std::string and not a literal pointer because two rows are put together at run
// time from long runs of brackets.
struct RequestCase {
    std::string text;
    bool isCall;
};

// Only the two shapes the bridge's script sends are read; everything else,
// however deep or mistyped, is nothing.
TEST(BridgeRequestTest, OnlyWellFormedCallsOfKnownFunctionsAreRead) {
    const std::vector<std::string> functions = {"Log", "GetClientAppVersion"};
    // The first row is parsed again below for its arguments, so it must stay first. A repeated "f"
    // is refused even though both names are known, as is an extra member. Shallow nesting such as
    // [[1]] is read, deeper nesting is not, and the runs of 1100 and 100000 brackets must end as
    // no call, not as an exception or an exhausted stack.
    const RequestCase cases[] = {
        {R"({"f":"Log","a":[4,"text",null,true,{"undefined":true},{"object":true},[[1]]]})", true},
        {R"({"f":"GetClientAppVersion","a":[]})", true},
        {R"({"f":"Other","a":[]})", false},
        {R"({"f":1,"a":[]})", false},
        {R"({"f":"Log","a":{}})", false},
        {R"({"f":"Log"})", false},
        {R"({"f":"Log","a":[],"x":1})", false},
        {R"({"f":"Log","a":[],"f":"GetClientAppVersion"})", false},
        {R"({"f":"Log","a":[[[[[[[[[[1]]]]]]]]]]})", false},
        {"{\"f\":\"Log\",\"a\":" + std::string(1100, '[') + std::string(1100, ']') + "}", false},
        {std::string(100000, '['), false},
        {R"(["Log",[]])", false},
        {R"({"f":"Log","a":[]} trailing)", false},
        {"", false},
    };
    // One row is 100000 characters long, so the failure text is cut to 80.
    for (const RequestCase& c : cases)
        EXPECT_EQ(BridgeRequest::readCall(c.text, functions).has_value(), c.isCall) << c.text.substr(0, 80);

    std::optional<BridgeRequest> call = BridgeRequest::readCall(cases[0].text, functions);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->name(), "Log");
    // Seven JSON items give seven arguments in the same order. The nested array [[1]] ends up
    // equal to the bare object marker before it.
    const BridgeValueList expected = {BridgeValue::fromInt(4),     BridgeValue::fromString("text"),
                                      BridgeValue::null(),         BridgeValue::fromBool(true),
                                      BridgeValue::undefined(),    BridgeValue::object(),
                                      BridgeValue::object()};
    EXPECT_EQ(call->arguments(), expected);
}

// The result has three states: true, false and no report. An optional that holds false is still a
// report, so the first checks compare whole optionals, while the loop tests for emptiness. A
// single space after the colon is enough to refuse the text.
TEST(BridgeRequestTest, AFocusReportIsReadOnlyInTheScriptsOwnWords) {
    EXPECT_EQ(BridgeRequest::readFocusReport(R"({"focus":true})"), std::optional<bool>(true));
    EXPECT_EQ(BridgeRequest::readFocusReport(R"({"focus":false})"), std::optional<bool>(false));
    for (const char* text : {R"({"focus":"x"})", R"({"focus": true})", R"({"focus":1})", R"({"focus":true,"f":1})"})
        EXPECT_FALSE(BridgeRequest::readFocusReport(text)) << text;
}

TEST(ClientAppTest, CallsReachTheOneHandlerWhileItIsSet) {
    ClientApp app;
    RecordingHandler handler;
    BridgeValue retval;
    EXPECT_FALSE(app.Execute("GetClientAppVersion", {}, retval)) << "no handler yet";

    // The app is given a plain pointer, so the handler must live until the pointer is replaced or
    // cleared.
    app.setV8Handler(&handler);
    ASSERT_TRUE(app.Execute("GetClientAppVersion", {BridgeValue::fromInt(1)}, retval));
    EXPECT_EQ(retval.getStringValue(), "1.0.0.0");
    EXPECT_EQ(handler.lastArguments.size(), 1u);
    EXPECT_FALSE(app.Execute("LoadURL", {}, retval)) << "the handler's own answer";

    app.setV8Handler(nullptr);
    EXPECT_FALSE(app.Execute("GetClientAppVersion", {}, retval));
    // Four calls were made, but the first came before the handler was set and the last after it
    // was cleared, so two were recorded.
    EXPECT_EQ(handler.calls.size(), 2u);
}

// Pins the order by its size and a few positions. A function added in the middle shifts the later
// ones, so the count and the indexes behind it must change together.
TEST(ClientAppTest, TheBridgeHasTwentyThreeFunctionsInCreationOrder) {
    const auto& names = ClientApp::bridgeFunctions();
    ASSERT_EQ(names.size(), 23u);
    EXPECT_EQ(names.front(), "InvokeNativeMethod");
    EXPECT_EQ(names[2], "Log");
    EXPECT_EQ(names[13], "GetConfigFileOption");
    EXPECT_EQ(names[18], "GetMovaroForWin10AppStatus");
    EXPECT_EQ(names.back(), "FinishMusicSetup");
}

TEST(ClientAppTest, DeleteFolderRemovesTheWholeTreeAndToleratesNone) {
    std::string folder = testsupport::rootPath("Cache");
    testsupport::writeFile(folder + "/Sub/deep/file.bin", "x");
    // Each char is widened by itself, which gives the right path as long as the test root is plain
    // ASCII. The second call finds no folder and must return quietly.
    ClientApp::deleteFolder(std::wstring(folder.begin(), folder.end()));
    EXPECT_FALSE(std::filesystem::exists(folder));
    ClientApp::deleteFolder(std::wstring(folder.begin(), folder.end()));
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(ClientRenderDelegateTest, FocusIsReportedOnlyWhenEditabilityChanges) {
    ClientRenderDelegate delegate;
    FakeBrowser browser(1);
    delegate.OnFocusedNodeChanged(browser, false);
    EXPECT_TRUE(browser.messages.empty()) << "nothing editable had focus before either";

    // The reports true, true, false hold two changes, so the repeated true sends nothing.
    delegate.OnFocusedNodeChanged(browser, true);
    delegate.OnFocusedNodeChanged(browser, true);
    delegate.OnFocusedNodeChanged(browser, false);
    // Stops the test here when the count is wrong, because the lines below index into the list.
    ASSERT_EQ(browser.messages.size(), 2u);
    EXPECT_EQ(browser.messages[0].name, "ClientRenderer.FocusedNodeChanged");
    ASSERT_EQ(browser.messages[0].arguments.size(), 1u);
    EXPECT_TRUE(browser.messages[0].arguments[0].getBoolValue());
    EXPECT_FALSE(browser.messages[1].arguments[0].getBoolValue());
}

}  // namespace
