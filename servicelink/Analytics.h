#pragma once

#include "servicelink/PipeMessageHandler.h"

#include <json/value.h>

#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <string>

// The usage events of the music screens and of the music sign-in, as
// AnalyticsMessages on a channel of role Analytics to the sync service. The
// channel connects with the first event and again with each event after a
// loss; an event that finds no service is lost. Each event carries the
// common facts about this computer and client (computed once), the session
// (one id for the whole run), the event's own texts and the caller's extra
// data. Events may come from any thread.
class Analytics : public PipeMessageHandler {
public:
    using Properties = std::map<std::string, Json::Value>;

    static constexpr const char* Feature = "Music";
    static constexpr const char* Source = "com.movaro.TavrinoClient";
    static constexpr const char* ViewLoginScreen = "Login Screen";
    static constexpr const char* ViewSettingsMenu = "Settings Menu";
    static constexpr const char* ViewMediaManagementConnecting = "Media Management Connecting";
    static constexpr const char* ViewPlaylistListView = "Playlist List View";
    static constexpr const char* ViewPlaylistDetailsPage = "Playlist Details Page";
    static constexpr const char* ViewDroppedConnection = "Dropped Connection";
    static constexpr const char* ActionViewed = "Viewed";
    static constexpr const char* ActionTapped = "Tapped";
    static constexpr const char* ActionShown = "Shown";

    // What the events say of the screen: its size in pixels and its scale
    // (its resolution over 96 DPI).
    struct Screen {
        int width = 0;
        int height = 0;
        double scale = 1.0;
    };
    using ScreenSource = std::function<Screen()>;

    // The process's channel, made on first use.
    static Analytics& instance();
    // How a channel measures the screen when it is made; the program, which
    // has the display, sets it at start. Without a source, as without a
    // display, the screen is 0 by 0 at scale 1.
    static void setScreenSource(ScreenSource source);

    // The process uses instance(); a channel of its own has its own session.
    Analytics();
    ~Analytics() override;

    // Reports one event; the texts are UTF-8, the user id is the signed-in
    // user's (empty when nobody is).
    void trackEvent(const std::string& element, const std::string& action, const std::string& view,
                    const Properties& extraData, const std::string& userId);
    // Made on first use; the same for the whole run.
    std::string getSessionId();
    void sendEvent(const Properties& extraData, const std::string& eventName, const Properties& properties);
    bool ensureConnected();

    // "Music: <view> - <element> - <action>", the view's and element's parts
    // left out when empty.
    static std::string eventName(const std::string& feature, const std::string& view, const std::string& element,
                                 const std::string& action);
    // The compact JSON of the map: no white space, members in ascending byte
    // order of their keys, non-ASCII as \u escapes, one line feed at the end.
    static std::string writeProperties(const Properties& properties);

    static std::string getDeviceName();
    static std::string getDeviceModel();
    static std::string getModuleVersion();
    static std::string getAppVersion();
    static std::string getBuildNumber();
    static std::string getOsName();
    static std::string getOsVersion();
    static std::string getLocale();
    static std::string getTimezone();
    static int64_t getTimezoneOffset();
    // The same for a given moment.
    static std::string timezoneNameAt(std::time_t moment);
    static int64_t timezoneOffsetAt(std::time_t moment);
    // The locale of a POSIX locale name ("de_DE.UTF-8@euro" is "de-DE"); empty
    // for "C", "POSIX" and nothing.
    static std::string localeName(const std::string& posixName);

protected:
    void handleMessage(const std::string& message) override;

private:
    std::mutex sessionLock_;
    std::string sessionId_;
    Properties commonProperties_;
};
