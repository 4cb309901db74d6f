/*
 * Turns each line's level into a message type before handing it over.
 */
#include "servicelink/PipeClientTextLogger.h"

#include "servicelink/PipeClientLogger.h"

void PipeClientTextLogger::log(const std::string& text, LogLevel level) {
    PipeClientLogger::log(PipeClientLogger::typeOfLevel(level), text);
}
