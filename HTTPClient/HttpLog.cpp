/*
 * Renders the variadic arguments into one text and passes it to the logger; with a null logger it
 * returns before any formatting.
 */
#include "HTTPClient/HttpLog.h"

#include "toolkit/ILogger.h"
#include "toolkit/WinToolkit.h"

#include <cstdarg>
#include <string>

void httpLog(ILogger* logger, const char* format, ...) {
    if (!logger)
        return;
    va_list arguments;
    va_start(arguments, format);
    const std::string text = MovaroWinToolkit::FormatText(format, arguments);
    va_end(arguments);
    logger->logText(text, LogLevelDebug);
}
