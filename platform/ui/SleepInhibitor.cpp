/*
 * Takes a logind inhibitor lock by calling Inhibit on the system bus and keeps the returned
 * descriptor in lock_, where non-null means held. Release and destruction both drop it.
 */
#include "platform/ui/SleepInhibitor.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusInterface>
#include <QtDBus/QDBusReply>
#include <QtDBus/QDBusUnixFileDescriptor>

namespace platform {
namespace ui {

// The lock lasts while its descriptor is open; the descriptor object closes it.
struct SleepInhibitor::Lock {
    QDBusUnixFileDescriptor descriptor;
};

SleepInhibitor::SleepInhibitor() = default;

SleepInhibitor::~SleepInhibitor() = default;

bool SleepInhibitor::acquire(const char* who, const char* why) {
    // A second acquire keeps the first lock with its who and why; locks are not counted, so one
    // release ends it.
    if (lock_)
        return true;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return false;
    QDBusInterface manager("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                           bus);
    QDBusReply<QDBusUnixFileDescriptor> reply =
        manager.call("Inhibit", QStringLiteral("sleep:idle"), QString::fromUtf8(who), QString::fromUtf8(why),
                     QStringLiteral("block"));
    // A refused call leaves lock_ null, so acquire can be tried again.
    if (!reply.isValid() || !reply.value().isValid())
        return false;
    lock_ = std::make_unique<Lock>(Lock{reply.value()});
    return true;
}

void SleepInhibitor::release() {
    lock_.reset();
}

bool SleepInhibitor::held() const {
    return lock_ != nullptr;
}

}  // namespace ui
}  // namespace platform
