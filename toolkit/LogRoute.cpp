/*
 * Passes log lines to one replaceable function and asks another for the threshold. Both pointers
 * are process-wide atomics, so they can be exchanged while other threads log. The shorthands all
 * end in LogRoute::write, which does not compare the level with the threshold: the sink receives
 * every line with its level.
 */
#include "toolkit/LogRoute.h"

#include "toolkit/WinToolkit.h"

#include <atomic>
#include <cstdarg>

namespace {

// Constant-initialised, so that a sink installed while other objects are
// still being initialised is never overwritten.
std::atomic<LogRoute::Sink> sink{nullptr};
std::atomic<LogRoute::LevelSource> levelSource{nullptr};

// Renders the text before write looks for a sink, so the formatting is paid for even when the line
// is dropped. The list is used up here; the caller still has to end it.
void writeFormatted(LogLevel level, const char* format, va_list arguments) {
    LogRoute::write(MovaroWinToolkit::FormatText(format, arguments), level);
}

}  // namespace

void LogRoute::setSink(Sink newSink) {
    sink.store(newSink);
}

void LogRoute::setLevelSource(LevelSource source) {
    levelSource.store(source);
}

void LogRoute::write(const std::string& text, LogLevel level) {
    // Loaded once, so that the pointer tested is the pointer called even if setSink runs in
    // between.
    if (Sink current = sink.load())
        current(text, level);
}

int LogRoute::level() {
    LevelSource source = levelSource.load();
    // The source is asked on each call and nothing is cached, so a changed threshold shows at
    // once.
    return source ? source() : DefaultLevel;
}

void logDebug(const std::string& text) {
    LogRoute::write(text, LogLevelDebug);
}

void logInfo(const std::string& text) {
    LogRoute::write(text, LogLevelInfo);
}

void logWarning(const std::string& text) {
    LogRoute::write(text, LogLevelWarning);
}

void logError(const std::string& text) {
    LogRoute::write(text, LogLevelError);
}

void logDebugFormat(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    writeFormatted(LogLevelDebug, format, arguments);
    va_end(arguments);
}

void logInfoFormat(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    writeFormatted(LogLevelInfo, format, arguments);
    va_end(arguments);
}

void logWarningFormat(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    writeFormatted(LogLevelWarning, format, arguments);
    va_end(arguments);
}

void logErrorFormat(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    writeFormatted(LogLevelError, format, arguments);
    va_end(arguments);
}
