#pragma once

#include "toolkit/ILogger.h"
#include "toolkit/InputStream.h"

#include <mutex>
#include <string>
#include <vector>

namespace httptest {

// Keeps every line the transport logs.
class RecordingLogger : public ILogger {
public:
    int getLogLevel() override { return LogLevelDebug; }
    void logFormat(const boost::format& text, LogLevel level) override;
    bool logText(const std::string& text, LogLevel level) override;

    std::vector<std::string> lines() const;
    // How many lines begin with the prefix.
    int count(const std::string& prefix) const;
    bool contains(const std::string& part) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A stream over bytes in memory, handed out in pieces of at most chunk bytes;
// it fails (-1) once failAt bytes were delivered, when failAt is not negative.
class MemoryStream : public MV::InputStream {
public:
    explicit MemoryStream(std::string bytes, int chunk = 65536, long long failAt = -1);

    bool open() override;
    void close() override;
    int read(char* buffer, int size) override;
    int position() override { return static_cast<int>(position_); }

    int opens() const { return opens_; }
    int closes() const { return closes_; }

private:
    std::string bytes_;
    int chunk_;
    long long failAt_;
    size_t position_ = 0;
    int opens_ = 0;
    int closes_ = 0;
};

// A stream that never ends: zero bytes as long as it is read.
class EndlessStream : public MV::InputStream {
public:
    bool open() override { return true; }
    void close() override {}
    int read(char* buffer, int size) override;
    int position() override { return 0; }
};

}  // namespace httptest
