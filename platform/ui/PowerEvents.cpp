/*
 * Subscribes a private QObject to logind's PrepareForSleep signal on the system bus and passes its
 * boolean on to the handler given at construction. The subscription lasts as long as the
 * PowerEvents object.
 */
#include "platform/ui/PowerEvents.h"

#include <QtCore/QObject>
#include <QtDBus/QDBusConnection>

namespace platform {
namespace ui {

namespace {

const char* const LoginService = "org.freedesktop.login1";
const char* const LoginPath = "/org/freedesktop/login1";
const char* const LoginInterface = "org.freedesktop.login1.Manager";
const char* const SleepSignal = "PrepareForSleep";

}  // namespace

class PowerEvents::Receiver : public QObject {
    Q_OBJECT
public:
    explicit Receiver(Handler handler) : handler_(std::move(handler)) {
        QDBusConnection bus = QDBusConnection::systemBus();
        // The slot is looked up by the text in SLOT, so its name and signature must stay in step
        // with prepareForSleep. Without a bus connected_ stays false.
        if (bus.isConnected())
            connected_ = bus.connect(LoginService, LoginPath, LoginInterface, SleepSignal, this,
                                     SLOT(prepareForSleep(bool)));
    }
    ~Receiver() override {
        // Repeats the arguments of the connect, as QtDBus finds the subscription by them.
        if (connected_)
            QDBusConnection::systemBus().disconnect(LoginService, LoginPath, LoginInterface, SleepSignal, this,
                                                    SLOT(prepareForSleep(bool)));
    }

public slots:
    void prepareForSleep(bool suspending) {
        if (handler_)
            handler_(suspending);
    }

private:
    Handler handler_;
    bool connected_ = false;
};

PowerEvents::PowerEvents(Handler handler) : receiver_(std::make_unique<Receiver>(std::move(handler))) {}

PowerEvents::~PowerEvents() = default;

}  // namespace ui
}  // namespace platform

#include "PowerEvents.moc"
