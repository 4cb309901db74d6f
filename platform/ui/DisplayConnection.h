#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

struct _XDisplay;

namespace platform {
namespace ui {

// A connection of the program's own to the X display that Qt is about to
// connect to, made to learn whether the display answers, and held until Qt
// holds a connection of its own. Qt ends the process with abort() when it
// cannot connect, which the crash handler would record as a crash: the
// program checks first and ends with a message. The check's connection stays
// open because a server with no other client resets when its last client
// leaves, and the reset closes the connections made meanwhile, Qt's among
// them.
//
// Another platform chosen through QT_QPA_PLATFORM (offscreen, Wayland) is
// Qt's own affair: nothing is opened, and the display counts as reachable.
// One connection at a time.
class DisplayConnection {
public:
    // Says that the display cannot be opened, given its name as the
    // environment gives it.
    using Refusal = std::function<void(const std::string& name)>;

    // Opens the display. While the connection is held, a fatal error of Qt's
    // on a display that no longer answers (it went away after the check)
    // ends the process with status 1 after the refusal, given at most the
    // patience, where Qt would abort.
    DisplayConnection(Refusal refusal, std::chrono::milliseconds patience);
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    bool reachable() const { return reachable_; }
    const std::string& name() const { return name_; }

    // Qt holds a connection of its own: this one closes, and Qt's fatal
    // errors are Qt's again. Call once the window system's library ends the
    // process on a lost display in the program's way: closing talks to the
    // display once more.
    void close();

private:
    // Qt's message handler, which reaches endIfGone.
    friend struct DisplayConnectionCatch;

    struct Closer {
        void operator()(_XDisplay* display) const;
    };

    // Returns when the display still answers.
    void endIfGone() const;

    Refusal refusal_;
    std::chrono::milliseconds patience_;
    std::string name_;
    bool reachable_ = false;
    std::unique_ptr<_XDisplay, Closer> display_;
};

}  // namespace ui
}  // namespace platform
