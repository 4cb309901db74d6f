#pragma once

#include "toolkit/TextLogger.h"

// Hands text-logger lines to the process-wide PipeClientLogger.
class PipeClientTextLogger : public TavrinoLogging::ITextLogger {
public:
    void log(const std::string& text, LogLevel level) override;
};
