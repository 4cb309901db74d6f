/*
 * Keeps log lines in memory so that a test can look for a whole line, count it or match a prefix.
 * The sink is a static function with no object behind it, so the lines and their mutex are shared
 * by the whole process. Two captures alive at once would therefore mix their lines, and making the
 * second would empty the first.
 */
#pragma once

#include "servicelink/PipeClientLogger.h"
#include "toolkit/LogRoute.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace contexttest {

// Takes the route of log lines for one test and keeps them; the pipe logger
// takes the route back afterwards.
class LogCapture {
public:
    LogCapture() {
        std::lock_guard<std::mutex> lock(mutex());
        lines().clear();
        LogRoute::setSink(&record);
    }
    ~LogCapture() { PipeClientLogger::install(); }

    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> all() const {
        std::lock_guard<std::mutex> lock(mutex());
        return lines();
    }
    bool has(const std::string& line) const {
        // all() locks and returns a copy, so the search runs unlocked; taking the mutex here as
        // well would deadlock, as it is not recursive.
        const std::vector<std::string> logged = all();
        return std::find(logged.begin(), logged.end(), line) != logged.end();
    }
    size_t count(const std::string& line) const {
        const std::vector<std::string> logged = all();
        return static_cast<size_t>(std::count(logged.begin(), logged.end(), line));
    }
    bool hasPrefix(const std::string& prefix) const {
        for (const std::string& line : all()) {
            if (line.compare(0, prefix.size(), prefix) == 0)
                return true;
        }
        return false;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex());
        lines().clear();
    }

private:
    static void record(const std::string& text, LogLevel) {
        // Lines may come from several threads.
        std::lock_guard<std::mutex> lock(mutex());
        lines().push_back(text);
    }
    static std::mutex& mutex() {
        static std::mutex instance;
        return instance;
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> instance;
        return instance;
    }
};

}  // namespace contexttest
