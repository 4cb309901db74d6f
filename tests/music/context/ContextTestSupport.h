#pragma once

#include "site/TrackerInfo.h"

#include <condition_variable>
#include <mutex>
#include <string>

namespace contexttest {

// A 32-byte key in hexadecimal, as the web API hands it out.
extern const char* const kWatchKey;

// A watch record of the music feature (with the key above), or one without it.
Site::TrackerInfo watchRecord(bool music = true);

// The log text of watchRecord().
std::string watchDescription();

// A one-time barrier: wait() blocks until open() was called.
class Gate {
public:
    void open();
    // False when the gate stayed closed for the generous time-out.
    bool wait();

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

}  // namespace contexttest
