#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The page requests that the main window answers itself instead of sending
// them to the sync service: EchoClient, GetConfigFileOption ("locale" and
// "timezone"), BLEGetStatus, BLEGetConnectorStatus, UpdateTrackerInfo,
// UpdateOAuthTokens, HasDeviceWithMusicSupport and FinishMusicSetup. An
// answer goes to the page as {"id":…,"name":"OnMethodResponse","result":…}
// (compact, keys in order) when the request carries an "id". UI thread only.
class LocalRequests {
public:
    struct Hooks {
        // Runs a script in the page's main frame.
        std::function<void(const std::string& script)> runScript;
        std::function<void(const std::string& accessToken, const std::string& refreshToken)> updateOAuthTokens;
        std::function<void()> finishMusicSetup;
        std::function<bool()> hasDeviceWithMusicSupport;
        std::function<std::string()> localeCode;
        std::function<int64_t()> timeZoneOffsetMs;
    };

    explicit LocalRequests(Hooks hooks);

    // True when the request was answered here (whether or not an answer
    // was sent); false sends it to the service unchanged, also when it is
    // no JSON or has members of the wrong type (logged as an error).
    bool CanHandleRequest(const std::string& request);

private:
    bool handle(const std::string& request);

    Hooks hooks_;
};
