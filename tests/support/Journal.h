/*
 * Keeps text entries in arrival order behind one mutex, which each method holds for all its work.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

// Records what happened, in order, from any thread.
class Journal {
public:
    void add(const std::string& entry) {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back(entry);
    }

    // Returns a copy made under the lock, so the caller can go through it while other threads keep
    // adding.
    std::vector<std::string> entries() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_;
    }

    std::size_t size() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_.size();
    }

    bool has(const std::string& entry) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::find(entries_.begin(), entries_.end(), entry) != entries_.end();
    }

private:
    // Mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

}  // namespace testsupport
