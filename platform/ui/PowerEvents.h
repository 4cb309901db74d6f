#pragma once

#include <functional>
#include <memory>

namespace platform {
namespace ui {

// The computer's suspend and resume notices: the login manager's
// PrepareForSleep signal (logind on the system D-Bus), true before the
// system sleeps and false once it has woken. Without a system bus (as in
// containers) no notice ever comes. The handler runs on the UI thread.
class PowerEvents {
public:
    using Handler = std::function<void(bool suspending)>;

    explicit PowerEvents(Handler handler);
    PowerEvents(const PowerEvents&) = delete;
    PowerEvents& operator=(const PowerEvents&) = delete;
    ~PowerEvents();

private:
    class Receiver;
    std::unique_ptr<Receiver> receiver_;
};

}  // namespace ui
}  // namespace platform
