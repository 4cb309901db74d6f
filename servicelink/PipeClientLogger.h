#pragma once

#include "servicelink/PipeMessageHandler.h"
#include "toolkit/Clock.h"
#include "toolkit/ILogger.h"
#include "toolkit/LogRoute.h"

#include <chrono>
#include <ctime>
#include <memory>
#include <string>

// The process-wide logger and, at the same time, the Logger channel to the
// sync service: every log line travels there as a LogMessage. A line above
// the "logLevel" threshold is dropped before anything else. The channel
// connects lazily; while the service cannot be reached lines are lost, and a
// failed connection attempt is repeated at most once a second, so that a
// process logging busily without the service neither slows down nor floods
// the standard error stream. The client keeps no log file.
//
// Message types: 0 Info, 1 Warning, 2 Error, 3 Fatal, 4 Debug, 5 Critical.
// The "logLevel" threshold comes from the level source of LogRoute; the
// program installs this logger as LogRoute's sink at start, so that the lines
// of every library reach the service.
class PipeClientLogger : public PipeMessageHandler, public ILogger {
public:
    static PipeClientLogger& instance();
    // How long the logger's end waits for the lines still on their way, so
    // that a program's last lines reach the service; a service that does
    // not read holds nobody up for longer.
    static constexpr std::chrono::milliseconds LastLinesPatience{250};
    // Makes the process-wide logger the sink of LogRoute.
    static void install();

    // True when the line was handed to the channel or dropped by the
    // "logLevel" threshold; false when connecting failed or the message
    // could not be serialised.
    static bool log(int type, PipeClientLogger* logger, const std::string& text);
    // The same on the process-wide logger.
    static bool log(int type, const std::string& text);
    static bool logWide(PipeClientLogger* logger, const std::wstring& text, int type);

    // The two steps of a log call. ensureConnected answers false without a
    // new attempt within a second of a failed one.
    static bool ensureConnected(PipeClientLogger* logger);
    static bool sendLogMessage(const std::string& text, int type, PipeClientLogger* logger);

    // The local time of the logger's clock as "%m/%d %H:%M:%S".
    std::string currentTimeString();
    // The stamp of a given time; a time the local clock cannot convert is
    // written in universal time, and failing that the clock's present local
    // time as "%d/%d %d:%d:%d".
    static std::string timeString(std::time_t time);

    // The tables between message types and levels.
    static int levelOfType(int type);
    static int typeOfLevel(int level);

    // The clock that paces the connection attempts and stamps the lines; a
    // test moves its own.
    void setClock(std::shared_ptr<MV::Clock> clock);

    int getLogLevel() override;
    void logFormat(const boost::format& text, LogLevel level) override;
    bool logText(const std::string& text, LogLevel level) override;

protected:
    void handleMessage(const std::string& message) override;

private:
    PipeClientLogger();
    ~PipeClientLogger() override;

    // Guarded by the connection lock.
    std::shared_ptr<MV::Clock> clock_;
    // No connection attempt before this time.
    MV::Clock::TimePoint nextAttempt_{};
};
