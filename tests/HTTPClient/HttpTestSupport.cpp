/*
 * Gives tests a logger that remembers its lines and input streams with predictable content. Both
 * log calls end in logText, and the queries take the same mutex, so lines may be logged from one
 * thread while another inspects them. MemoryStream moves its position with each read and returns 0
 * at the end; EndlessStream has no end.
 */
#include "tests/HTTPClient/HttpTestSupport.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cstring>

namespace httptest {

void RecordingLogger::logFormat(const boost::format& text, LogLevel level) {
    // Takes no lock here: logText locks the mutex, which is not recursive.
    logText(text.str(), level);
}

bool RecordingLogger::logText(const std::string& text, LogLevel) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(text);
    return true;
}

std::vector<std::string> RecordingLogger::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

int RecordingLogger::count(const std::string& prefix) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& line) {
        return line.compare(0, prefix.size(), prefix) == 0;
    }));
}

bool RecordingLogger::contains(const std::string& part) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

MemoryStream::MemoryStream(std::string bytes, int chunk, long long failAt)
    : bytes_(std::move(bytes)), chunk_(chunk), failAt_(failAt) {}

bool MemoryStream::open() {
    ++opens_;
    position_ = 0;
    return true;
}

void MemoryStream::close() {
    ++closes_;
}

int MemoryStream::read(char* buffer, int size) {
    // Checked before each read, so a piece may run past failAt: with chunk 1000 and failAt 1500
    // the stream delivers 2000 bytes, then fails.
    if (failAt_ >= 0 && static_cast<long long>(position_) >= failAt_)
        return -1;
    const size_t count = std::min({static_cast<size_t>(size), static_cast<size_t>(chunk_), bytes_.size() - position_});
    std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    return static_cast<int>(count);
}

int EndlessStream::read(char* buffer, int size) {
    std::memset(buffer, 0, static_cast<size_t>(size));
    return size;
}

}  // namespace httptest
