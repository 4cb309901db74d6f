/*
 * Passes each logger call on to the static LogRoute, rendering a boost::format to a string first;
 * the shared instance adds no state.
 */
#include "toolkit/RouteLogger.h"

#include "toolkit/LogRoute.h"

#include <boost/format.hpp>

RouteLogger& RouteLogger::instance() {
    static RouteLogger logger;
    return logger;
}

int RouteLogger::getLogLevel() {
    return LogRoute::level();
}

void RouteLogger::logFormat(const boost::format& text, LogLevel level) {
    LogRoute::write(boost::str(text), level);
}

bool RouteLogger::logText(const std::string& text, LogLevel level) {
    LogRoute::write(text, level);
    return true;
}
