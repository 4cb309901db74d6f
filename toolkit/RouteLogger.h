#pragma once

#include "toolkit/ILogger.h"

// The ILogger face of LogRoute, for components that are handed a logger
// (the watch's HTTP transport): their lines take the process's route.
class RouteLogger : public ILogger {
public:
    static RouteLogger& instance();

    int getLogLevel() override;
    void logFormat(const boost::format& text, LogLevel level) override;
    // True once the line is handed on; the route does not report delivery.
    bool logText(const std::string& text, LogLevel level) override;
};
