#pragma once

#include <string>

// What the running instance is asked to do, by the command line, by a second
// instance's hand-off, and as wParam of the hand-off notice.
enum class LaunchMode : int { ShowMain = 1, Preferences = 2, ShowUrl = 3 };

// The program's command line: the options "/autorun", "/main", "/preferences"
// and "--wait_parent_exit", each found anywhere in the text without regard to
// case, or else one free argument, the last non-empty "/"-separated piece.
class CommandLineParser {
public:
    virtual ~CommandLineParser() = default;

    // The command line after the program's name, as UTF-8.
    void parse(const std::string& commandLine);
    // The arguments after the program's name, joined by spaces.
    static std::string join(int argc, char** argv);

    // main gives ShowMain, else preferences Preferences, else an argument
    // ShowUrl, else ShowMain.
    LaunchMode launchMode() const;
    static const char* waitParentExitOption() { return "--wait_parent_exit"; }

    bool autorun = false;
    bool main = false;
    bool preferences = false;
    bool hasArgument = false;
    std::string argument;
    bool waitParentExit = false;
};
