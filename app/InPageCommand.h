#pragma once

#include <string>

// The native actions that the main window's pages ask for by navigating to
// a "movaro:" URL. Value 9 is selected by no URL.
enum class InPageCommand : int {
    None = 0,
    Close = 1,
    Restart = 2,
    GoTo = 3,
    CloseAndGoTo = 4,
    Firmware = 5,
    ForceSync = 6,
    Preferences = 7,
    ExportLogs = 8,
    ExternalLogin = 10,
    ClosePopup = 11,
    GetPopupUrl = 12,
    CheckForUpdates = 13,
    StartService = 14,
    CancelUpgrade = 15,
    Uninstall = 16,
    Music = 17,
    MusicNative = 18,
    MainMenu = 19,
};

// Maps a navigation's URL to its command; every comparison ignores case.
class InPageCommands {
public:
    // The command of the URL. GoTo and CloseAndGoTo give the rest of the URL
    // as argument when it is an http, https or "movaro://" address (else an
    // empty one), MusicNative the text after its one separator character;
    // the argument is written only by those three.
    static InPageCommand commandFromURL(const std::string& url, std::string& argument);

    // Host suffixes of the identity providers that the client web
    // application offers for sign-in, in the order they are tested.
    static constexpr const char* SignInDomains[] = {"accounts.google.com", "facebook.com", "appleid.apple.com"};
};
