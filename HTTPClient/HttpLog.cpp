#include "HTTPClient/HttpLog.h"

#include "servicelink/ILogger.h"

#include <cstdarg>
#include <cstdio>
#include <string>

void httpLog(ILogger* logger, const char* format, ...) {
    if (!logger)
        return;
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    va_end(arguments);
    logger->logText(text, LogLevelDebug);
}
