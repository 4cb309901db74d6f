/*
 * Runs a private D-Bus daemon and plays the login manager on it. Starting writes the bus
 * configuration, launches the daemon, waits for its socket, then connects and claims the service
 * name; only after that do the sleep signals have a bus to go out on. The connection is kept by Qt
 * under a fixed name rather than in a member, so two of these objects in one process would share
 * it.
 */
#include "tests/peers/StandInLoginManager.h"

#include "tests/support/TestSupport.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>

#include <filesystem>

namespace testpeers {

namespace {

const char* const ConnectionName = "stand-in login manager";
const char* const LoginService = "org.freedesktop.login1";
const char* const LoginPath = "/org/freedesktop/login1";
const char* const LoginInterface = "org.freedesktop.login1.Manager";

}  // namespace

// Leaves the bus while the daemon still runs, then stops it.
StandInLoginManager::~StandInLoginManager() {
    if (connected_)
        QDBusConnection::disconnectFromBus(ConnectionName);
    bus_.stop();
}

bool StandInLoginManager::start() {
    const std::string program = testsupport::findProgram("dbus-daemon");
    if (program.empty())
        return false;
    const std::string socket = testsupport::rootPath("system_bus_socket");
    const std::string config = testsupport::rootPath("system_bus.conf");
    // Anyone may own any name and send anything: the bus serves this test only.
    testsupport::writeFile(config,
                           "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig>\n"
                           "  <type>system</type>\n"
                           "  <listen>unix:path=" + socket + "</listen>\n"
                           "  <auth>EXTERNAL</auth>\n"
                           "  <policy context=\"default\">\n"
                           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                           "    <allow eavesdrop=\"true\"/>\n"
                           "    <allow own=\"*\"/>\n"
                           "  </policy>\n"
                           "</busconfig>\n");
    // With --nofork the daemon stays the process that bus_ started, so alive() and stop() act on
    // the daemon itself.
    if (!bus_.start({program, "--config-file=" + config, "--nofork", "--nopidfile"},
                    testsupport::rootPath("system_bus.log")))
        return false;
    // The wait also ends when the daemon dies, so a failed launch need not use up the time. The
    // second alive() tells that case, or a socket file without a daemon, from a running bus.
    if (!testsupport::waitFor([&] { return std::filesystem::exists(socket) || !bus_.alive(); }) || !bus_.alive())
        return false;
    address_ = "unix:path=" + socket;
    QDBusConnection connection = QDBusConnection::connectToBus(QString::fromStdString(address_), ConnectionName);
    // Set even if the connection failed, because Qt has the name by now and the destructor must
    // release it.
    connected_ = true;
    return connection.isConnected() && connection.registerService(LoginService);
}

bool StandInLoginManager::prepareForSleep(bool suspending) {
    QDBusMessage signal = QDBusMessage::createSignal(LoginPath, LoginInterface, "PrepareForSleep");
    signal << suspending;
    // True means that Qt queued the signal, not that a program has received it.
    return QDBusConnection(ConnectionName).send(signal);
}

}  // namespace testpeers
