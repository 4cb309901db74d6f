/*
 * Sends log lines to the service as protobuf messages over a pipe. Once installed as the sink of
 * LogRoute, each line passes through the shared instance: it is filtered by level, the connection
 * is opened if needed, and the text is sent with a time and a type. The connection lock also
 * guards the clock and the time of the next attempt.
 */
#include "servicelink/PipeClientLogger.h"

#include "messages/ClientMessageRoles.h"
#include "messages/LogMessage.pb.h"
#include "servicelink/ServicePipe.h"
#include "toolkit/SystemClock.h"
#include "toolkit/TextConversion.h"
#include "toolkit/WinToolkit.h"

#include <boost/format.hpp>

#include <chrono>
#include <cstdio>
#include <mutex>

namespace {

// The pause after a failed connection attempt.
constexpr std::chrono::seconds kAttemptPause(1);

// The sink has no way to report failure, so the result of log() is dropped.
void writeToPipe(const std::string& text, LogLevel level) {
    PipeClientLogger::log(PipeClientLogger::typeOfLevel(level), text);
}

}  // namespace

PipeClientLogger::PipeClientLogger() : PipeMessageHandler(0, 0, nullptr), clock_(MV::SystemClock::instance()) {}

PipeClientLogger::~PipeClientLogger() {
    // Gives lines still waiting a limited time to go out; closing first would cut them off.
    waitUntilSent(LastLinesPatience);
    closePipe();
}

PipeClientLogger& PipeClientLogger::instance() {
    static PipeClientLogger logger;
    return logger;
}

void PipeClientLogger::install() {
    LogRoute::setSink(&writeToPipe);
}

bool PipeClientLogger::log(int type, PipeClientLogger* logger, const std::string& text) {
    if (!logger)
        return false;
    // A line filtered out by level counts as handled, so it returns true and does not open a
    // connection.
    if (levelOfType(type) > LogRoute::level())
        return true;
    if (!ensureConnected(logger))
        return false;
    return sendLogMessage(text, type, logger);
}

bool PipeClientLogger::log(int type, const std::string& text) {
    return log(type, &instance(), text);
}

bool PipeClientLogger::logWide(PipeClientLogger* logger, const std::wstring& text, int type) {
    return log(type, logger, MovaroWinToolkit::Utf16ToUtf8(text));
}

bool PipeClientLogger::ensureConnected(PipeClientLogger* logger) {
    // A quick test without the lock for the usual case. It is repeated under the lock because
    // another thread may have connected in the meantime.
    if (logger->isConnected())
        return true;
    // Testing, opening and the first message under one lock: a connection
    // gets exactly one first message however many threads log at once.
    std::lock_guard<std::recursive_mutex> lock(logger->connectionLock());
    if (logger->isConnected())
        return true;
    const MV::Clock::TimePoint now = logger->clock_->now();
    // Keeps a missing service from slowing every line: after a failure at 10.0 s, lines before
    // 11.0 s are refused without a try. The pause counts from the start of the attempt, as the
    // time is read before opening.
    if (now < logger->nextAttempt_)
        return false;
    if (!logger->openPipe(ServicePipeName)) {
        logger->nextAttempt_ = now + kAttemptPause;
        return false;
    }
    TavrinoMessages::ClientMessage first;
    TavrinoMessages::setClientTypeLogger(first);
    return logger->sendMessage(first);
}

bool PipeClientLogger::sendLogMessage(const std::string& text, int type, PipeClientLogger* logger) {
    TavrinoMessages::LogMessage message;
    message.set_text(text);
    message.set_time(logger->currentTimeString());
    // Only 1 to 5 are cast to the enum; other values go out as Info.
    message.set_type(type >= 1 && type <= 5 ? static_cast<TavrinoMessages::LogMessageType>(type)
                                            : TavrinoMessages::Info);
    return logger->sendMessage(message);
}

std::string PipeClientLogger::currentTimeString() {
    std::shared_ptr<MV::Clock> clock;
    {
        std::lock_guard<std::recursive_mutex> lock(connectionLock());
        // setClock() may swap the clock at any time; the copied pointer keeps this one alive after
        // the lock is released.
        clock = clock_;
    }
    return timeString(std::chrono::system_clock::to_time_t(clock->wallNow()));
}

std::string PipeClientLogger::timeString(std::time_t time) {
    std::tm parts{};
    char buffer[64];
    // Gives "03/07 09:05:02" in local time. If the conversion fails, UTC is tried, and after that
    // the present time takes the place of the given one.
    if (::localtime_r(&time, &parts) && std::strftime(buffer, sizeof(buffer), "%m/%d %H:%M:%S", &parts) > 0)
        return buffer;
    if (::gmtime_r(&time, &parts) && std::strftime(buffer, sizeof(buffer), "%m/%d %H:%M:%S", &parts) > 0)
        return buffer;
    std::time_t now = std::time(nullptr);
    if (!::localtime_r(&now, &parts))
        return std::string();
    // This last resort does not pad its numbers: "3/7 9:5:2".
    std::snprintf(buffer, sizeof(buffer), "%d/%d %d:%d:%d", parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                  parts.tm_min, parts.tm_sec);
    return buffer;
}

// The reverse of typeOfLevel(); a new type needs a case in both, or it falls back to Info.
int PipeClientLogger::levelOfType(int type) {
    switch (type) {
    case TavrinoMessages::Warning:
        return LogLevelWarning;
    case TavrinoMessages::Error:
        return LogLevelError;
    case TavrinoMessages::Fatal:
        return LogLevelFatal;
    case TavrinoMessages::Debug:
        return LogLevelDebug;
    case TavrinoMessages::Critical:
        return LogLevelCritical;
    default:
        return LogLevelInfo;
    }
}

int PipeClientLogger::typeOfLevel(int level) {
    switch (level) {
    case LogLevelFatal:
        return TavrinoMessages::Fatal;
    case LogLevelCritical:
        return TavrinoMessages::Critical;
    case LogLevelError:
        return TavrinoMessages::Error;
    case LogLevelWarning:
        return TavrinoMessages::Warning;
    case LogLevelDebug:
        return TavrinoMessages::Debug;
    default:
        return TavrinoMessages::Info;
    }
}

void PipeClientLogger::setClock(std::shared_ptr<MV::Clock> clock) {
    std::lock_guard<std::recursive_mutex> lock(connectionLock());
    clock_ = std::move(clock);
    // The old value was measured on the previous clock and means nothing on the new one; resetting
    // it lets the next line try at once.
    nextAttempt_ = MV::Clock::TimePoint();
}

int PipeClientLogger::getLogLevel() {
    return LogRoute::level();
}

void PipeClientLogger::logFormat(const boost::format& text, LogLevel level) {
    // boost::str throws by default when the format was fed too few arguments.
    logText(boost::str(text), level);
}

bool PipeClientLogger::logText(const std::string& text, LogLevel level) {
    // Logs through this object, not through instance(), so a separate logger uses its own
    // connection.
    return log(typeOfLevel(level), this, text);
}

// The service sends nothing on a Logger connection that the client reads.
void PipeClientLogger::handleMessage(const std::string&) {}
