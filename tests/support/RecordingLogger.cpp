/*
 * Collects log lines in memory for tests to query. Both logging interfaces end in log, which
 * appends under the mutex, and the queries work on copies taken under the same mutex, so lines may
 * arrive from other threads meanwhile.
 */
#include "tests/support/RecordingLogger.h"

#include <boost/format.hpp>

#include <algorithm>

namespace testsupport {

void RecordingLogger::logFormat(const boost::format& text, LogLevel level) {
    log(text.str(), level);
}

bool RecordingLogger::logText(const std::string& text, LogLevel level) {
    log(text, level);
    return true;
}

void RecordingLogger::log(const std::string& text, LogLevel level) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.emplace_back(level, text);
}

std::vector<std::string> RecordingLogger::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> texts;
    for (const auto& entry : entries_)
        texts.push_back(entry.second);
    return texts;
}

std::vector<std::pair<LogLevel, std::string>> RecordingLogger::entries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
}

int RecordingLogger::count(const std::string& prefix) const {
    // The lock is released once lines returns; holding it here too would deadlock, as the mutex is
    // not recursive.
    const std::vector<std::string> texts = lines();
    return static_cast<int>(std::count_if(texts.begin(), texts.end(), [&](const std::string& line) {
        return line.compare(0, prefix.size(), prefix) == 0;
    }));
}

bool RecordingLogger::contains(const std::string& part) const {
    // A part may span lines: "ab" and "cd" are searched as "ab\ncd\n", which holds "b\nc".
    return all().find(part) != std::string::npos;
}

std::string RecordingLogger::all() const {
    std::string text;
    for (const std::string& line : lines())
        text += line + "\n";
    return text;
}

}  // namespace testsupport
