#pragma once

#include "toolkit/LogLevel.h"

#include <string>

// The process-wide route of log lines. Every library logs through it without
// knowing where the lines go: the program's logger installs itself as the
// sink (the pipe logger does so as soon as it is part of the program), and
// the store of the "logLevel" threshold installs itself as the level source
// (the settings store does so when it is made). Without a sink lines are
// dropped; without a source the threshold is DefaultLevel.
class LogRoute {
public:
    using Sink = void (*)(const std::string& text, LogLevel level);
    using LevelSource = int (*)();

    static constexpr int DefaultLevel = LogLevelInfo;

    static void setSink(Sink sink);
    static void setLevelSource(LevelSource source);

    // Hands a line to the sink, if there is one.
    static void write(const std::string& text, LogLevel level);
    // The current "logLevel" threshold.
    static int level();
};

// Shorthands on the route, at Debug, Info, Warning and Error.
void logDebug(const std::string& text);
void logInfo(const std::string& text);
void logWarning(const std::string& text);
void logError(const std::string& text);
void logDebugFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logInfoFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logWarningFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logErrorFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
