#pragma once

#include <string>

namespace platform {
struct UpdaterProxySettings;
namespace ui {
class Window;
}
}  // namespace platform

// The hookup of the program's updater (platform::Updater): initialised once
// per process with the feed URL, the log level, the UI locale and the
// callbacks, then asked for checks with its window. The callbacks let the
// updater's thread use the program's UI language, the web-view proxy and
// its credentials prompt, and ask the application to quit for an
// installation. Packages must be signed with the program's update key.
//
// start and checkNow run on the UI thread; the callbacks on the updater's.
class AutoUpdater {
public:
    // Initialises the updater unless done already; later calls change nothing.
    static void start(const std::string& feedUrl, const std::wstring& localeCode);
    // Initialises with the configured feed and the UI locale when needed,
    // then checks with the update window.
    static void checkNow();

    // Where the shutdown request (0x800C) goes: the application's thread window.
    static void setShutdownWindow(platform::ui::Window* window);
    // Whether the update window is open (the application stays alive).
    static bool isWindowOpened();
    // Ends a running check; at shutdown.
    static void cleanup();

    // The callbacks.
    static void applyUiLanguage();
    static void getProxySettings(platform::UpdaterProxySettings* settings);
    static bool askProxyCredentials();
    static void requestShutdown();

    static constexpr unsigned QuitRequestMessage = 0x800C;

private:
    static void initialize(const std::string& feedUrl, const std::wstring& localeCode);
};
