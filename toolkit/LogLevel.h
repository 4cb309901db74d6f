#pragma once

// The numeric severity that the "logLevel" threshold compares; a lower number
// is more severe. A line whose level is above the threshold is dropped.
enum LogLevel : int {
    LogLevelFatal = 0,
    LogLevelCritical = 1,
    LogLevelError = 2,
    LogLevelWarning = 3,
    LogLevelInfo = 4,
    LogLevelDebug = 5,
};
