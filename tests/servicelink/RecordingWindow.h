#pragma once

#include "platform/ErrorText.h"
#include "platform/WindowMessage.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

// An owner window that records the codes posted to it; it can be told to
// refuse posts, as a window that is gone does.
class RecordingWindow : public platform::ui::Window {
public:
    bool postMessage(unsigned code, uintptr_t, intptr_t) override {
        if (refuse) {
            platform::setLastError(platform::WinError::InvalidHandle);
            return false;
        }
        std::lock_guard<std::mutex> lock(lock_);
        posted_.push_back(code);
        return true;
    }

    int count(unsigned code) const {
        std::lock_guard<std::mutex> lock(lock_);
        return static_cast<int>(std::count(posted_.begin(), posted_.end(), code));
    }

    std::atomic<bool> refuse{false};

private:
    mutable std::mutex lock_;
    std::vector<unsigned> posted_;
};
