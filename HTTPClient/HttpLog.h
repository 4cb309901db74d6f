#pragma once

class ILogger;

// Renders a printf-style line and logs it at Debug level; nothing without a
// logger. The transport's lines carry their tag ("HTTP" or "CURL") as the
// first "%s".
void httpLog(ILogger* logger, const char* format, ...) __attribute__((format(printf, 2, 3)));
