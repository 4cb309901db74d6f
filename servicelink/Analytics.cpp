/*
 * Turns usage events into protobuf messages and sends them over a pipe. An event first makes sure
 * of the connection, then copies the properties gathered at construction, adds its own and the
 * session id, and is serialised and sent under the connection lock. The common properties do not
 * change after the constructor, which lets threads copy them without a lock; the session id and
 * the screen source have locks of their own. Facts about the system come from small static
 * getters, several of which cache their first answer.
 */
#include "servicelink/Analytics.h"

#include "messages/AnalyticsMessage.pb.h"
#include "messages/ClientMessageRoles.h"
#include "platform/Environment.h"
#include "servicelink/PipeClientLogger.h"
#include "servicelink/ServicePipe.h"
#include "toolkit/SystemInfo.h"
#include "toolkit/WinToolkit.h"

#include <json/writer.h>

#include <mutex>
#include <utility>


namespace {

const char* const kManufacturer = "System manufacturer";
const char* const kProductName = "System Product Name";

// A version text up to its last dot; the whole text when it has none.
std::string versionUpToLastDot(const std::string& version) {
    std::string::size_type dot = version.rfind('.');
    return dot == std::string::npos ? version : version.substr(0, dot);
}

// Keeps the callback together with the lock that guards it.
struct ScreenSourceSlot {
    std::mutex lock;
    Analytics::ScreenSource source;
};

ScreenSourceSlot& screenSourceSlot() {
    // Made on first call, so a source can be set during start-up whatever the order in which other
    // statics are initialised.
    static ScreenSourceSlot slot;
    return slot;
}

Analytics::Screen measureScreen() {
    Analytics::ScreenSource source;
    {
        ScreenSourceSlot& slot = screenSourceSlot();
        std::lock_guard<std::mutex> lock(slot.lock);
        // Copied under the lock but called after its release, so a slow source blocks nobody and
        // one that calls setScreenSource does not deadlock.
        source = slot.source;
    }
    return source ? source() : Analytics::Screen();
}

}  // namespace

// Affects only channels made later, since the constructor measures the screen once. It must
// therefore run before the first call of instance().
void Analytics::setScreenSource(ScreenSource source) {
    ScreenSourceSlot& slot = screenSourceSlot();
    std::lock_guard<std::mutex> lock(slot.lock);
    slot.source = std::move(source);
}

Analytics& Analytics::instance() {
    static Analytics channel;
    return channel;
}

Analytics::Analytics() : PipeMessageHandler(0, 0, nullptr) {
    const Screen screen = measureScreen();
    // A snapshot: a change of locale, time zone or screen during the run does not reach later
    // events.
    commonProperties_ = {
        {"environment", "prod"},
        {"source_api_client_id", 6},
        {"hardware_manufacturer", kManufacturer},
        {"device", getDeviceName()},
        {"device_model", getDeviceModel()},
        {"device_id", SystemInfo::GetMachineGuid()},
        {"build", getBuildNumber()},
        {"version", getAppVersion()},
        {"os_name", getOsName()},
        {"os_version", getOsVersion()},
        {"locale", getLocale()},
        {"Timezone", getTimezone()},
        {"TimezoneOffset", static_cast<Json::Int64>(getTimezoneOffset())},
        {"screen_height", screen.height},
        {"screen_width", screen.width},
        {"screen_scale", screen.scale},
    };
}

Analytics::~Analytics() {
    // Closed here, while the members and this class's handleMessage still exist; by the time the
    // base destructor runs they are gone.
    closePipe();
}

// Incoming messages are ignored, as the channel only reports.
void Analytics::handleMessage(const std::string&) {}

void Analytics::trackEvent(const std::string& element, const std::string& action, const std::string& view,
                           const Properties& extraData, const std::string& userId) {
    if (!ensureConnected())
        return;
    const std::string name = eventName(Feature, view, element, action);
    const std::string sessionId = getSessionId();
    if (sessionId.empty())
        return;
    // Works on a copy, so the values of one event cannot leak into the next.
    Properties properties = commonProperties_;
    properties["session_id"] = sessionId;
    properties["feature"] = Feature;
    properties["action"] = action;
    properties["view"] = view;
    properties["element"] = element;
    properties["user_id"] = userId;
    // A default Json::Value is null, so the key is present in the JSON as null instead of being
    // left out.
    properties["network_state"] = Json::Value();
    sendEvent(extraData, name, properties);
}

std::string Analytics::eventName(const std::string& feature, const std::string& view, const std::string& element,
                                 const std::string& action) {
    std::string name;
    if (!feature.empty())
        name += feature + ": ";
    // The element counts only together with a view. "Music", "Playlist List View", "Refresh" and
    // "Tapped" give "Music: Playlist List View - Refresh - Tapped".
    if (!view.empty()) {
        name += view;
        if (!element.empty())
            name += " - " + element;
    }
    if (!name.empty())
        name += " - ";
    return name + action;
}

std::string Analytics::getSessionId() {
    std::lock_guard<std::mutex> guard(sessionLock_);
    // An empty id means none has been made yet; should creation yield an empty text, the event is
    // dropped and the next call tries again.
    if (sessionId_.empty())
        sessionId_ = MovaroWinToolkit::CreateGuidString();
    return sessionId_;
}

bool Analytics::ensureConnected() {
    // Held from the test to the role message. Without it two threads could both open the pipe, or
    // an event could overtake the message that tells the service what kind of client this is.
    std::lock_guard<std::recursive_mutex> guard(connectionLock());
    if (isConnected())
        return true;
    if (!openPipe(ServicePipeName))
        return false;
    TavrinoMessages::ClientMessage role;
    TavrinoMessages::setClientTypeAnalytics(role);
    return sendMessage(role);
}

std::string Analytics::writeProperties(const Properties& properties) {
    // Starting as an object makes an empty map come out as {} and not as null.
    Json::Value object(Json::objectValue);
    for (const auto& entry : properties)
        object[entry.first] = entry.second;
    Json::FastWriter writer;
    return writer.write(object);
}

// Does not connect by itself, so a direct caller needs ensureConnected() first. Empty maps leave
// their field unset. The result of sending is not looked at: a lost event is not repeated.
void Analytics::sendEvent(const Properties& extraData, const std::string& eventName, const Properties& properties) {
    logDebugFormat("[Analytics] %s", eventName.c_str());
    TavrinoMessages::AnalyticsMessage message;
    message.set_name(eventName);
    message.set_source(Source);
    if (!properties.empty())
        message.set_properties(writeProperties(properties));
    if (!extraData.empty())
        message.set_data(writeProperties(extraData));
    std::string bytes = message.SerializeAsString();
    if (bytes.empty())
        return;
    // Taken only after serialising, to keep the time under the lock short.
    std::lock_guard<std::recursive_mutex> guard(connectionLock());
    sendData(bytes);
}

std::string Analytics::getDeviceName() {
    return std::string(kManufacturer) + " " + kProductName;
}

std::string Analytics::getDeviceModel() {
    return kProductName;
}

std::string Analytics::getModuleVersion() {
    static const std::string version = SystemInfo::GetModuleVersion();
    return version;
}

std::string Analytics::getAppVersion() {
    static const std::string version = versionUpToLastDot(getModuleVersion());
    return version;
}

std::string Analytics::getBuildNumber() {
    static const std::string build = [] {
        const std::string version = getModuleVersion();
        std::string::size_type dot = version.rfind('.');
        return dot == std::string::npos ? std::string() : version.substr(dot + 1);
    }();
    return build;
}

std::string Analytics::getOsName() {
    static const std::string name = SystemInfo::GetOSDescription();
    return name;
}

std::string Analytics::getOsVersion() {
    // Queried once; a failure is kept as well and gives an empty text for the rest of the run.
    static const std::string version = [] {
        SystemInfo info;
        if (!info.QueryVersion())
            return std::string();
        const SystemInfo::VersionRecord& record = info.record();
        return std::to_string(record.majorVersion) + "." + std::to_string(record.minorVersion) + "." +
               std::to_string(record.buildNumber);
    }();
    return version;
}

std::string Analytics::localeName(const std::string& posixName) {
    // The suffix is cut before the comparison, so "C.UTF-8" also counts as "C" and gives an empty
    // name.
    std::string name = posixName.substr(0, posixName.find_first_of(".@"));
    if (name == "C" || name == "POSIX")
        return std::string();
    for (char& c : name) {
        if (c == '_')
            c = '-';
    }
    return name;
}

std::string Analytics::getLocale() {
    // In POSIX order of precedence. The first variable that is set decides, even when its value is
    // "C": LC_ALL=C with LANG=de_DE gives an empty locale.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const std::string value = platform::environmentVariable(variable);
        if (!value.empty())
            return localeName(value);
    }
    return std::string();
}

std::string Analytics::timezoneNameAt(std::time_t moment) {
    std::tm local {};
    if (!localtime_r(&moment, &local) || !local.tm_zone)
        return std::string();
    // The abbreviation in force at that moment, so summer and winter differ, as with CEST and CET.
    return local.tm_zone;
}

int64_t Analytics::timezoneOffsetAt(std::time_t moment) {
    std::tm local {};
    if (!localtime_r(&moment, &local))
        return 0;
    // Seconds east of UTC, daylight saving included: 3600 for CET, negative west of Greenwich.
    return local.tm_gmtoff;
}

std::string Analytics::getTimezone() {
    return timezoneNameAt(std::time(nullptr));
}

int64_t Analytics::getTimezoneOffset() {
    return timezoneOffsetAt(std::time(nullptr));
}
